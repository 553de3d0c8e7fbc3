#ifndef TROVA_SEARCH_SPACE_H
#define TROVA_SEARCH_SPACE_H

#include "activity.h"
#include "dynamic_bitset.h"
#include "neighbourhood.h"
#include "problem_data.h"
#include "random_number_generator.h"
#include "route.h"

#include <cstddef>
#include <utility>
#include <vector>

namespace trova::search
{
// Where the local search looks: the granular neighbour lists, a promising
// mark per client and per shipment, the order in which stops are taken up,
// and the order in which vehicle types are tried for empty routes.
class SearchSpace
{
  public:
    // (vehicle type, index of that type's first route in the search solution)
    using VehTypeEntry = std::pair<std::size_t, std::size_t>;

  private:
    std::size_t numClients_;
    std::size_t numShipments_;

    Neighbours neighbours_;

    // The list of each client, then of each shipment's pickup, pointing
    // into neighbours_: lookups on the search's paths skip the hashing.
    std::vector<std::vector<Activity> const *> lists_;
    DynamicBitset promising_;
    std::vector<Activity> activityOrder_;

    // The same marks by position in the activity order, and each mark's
    // position: a sweep finds the next promising stop a block of 64 at a
    // time instead of reading every stop of the order.
    std::vector<std::size_t> rank_;  // per bit of promising_
    DynamicBitset queued_;
    std::vector<VehTypeEntry> vehTypeOrder_;

    // Clients count up from bit 0, shipments down from the top, so that a
    // shipment's pickup and delivery share one bit.
    [[nodiscard]] std::size_t bitOf(Activity const &activity) const
    {
        return activity.type == ActivityType::CLIENT
                   ? activity.index
                   : numClients_ + numShipments_ - 1 - activity.index;
    }

  public:
    // Throws std::runtime_error when the lists do not have one key per client
    // and shipment, or fail the checks of setNeighbours. All marks start
    // clear.
    SearchSpace(ProblemData const &data, Neighbours neighbours);

    [[nodiscard]] Neighbours const &neighbours() const { return neighbours_; }

    // Throws std::out_of_range when activity has no list.
    [[nodiscard]] std::vector<Activity> const &neighboursOf(
        Activity const &activity) const
    {
        std::vector<Activity> const *list = nullptr;
        if (activity.type == ActivityType::CLIENT && activity.index < numClients_)
            list = lists_[activity.index];
        else if (activity.type == ActivityType::PICKUP
                 && activity.index < numShipments_)
            list = lists_[numClients_ + activity.index];
        return list ? *list : neighbours_.at(activity);
    }

    // Replaces the lists. Keys must be clients or pickups that do not list
    // themselves, and once lists are set their number may not change; on
    // failure the current lists are kept.
    void setNeighbours(Neighbours neighbours);

    [[nodiscard]] bool isPromising(Activity const &activity) const
    {
        return promising_[bitOf(activity)];
    }

    void markPromising(Activity const &activity)
    {
        auto const bit = bitOf(activity);
        promising_[bit] = true;
        queued_[rank_[bit]] = true;
    }

    // The first position from `from` on in the activity order that holds a
    // promising stop, or the order's size when there is none.
    [[nodiscard]] std::size_t nextPromising(std::size_t from) const;

    // Marks a routed node and its non-depot neighbours in the route.
    void markPromising(Route::Node const &node);

    void markPromising(Route::Node const *node) { markPromising(*node); }

    // Bit i for client i; bit numClients + numShipments - 1 - j for both
    // ends of shipment j.
    [[nodiscard]] DynamicBitset const &promising() const { return promising_; }

    void markAllPromising()
    {
        promising_.set();
        queued_.set();
    }

    void unmarkAllPromising()
    {
        promising_.reset();
        queued_.reset();
    }

    [[nodiscard]] std::vector<Activity> const &activityOrder() const
    {
        return activityOrder_;
    }

    [[nodiscard]] std::vector<VehTypeEntry> const &vehTypeOrder() const
    {
        return vehTypeOrder_;
    }

    // Orders of at most this many stops are shuffled whole; longer ones
    // change by this many random exchanges.
    static constexpr std::size_t FULL_SHUFFLE_SIZE = 1024;

    // Shuffles the activity order (see FULL_SHUFFLE_SIZE), then the vehicle
    // type order.
    void shuffle(RandomNumberGenerator &rng);
};

inline void SearchSpace::markPromising(Route::Node const &node)
{
    if (!node.isDepot())
        markPromising(node.activity());

    auto const &route = *node.route();

    if (!node.isStartDepot())
        if (auto const *prev = route[node.idx() - 1]; !prev->isDepot())
            markPromising(prev->activity());

    if (!node.isEndDepot())
        if (auto const *next = route[node.idx() + 1]; !next->isDepot())
            markPromising(next->activity());
}
}  // namespace trova::search

#endif  // TROVA_SEARCH_SPACE_H
