#ifndef TROVA_SOLVER_RUIN_RECREATE_H
#define TROVA_SOLVER_RUIN_RECREATE_H

#include "cost_evaluator.h"
#include "random_number_generator.h"
#include "search/insertion.h"
#include "search/local_search.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace trova::search
{
struct RuinParams
{
    double meanRemoved = 10;          // stops removed on average
    std::size_t maxStringLength = 10;  // before the routes' own lengths cap it
    double blinkRate = 0.01;          // chance to pass over a place
    double routeShare = 0.1;          // chance to remove a whole short route
};

// Ruins the solution loaded in a local search and recreates it: removes
// strings of consecutive stops from a few routes near a random stop (or a
// whole short route), then inserts the removed stops again, cheapest place
// first, in an order drawn afresh each time (by demand, by distance from the
// depot, by time window, at random), now and then passing over a place.
// Shipments leave and return whole; a group's client returns only while no
// other client of its group is routed; an optional stop only when its prize
// pays. The changed stops are marked promising, ready for
// LocalSearch::improve().
class RuinRecreate
{
    using Node = Route::Node;

    ProblemData const &data_;
    LocalSearch &search_;
    Insertion insertion_;
    RuinParams params_;

    std::vector<Node *> removed_;
    std::vector<std::pair<double, Node *>> order_;
    std::vector<std::uint32_t> ruinedAt_;  // per route: stamp of the ruin
    std::uint32_t stamp_ = 0;
    bool emptyRoutes_ = true;

    // The mean route size, read again every few ruins: it drifts slowly,
    // and reading it scans every route of the fleet.
    double meanSize_ = 1;
    std::uint32_t numRuins_ = 0;

    // Removes the stops at positions [first, first + count) of route, with
    // the partners of shipments among them.
    void removeString(Route &route, std::size_t first, std::size_t count);

    // Stops per non-empty route.
    [[nodiscard]] double meanRouteSize() const;

    // Whether route was ruined this round; marks it.
    bool ruined(Route const &route);

    void recreate(CostEvaluator const &costEvaluator,
                  RandomNumberGenerator &rng);

    // Recreates the removed stops in the routes in use, opening none.
    void placeWithin(CostEvaluator const &costEvaluator,
                     RandomNumberGenerator &rng);

  public:
    // The local search and its solution must outlive this object.
    RuinRecreate(ProblemData const &data,
                 LocalSearch &search,
                 RuinParams params = {});

    // Whether recreate may open empty routes (the default).
    void setEmptyRoutes(bool allowed);

    // One ruin and recreate of the loaded solution.
    void operator()(CostEvaluator const &costEvaluator,
                    RandomNumberGenerator &rng);

    // Removes strings near a random stop (or a short route) as a ruin
    // does, without recreating: removed() lists the stops that left. Given
    // a stop, routed or not, the strings are near it, and no whole route.
    void ruin(RandomNumberGenerator &rng, Node *around = nullptr);

    // Removes every stop of route; removed() lists them.
    void empty(Route &route);

    // The clients and pickups the latest ruin removed (a shipment by its
    // pickup), in the order they left.
    [[nodiscard]] std::vector<Node *> const &removed() const
    {
        return removed_;
    }

    // Inserts unrouted stops (clients and pickups) where they cost least in
    // the routes in use, opening none, violations priced as given.
    void insertWithin(std::vector<Node *> const &stops,
                      CostEvaluator const &costEvaluator,
                      RandomNumberGenerator &rng);

    // One of the three shortest routes in use, drawn at random; null when
    // none is in use.
    [[nodiscard]] Route *shortRoute(RandomNumberGenerator &rng);

    // Empties one of the shortest routes (drawn among the shortest few) and
    // places its stops in the routes that remain, opening none. Returns
    // false when there was no route to empty.
    bool removeRoute(CostEvaluator const &costEvaluator,
                     RandomNumberGenerator &rng);
};
}  // namespace trova::search

#endif  // TROVA_SOLVER_RUIN_RECREATE_H
