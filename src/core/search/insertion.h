#ifndef TROVA_SEARCH_INSERTION_H
#define TROVA_SEARCH_INSERTION_H

#include "cost_evaluator.h"
#include "measure.h"
#include "problem_data.h"
#include "random_number_generator.h"
#include "route.h"
#include "search_space.h"
#include "solution.h"
#include "stretch.h"

#include <cstddef>
#include <cstdint>
#include <limits>
#include <vector>

namespace trova::search
{
// A priced place for an unrouted client or shipment. The client or pickup
// goes directly after anchor. A shipment's delivery goes directly after the
// pickup when last is null, else directly after last (same trip). A client
// may come with a reload depot directly before it (reloadBefore) or after
// it, starting a new trip. An empty place has no anchor.
struct InsertPlace
{
    static constexpr std::size_t NO_RELOAD
        = std::numeric_limits<std::size_t>::max();

    Cost delta = Cost(std::numeric_limits<Cost::value_type>::max());
    Route::Node *anchor = nullptr;
    Route::Node *last = nullptr;
    std::size_t reloadDepot = NO_RELOAD;
    bool reloadBefore = true;
    bool emptyRoute = false;  // priced as the first empty route of its type

    [[nodiscard]] bool empty() const { return anchor == nullptr; }
};

// The best place of a stop, and the delta of the best place in another
// route (the largest Cost when there is none): their difference is the
// stop's regret.
struct InsertChoice
{
    InsertPlace best;
    Cost secondDelta = Cost(std::numeric_limits<Cost::value_type>::max());
};

// Cheapest insertion of unrouted stops into the routes of a search solution.
// A stop is priced after and before each routed neighbour, at both ends of
// those neighbours' routes, and in the first empty route of each vehicle
// type, so one pricing costs O(neighbours) proposals, each folded over the
// routes' cached segments. Shipments go in whole, the delivery later in the
// pickup's trip. Where a vehicle type reloads, a client may also start a
// new trip with a reload depot next to it.
class Insertion
{
    ProblemData const &data_;
    Solution &solution_;
    SearchSpace const &searchSpace_;

    // Per vehicle type, its distinct reload depots (empty when the type
    // cannot reload).
    std::vector<std::vector<std::size_t>> reloadDepots_;

    // Routes already priced at their ends for the current stop, and every
    // route the latest pricing read.
    std::vector<std::uint32_t> routeSeen_;
    std::uint32_t seenStamp_ = 0;
    std::vector<Route const *> priced_;

    Stretch stretch_;

    double blinkRate_ = 0;
    RandomNumberGenerator *rng_ = nullptr;
    bool emptyRoutes_ = true;
    bool wholeRoutes_ = false;

    // Prices U after and before each routed neighbour, at both ends of
    // their routes, in the first empty route of each vehicle type, and in
    // every used route when none of these exists.
    template <typename PriceAfter, typename PriceEmpty, typename Chooser>
    void scan(Route::Node *U,
              PriceAfter const &priceAfter,
              PriceEmpty const &priceEmpty,
              Chooser &chooser);

    void priceClient(Route::Node *U,
                     CostEvaluator const &costEvaluator,
                     InsertChoice &choice);

    void priceShipment(Route::Node *U,
                       CostEvaluator const &costEvaluator,
                       InsertChoice &choice);

    void nextStop();

    // Whether the route's ends were priced for this stop already; marks it.
    bool seen(Route const &route);

  public:
    // The solution and search space must outlive the insertion.
    Insertion(ProblemData const &data,
              Solution &solution,
              SearchSpace const &searchSpace);

    // Skips each place after the first one priced for a stop with this
    // probability, drawing from rng, so that repeated insertions of the same
    // stops differ. A rate of 0 (the default) never skips.
    void setBlink(double rate, RandomNumberGenerator *rng);

    // Whether stops may open an empty route (the default).
    void setEmptyRoutes(bool allowed) { emptyRoutes_ = allowed; }

    // Whether a stop is priced at every place of the routes that hold its
    // neighbours, instead of next to the neighbours only (the default).
    void setWholeRoutes(bool whole) { wholeRoutes_ = whole; }

    // Whether U, an unrouted client or pickup, must be routed: a required
    // client or shipment, or a client of a required group.
    [[nodiscard]] bool required(Route::Node const *U) const;

    // Whether U, an unrouted client or pickup, may be inserted now: a client
    // of a group only while no other client of its group is routed.
    [[nodiscard]] bool allowed(Route::Node const *U) const;

    // The best place and the runner-up of an unrouted client or pickup U.
    // The delta counts the stop's prize as saved.
    [[nodiscard]] InsertChoice price(Route::Node *U,
                                     CostEvaluator const &costEvaluator);

    // The non-empty routes the latest price() read: its result holds until
    // one of them changes, a new stop is inserted next to a neighbour of U,
    // or the vehicle type of an empty route it chose has none left. (Empty
    // routes of one type all price alike.)
    [[nodiscard]] std::vector<Route const *> const &pricedRoutes() const
    {
        return priced_;
    }

    // Inserts U (and, for a pickup, its delivery) at place, which must have
    // been priced on the routes as they are. Returns the changed route; the
    // caller updates it.
    Route *apply(Route::Node *U, InsertPlace const &place);

    // Prices and inserts U when allowed and either required or paying for
    // itself (a negative delta). Returns the changed route or null.
    Route *insert(Route::Node *U,
                  CostEvaluator const &costEvaluator,
                  bool required);
};
}  // namespace trova::search

#endif  // TROVA_SEARCH_INSERTION_H
