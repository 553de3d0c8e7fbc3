/*
 * Repeats one cycle on the solution loaded in the search: checkpoint, ruin, insert again by
 * priority, then keep the result or restore. The pool in absent_ lists the required stops that
 * solution lacks, so the two have to change together. Once a round ends with nothing out, run()
 * hands the solution over and empties another route. The absence counts keep growing across routes
 * and runs, and steer both the insertion order and which rounds are kept.
 */
#include "fleet_minimiser.h"

#include <algorithm>

namespace trova::search
{
namespace
{
// Blinks as ruin and recreate does, so that rounds on the same stops differ.
constexpr double BLINK_RATE = 0.01;

// One load dimension over its limit is enough to fail; room left in another does not offset it.
bool feasible(Route const &route)
{
    if (route.timeWarp() > Duration(0) || route.excessDistance() > Distance(0)
        || route.excessStops() != 0)
        return false;

    auto const &excess = route.excessLoads();
    return std::all_of(excess.begin(),
                       excess.end(),
                       [](Load load)
                       {
                           return load <= Load(0);
                       });
}
}  // namespace

FleetMinimiser::FleetMinimiser(ProblemData const &data,
                               LocalSearch &search,
                               RuinRecreate &ruin,
                               double vehicleBound,
                               double steepWeight)
    : data_(data),
      search_(search),
      ruin_(ruin),
      insertion_(data, search.solution(), search.searchSpace()),
      steep_(std::vector<double>(data.numLoadDimensions(), steepWeight),
             steepWeight,
             steepWeight,
             steepWeight),
      feasibleBound_(static_cast<Cost::value_type>(vehicleBound)),
      absences_(data.numClients() + data.numShipments(), 0)
{
    // Otherwise the pool could go straight back into the route just emptied.
    insertion_.setEmptyRoutes(false);
}

std::size_t FleetMinimiser::slot(Node const *U) const
{
    auto const idx = U->activity().index;
    // Shipments follow the clients: with 5 clients, shipment 2 counts in slot 7.
    return U->isClient() ? idx : data_.numClients() + idx;
}

std::uint64_t FleetMinimiser::absence(std::vector<Node *> const &stops) const
{
    std::uint64_t sum = 0;
    for (auto const *U : stops)
        sum += absences_[slot(U)];
    return sum;
}

std::size_t FleetMinimiser::usedRoutes() const
{
    auto const &solution = search_.solution();
    std::size_t used = 0;
    for (std::size_t idx = 0; idx != solution.routes().size(); ++idx)
        used += solution.inUse(idx);
    return used;
}

bool FleetMinimiser::emptyRoute(RandomNumberGenerator &rng)
{
    auto const used = usedRoutes();
    if (used <= 1)
        return false;

    // With 8 routes in use the target is 7, which round() then treats as the fewest worth keeping
    // while stops are out.
    target_ = used - 1;
    ruin_.empty(*ruin_.shortRoute(rng));
    for (auto *U : ruin_.removed())
        if (insertion_.required(U))
            absent_.push_back(U);
    return true;
}

bool FleetMinimiser::recreate(RandomNumberGenerator &rng)
{
    order_.clear();
    auto const queue = [&](Node *U)
    {
        // The random number is drawn once per stop rather than in the comparison, since sorting
        // needs an order that does not change underway.
        order_.push_back({{absences_[slot(U)], rng.rand()}, U});
    };
    std::for_each(absent_.begin(), absent_.end(), queue);
    std::for_each(ruin_.removed().begin(), ruin_.removed().end(), queue);

    // Most often absent first; ties in a random order.
    std::sort(order_.begin(),
              order_.end(),
              [](auto const &lhs, auto const &rhs)
              {
                  if (lhs.first.first != rhs.first.first)
                      return lhs.first.first > rhs.first.first;
                  return lhs.first.second < rhs.first.second;
              });

    left_.clear();
    insertion_.setBlink(BLINK_RATE, &rng);
    bool sound = true;
    for (auto const &[key, U] : order_)
    {
        // A group's client is out of the pool once another of its group is
        // routed.
        if (U->route() || !insertion_.allowed(U))
            continue;

        auto const placed = place(U);
        if (placed == Placed::BROKEN)
        {
            // left_ is only partly filled here; round() tests this result first and restores
            // without reading the list.
            sound = false;
            break;
        }
        if (placed == Placed::OUT && insertion_.required(U))
            left_.push_back(U);
    }

    insertion_.setBlink(0, nullptr);
    return sound;
}

FleetMinimiser::Placed FleetMinimiser::place(Node *U)
{
    // A stop that fits nowhere next to its neighbours may fit elsewhere in
    // their routes, which costs a whole scan of them.
    bool const required = insertion_.required(U);
    auto choice = insertion_.price(U, steep_);
    if (required && !(choice.best.delta < feasibleBound_))
    {
        insertion_.setWholeRoutes(true);
        choice = insertion_.price(U, steep_);
        insertion_.setWholeRoutes(false);
    }

    // A required stop goes in at any delta below the bound, even a positive one. An optional stop
    // has to lower the cost: it goes in at -5 but stays out at 0.
    auto const delta = choice.best.delta;
    if (choice.best.empty() || !(delta < feasibleBound_)
        || (!required && delta >= Cost(0)))
        return Placed::OUT;

    auto *route = insertion_.apply(U, choice.best);
    route->update();
    return feasible(*route) ? Placed::IN : Placed::BROKEN;
}

void FleetMinimiser::round(RandomNumberGenerator &rng)
{
    auto &held = search_.solution();
    // Taken before the ruin, so that a restore brings back the ruined stops too and absent_ still
    // matches the solution.
    held.checkpoint();
    // Room is made where a stop is out.
    auto *around
        = absent_.empty() ? nullptr : absent_[rng.randBelow(absent_.size())];
    ruin_.ruin(rng, around);

    // A round that empties a route while stops are still out leaves too
    // few routes for them: the pool would only fill up from then on.
    bool const kept = recreate(rng)
                      && (left_.empty() || usedRoutes() >= target_)
                      && (left_.size() < absent_.size()
                          || absence(left_) < absence(absent_));
    // The pool may grow if its sum of absences falls: three stops counted once each (3) replace a
    // single stop counted four times (4). Equal size and equal sum is undone. With an empty pool
    // neither test can pass, so the round is undone and the route stays empty.
    if (kept)
        std::swap(absent_, left_);
    else
        held.restore();

    // Undone rounds count as well, which raises the pool's sum and makes a later swap easier to
    // accept.
    for (auto const *U : absent_)
        ++absences_[slot(U)];
}

std::uint64_t FleetMinimiser::run(std::uint64_t rounds,
                                  RandomNumberGenerator &rng,
                                  Found const &found,
                                  Stop const &stop,
                                  bool resume)
{
    if (!resume)
    {
        absent_.clear();
        if (!emptyRoute(rng))
            return 0;
    }

    std::uint64_t done = 0;
    // Zero rounds still leave a route emptied unless resuming. An empty stop is never called.
    while (done != rounds && !(stop && stop()))
    {
        round(rng);
        ++done;

        if (absent_.empty())
        {
            found(search_.solution().unload());
            if (!emptyRoute(rng))
                break;
        }
    }

    return done;
}
}  // namespace trova::search
