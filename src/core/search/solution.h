#ifndef TROVA_SEARCH_SOLUTION_H
#define TROVA_SEARCH_SOLUTION_H

#include "../solution.h"
#include "activity.h"
#include "cost_evaluator.h"
#include "fixed_array.h"
#include "problem_data.h"
#include "route.h"
#include "search_space.h"
#include "stretch.h"

#include <cassert>
#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <optional>
#include <utility>
#include <vector>

namespace trova::search
{
// The working copy of a solution inside the local search. It owns one node
// per client, a pickup and a delivery node per shipment, and one route per
// vehicle, grouped by vehicle type in type order. All of them are allocated
// once, in the constructor, so the addresses that routes and operators hold
// stay valid for the solution's lifetime.
class Solution
{
    using NodePair = std::pair<Route::Node, Route::Node>;

    ProblemData const &data_;
    std::vector<Route::Node> clientNodes_;
    std::vector<NodePair> shipmentNodes_;
    FixedArray<Route> routes_;

    // Per route, its evaluated form as last loaded or unloaded and the
    // route's version then: unload() copies a route that has not changed
    // since instead of evaluating it again, so that a run that changes a
    // few routes of a large solution unloads in little more than a copy.
    mutable std::vector<std::optional<trova::Route>> evaluated_;
    mutable std::vector<std::uint64_t> evaluatedAt_;

    // Per route, its number of nodes, mirrored by the route itself: scans
    // over a large fleet, mostly unused, read this array, not the routes.
    std::vector<std::size_t> sizes_;
    std::size_t routedStops_ = 0;  // kept by the routes

    // Bit i mirrors routes_[i].empty(): the first empty route of a type is
    // found in index order by scanning words, however large the fleet.
    std::vector<std::uint64_t> emptyWords_;

    Stretch stretch_;  // the delivery scan of shipment insertion

    RouteLog log_;  // routes changed since the last checkpoint

    bool emptyRoutes_ = true;  // whether insertion may open a route

    // The node of a client, pickup or delivery activity with an index in
    // range; nullptr otherwise (depots, unknown entries of neighbour lists).
    [[nodiscard]] Route::Node *nodeOrNull(Activity const &activity);

    // Appends a visit of activity before route's end depot.
    void append(Route &route, Activity const &activity);

  public:
    explicit Solution(ProblemData const &data);

    // Solutions refer to their own nodes and routes; they are never copied.
    Solution(Solution const &) = delete;
    Solution &operator=(Solution const &) = delete;

    // Makes the routes equal to those of solution. A route that already
    // equals the one it is matched with is left untouched, caches included.
    void load(trova::Solution const &solution);

    // Notes the routes as they are now: restore() puts back every route
    // changed since, at the cost of those routes only. Loading a solution
    // ends the checkpoint.
    void checkpoint();

    // Puts back the routes as of the last checkpoint, updated, and ends it;
    // does nothing without one.
    void restore();

    // Ends the checkpoint, if any, and keeps the routes as they are.
    void endCheckpoint() { log_.active = false; }

    // The non-empty routes, in order, as an evaluated solution.
    [[nodiscard]] trova::Solution unload() const;

    // Cheapest insertion of a client node after its routed neighbours, the
    // start depot of routes()[0] or that of the first empty route of a
    // vehicle type. Inserts when required or when that pays off against the
    // client's prize; returns whether it inserted. The changed route is not
    // updated.
    bool insert(Route::Node *client,
                SearchSpace const &searchSpace,
                CostEvaluator const &costEvaluator,
                bool required);

    // The same for a shipment: the pickup after its routed neighbours or the
    // node before them, the delivery later in the same trip.
    //
    // Without empty routes (setEmptyRoutes), insertion opens a route only
    // for a stop that has no routed neighbour.
    bool insert(Route::Node *pickup,
                Route::Node *delivery,
                SearchSpace const &searchSpace,
                CostEvaluator const &costEvaluator,
                bool required);

    void setEmptyRoutes(bool allowed) { emptyRoutes_ = allowed; }

    // The client, pickup or delivery node of activity (never a depot).
    [[nodiscard]] Route::Node *node(Activity const &activity)
    {
        assert(activity.type != ActivityType::DEPOT);
        switch (activity.type)
        {
            case ActivityType::CLIENT:
                return clientNode(activity.index);
            case ActivityType::PICKUP:
                return pickupNode(activity.index);
            default:
                return deliveryNode(activity.index);
        }
    }

    [[nodiscard]] Route::Node *clientNode(std::size_t client)
    {
        assert(client < clientNodes_.size());
        return &clientNodes_[client];
    }

    [[nodiscard]] Route::Node *pickupNode(std::size_t shipment)
    {
        assert(shipment < shipmentNodes_.size());
        return &shipmentNodes_[shipment].first;
    }

    [[nodiscard]] Route::Node *deliveryNode(std::size_t shipment)
    {
        assert(shipment < shipmentNodes_.size());
        return &shipmentNodes_[shipment].second;
    }

    [[nodiscard]] Route::Node const *clientNode(std::size_t client) const
    {
        assert(client < clientNodes_.size());
        return &clientNodes_[client];
    }

    [[nodiscard]] Route::Node const *pickupNode(std::size_t shipment) const
    {
        assert(shipment < shipmentNodes_.size());
        return &shipmentNodes_[shipment].first;
    }

    [[nodiscard]] Route::Node const *deliveryNode(std::size_t shipment) const
    {
        assert(shipment < shipmentNodes_.size());
        return &shipmentNodes_[shipment].second;
    }

    [[nodiscard]] FixedArray<Route> &routes() { return routes_; }
    [[nodiscard]] FixedArray<Route> const &routes() const { return routes_; }

    // Whether routes()[idx] holds its two depots and nothing else; read
    // without touching the route.
    [[nodiscard]] bool bare(std::size_t idx) const { return sizes_[idx] <= 2; }

    // Whether routes()[idx] holds a client or a pickup; bare routes are
    // answered without touching them.
    [[nodiscard]] bool inUse(std::size_t idx) const
    {
        return !bare(idx) && !routes_[idx].empty();
    }

    // Clients, pickups and deliveries in routes.
    [[nodiscard]] std::size_t numRoutedStops() const { return routedStops_; }

    // The first route whose vehicle type may serve the stop.
    [[nodiscard]] Route *firstServing(Activity const &activity);

    // Position of route in routes(); route must be one of them.
    // The first empty route, in index order, of a vehicle type whose routes
    // start at firstRoute, or null when all of them are in use.
    [[nodiscard]] Route *firstEmptyRoute(std::size_t vehicleType,
                                         std::size_t firstRoute);

    [[nodiscard]] std::size_t routeIndex(Route const *route) const
    {
        assert(routes_.data() <= route
               && route < routes_.data() + routes_.size());
        return static_cast<std::size_t>(route - routes_.data());
    }

    [[nodiscard]] ProblemData const &data() const { return data_; }
};

// One line "Route #i: <route>" per route, empty routes included.
std::ostream &operator<<(std::ostream &out, Solution const &solution);
}  // namespace trova::search

#endif  // TROVA_SEARCH_SOLUTION_H
