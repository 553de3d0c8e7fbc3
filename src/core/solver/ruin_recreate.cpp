/*
 * Takes stops out of the routes of the local search's solution and puts them back one at a time,
 * in an order drawn anew each time. The call operator runs ruin and then recreate; removeRoute and
 * insertWithin reach recreate through placeWithin, which bars empty routes meanwhile, and empty
 * only removes. The stops travel between the two halves in removed_, where a shipment stands as
 * its pickup alone. Each of these operations first clears the promising marks, so that afterwards
 * they tell what it touched. A stop that finds no place stays out of the solution.
 */
#include "ruin_recreate.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace trova::search
{
// insertion_ works on the solution the local search holds, not on one of its own. ruinedAt_ gets
// one mark per route here and is indexed by route index, so the number of routes must not grow
// afterwards.
RuinRecreate::RuinRecreate(ProblemData const &data,
                           LocalSearch &search,
                           RuinParams params)
    : data_(data),
      search_(search),
      insertion_(data, search.solution(), search.searchSpace()),
      params_(params),
      ruinedAt_(search.solution().routes().size(), 0)
{
}

// The setting is kept here as well because placeWithin overrides the one in insertion_ and needs
// the value to restore.
void RuinRecreate::setEmptyRoutes(bool allowed)
{
    emptyRoutes_ = allowed;
    insertion_.setEmptyRoutes(allowed);
}

// Tests and marks in one step: the first call for a route within a ruin returns false, later ones
// true. Comparing with stamp_ saves clearing the marks before each ruin.
bool RuinRecreate::ruined(Route const &route)
{
    auto &mark = ruinedAt_[search_.solution().routeIndex(&route)];
    if (mark == stamp_)
        return true;

    mark = stamp_;
    return false;
}

double RuinRecreate::meanRouteSize() const
{
    auto const &solution = search_.solution();
    std::size_t stops = 0;
    std::size_t routes = 0;
    for (std::size_t idx = 0; idx != solution.routes().size(); ++idx)
        if (solution.inUse(idx))
        {
            // The two end depots are not stops: routes of 12 and 8 nodes hold 10 and 6, a mean of
            // 8.
            stops += solution.routes()[idx].size() - 2;
            ++routes;
        }

    return routes == 0 ? 1.0
                       : static_cast<double>(stops)
                             / static_cast<double>(routes);
}

// Removes up to count nodes from position first on, skipping depots, and appends them to removed_.
// More nodes than count can leave, since a shipment's other half goes along even from outside the
// string. Both halves must be on this route, as the partner is removed by its position here.
void RuinRecreate::removeString(Route &route,
                                std::size_t first,
                                std::size_t count)
{
    auto &solution = search_.solution();
    auto &space = search_.searchSpace();

    // Entries before begin come from earlier strings of the same ruin and have no route any more;
    // scanning them again would mistake them for partners already removed and drop them.
    auto const begin = removed_.size();
    // The nodes are gathered before any is removed, because a removal shifts the positions behind
    // it.
    for (auto idx = first; idx != first + count && idx + 1 < route.size();
         ++idx)
        if (auto *node = route[idx]; !node->isDepot())
            removed_.push_back(node);

    for (auto at = begin; at != removed_.size(); ++at)
    {
        auto *node = removed_[at];
        if (!node->route())  // the partner of a shipment removed before
        {
            removed_[at] = nullptr;
            continue;
        }

        space.markPromising(*node);
        if (!node->isClient())
        {
            // The shipment leaves whole, and returns through its pickup.
            auto const shipment = node->activity().index;
            auto *pickup = solution.pickupNode(shipment);
            auto *partner
                = node->isPickup() ? solution.deliveryNode(shipment) : pickup;
            space.markPromising(*partner);
            route.remove(partner->idx());
            // Whichever half was met first, the entry becomes the pickup. If the other half is in
            // the string too, its own entry is nulled when reached, so the shipment is listed
            // once.
            removed_[at] = pickup;
        }

        // The position is read only now, since the partner's removal may have shifted it.
        route.remove(node->idx());
    }

    removed_.erase(std::remove(removed_.begin() + static_cast<long>(begin),
                               removed_.end(),
                               nullptr),
                   removed_.end());

    route.update();
    if (route.empty())  // drops reload depots left behind
        route.clear();
}

void RuinRecreate::operator()(CostEvaluator const &costEvaluator,
                              RandomNumberGenerator &rng)
{
    ruin(rng);
    recreate(costEvaluator, rng);
}

// Leaves the removed stops unrouted and listed in removed_; putting them back is up to the caller.
void RuinRecreate::empty(Route &route)
{
    search_.searchSpace().unmarkAllPromising();
    removed_.clear();
    removeString(route, 1, route.size() - 2);
}

// Removes either one short route or several strings near a seed stop. A given around serves as the
// seed, even when it is unrouted, and rules out the whole route. If no seed is found, removed_
// stays empty and a following recreate inserts nothing.
void RuinRecreate::ruin(RandomNumberGenerator &rng, Node *around)
{
    auto &solution = search_.solution();
    auto const &space = search_.searchSpace();
    search_.searchSpace().unmarkAllPromising();
    removed_.clear();
    if (++stamp_ == 0)  // wrapped: old marks could read as current
    {
        std::fill(ruinedAt_.begin(), ruinedAt_.end(), 0);
        stamp_ = 1;
    }

    auto const numClients = data_.numClients();
    auto const numSlots = numClients + data_.numShipments();
    auto const nodeAt = [&](std::size_t slot)
    {
        return slot < numClients ? solution.clientNode(slot)
                                 : solution.pickupNode(slot - numClients);
    };

    // A few draws find a routed stop in all but nearly empty solutions.
    Node *seed = around;
    // With half the stops routed, all 16 draws miss about once in 65,000 ruins.
    for (int tries = 0; tries != 16 && numSlots != 0 && !seed; ++tries)
        if (auto *node = nodeAt(rng.randBelow(numSlots)); node->route())
            seed = node;

    if (!seed)
        return;

    // The seed's neighbours that are routed, nearest first.
    auto const near = [&](auto &&visit)
    {
        for (auto const &activity : space.neighboursOf(seed->activity()))
        {
            if (activity.type == ActivityType::DEPOT
                || activity.index >= (activity.type == ActivityType::CLIENT
                                          ? numClients
                                          : data_.numShipments()))
                continue;

            auto *node = solution.node(activity);
            if (node->route() && !visit(node))
                return;
        }
    };

    // A whole route only when it is short: one of the long routes of an
    // instance with few vehicles would be rebuilt from scratch.
    Route *shortest = nullptr;
    if (!around && rng.rand() < params_.routeShare)
    {
        shortest = seed->route();
        near(
            [&](Node *node)
            {
                if (node->route()->size() < shortest->size())
                    shortest = node->route();
                return true;
            });

        // With meanRemoved at 10, a route of 15 stops still goes whole; one of 16 is left to the
        // strings below.
        if (static_cast<double>(shortest->size() - 2)
            > 1.5 * params_.meanRemoved)
            shortest = nullptr;
    }

    if (shortest)
        removeString(*shortest, 1, shortest->size() - 2);
    else
    {
        // Strings as long as routes allow, and as many as keep the number
        // of removed stops near its mean.
        if (numRuins_++ % 32 == 0)
            meanSize_ = meanRouteSize();
        auto const maxLength = std::max(
            1.0,
            std::min(static_cast<double>(params_.maxStringLength), meanSize_));
        // Lengths average (1 + maxLength) / 2 and string counts about (1 + maxStrings) / 2, and
        // the product is meanRemoved. For a mean of 10 and a maxLength of 8, maxStrings is 40 / 9
        // - 1 = 3.4, so one to three strings are drawn.
        auto const maxStrings = std::max(
            1.0, 4 * params_.meanRemoved / (1 + maxLength) - 1);
        auto const numStrings
            = 1 + rng.randBelow(static_cast<std::size_t>(maxStrings));

        std::size_t strings = 0;
        auto const ruinAt = [&](Node *node)
        {
            auto &route = *node->route();
            // A route loses one string per ruin at most; true moves the walk on to the next
            // neighbour without counting a string.
            if (ruined(route))
                return true;

            auto const stops = route.size() - 2;
            auto const most = std::min(
                stops, static_cast<std::size_t>(std::floor(maxLength)));
            auto const length = 1 + rng.randBelow(most);

            // A string of that length through the node, at a random offset.
            auto const idx = node->idx();
            // For 8 stops and a length of 4, a node at position 2 gives lo = 1 and hi = 2, and one
            // at 7 gives lo = 4 and hi = 5: the string contains the node and stays between the end
            // depots. The comparison keeps the unsigned subtraction from wrapping.
            auto const lo = idx + 1 > length ? idx + 1 - length : 1;
            auto const hi = std::min(idx, stops + 1 - length);
            removeString(route, lo + rng.randBelow(hi - lo + 1), length);
            return ++strings < numStrings;
        };

        // An unrouted seed has no string of its own, so only its neighbours' routes are cut. The
        // walk needs just the seed's activity and so still works once the seed has left its route.
        if (!seed->route() || ruinAt(seed))
            near(ruinAt);
    }
}

// Draws one of the three shortest routes in use, or of fewer when there are fewer; null when none
// is in use.
Route *RuinRecreate::shortRoute(RandomNumberGenerator &rng)
{
    auto &solution = search_.solution();
    std::array<Route *, 3> shortest{};
    for (std::size_t idx = 0; idx != solution.routes().size(); ++idx)
    {
        if (!solution.inUse(idx))
            continue;

        Route *candidate = &solution.routes()[idx];
        // Keeps the slots sorted by passing the displaced route on: sizes 5, 7, 9 met by a 4
        // become 4, 5, 7 and the 9 drops out. Empty slots are at the end, so once candidate is
        // null every later slot is null too and candidate->size() is not reached.
        for (auto &slot : shortest)
            if (!slot || candidate->size() < slot->size())
                std::swap(slot, candidate);
    }

    // Counts the slots left empty; the filled ones come before them, so the draw below covers
    // exactly those.
    auto const found = static_cast<std::size_t>(
        std::count(shortest.begin(), shortest.end(), nullptr));
    if (found == shortest.size())
        return nullptr;

    return shortest[rng.randBelow(shortest.size() - found)];
}

// False means that no route was in use. True means a route was emptied, not that its stops all
// found a place elsewhere.
bool RuinRecreate::removeRoute(CostEvaluator const &costEvaluator,
                               RandomNumberGenerator &rng)
{
    search_.searchSpace().unmarkAllPromising();
    removed_.clear();

    auto *route = shortRoute(rng);
    if (!route)
        return false;

    removeString(*route, 1, route->size() - 2);
    placeWithin(costEvaluator, rng);
    return true;
}

// The stops are clients, or pickups standing for whole shipments, as removeString lists them. Any
// that already has a route is left where it is.
void RuinRecreate::insertWithin(std::vector<Node *> const &stops,
                                CostEvaluator const &costEvaluator,
                                RandomNumberGenerator &rng)
{
    search_.searchSpace().unmarkAllPromising();
    removed_ = stops;
    placeWithin(costEvaluator, rng);
}

// Closes empty routes to the insertion for one recreate, then restores what setEmptyRoutes last
// chose.
void RuinRecreate::placeWithin(CostEvaluator const &costEvaluator,
                               RandomNumberGenerator &rng)
{
    insertion_.setEmptyRoutes(false);
    recreate(costEvaluator, rng);
    insertion_.setEmptyRoutes(emptyRoutes_);
}

void RuinRecreate::recreate(CostEvaluator const &costEvaluator,
                            RandomNumberGenerator &rng)
{
    auto &solution = search_.solution();
    auto &space = search_.searchSpace();
    auto const depot = data_.depots()[0].location;
    auto const &distances = data_.distanceMatrix(0);

    // Demand first, far first, tight windows first, or at random.
    auto const criterion = rng.randBelow(4);
    // Smaller keys are inserted first, so demand and distance are negated: a demand of 8 gives -8
    // and goes before one of 2. Demand sums all load dimensions, and for a client both delivery
    // and pickup. A shipment is judged by its pickup's place and windows.
    auto const key = [&](Node const *U) -> double
    {
        auto const idx = U->activity().index;
        switch (criterion)
        {
            case 0:
            {
                double demand = 0;
                auto const add = [&](auto const &loads)
                {
                    for (auto const load : loads)
                        demand += static_cast<double>(load.get());
                };
                if (U->isClient())
                {
                    add(data_.clients()[idx].delivery);
                    add(data_.clients()[idx].pickup);
                }
                else
                    add(data_.shipments()[idx].amounts);
                return -demand;
            }
            case 1:
                return -static_cast<double>(
                    distances(depot, data_.locationOf(U->activity())).get());
            case 2:
            {
                // Time open for service: a stop closed between its
                // windows is as tight as their summed lengths.
                if (U->isClient())
                {
                    auto const &client = data_.clients()[idx];
                    return static_cast<double>(
                        openTime(client.windows, client.twEarly, client.twLate)
                            .get());
                }
                auto const &pickup = data_.shipments()[idx].pickup;
                return static_cast<double>(
                    openTime(pickup.windows, pickup.twEarly, pickup.twLate)
                        .get());
            }
            default:
                return rng.rand();
        }
    };

    order_.clear();
    // Each key is computed once and stored; the random criterion would give a different value at
    // every comparison and leave the sort without a consistent order.
    for (auto *U : removed_)
        order_.emplace_back(key(U), U);
    std::stable_sort(order_.begin(),
                     order_.end(),
                     [](auto const &lhs, auto const &rhs)
                     { return lhs.first < rhs.first; });

    insertion_.setBlink(params_.blinkRate, &rng);
    for (auto const &[unused, U] : order_)
    {
        // Also covers a stop listed twice, which has its route by the second time.
        if (U->route())
            continue;

        auto *route = insertion_.insert(U, costEvaluator, insertion_.required(U));
        if (!route)
            continue;

        // Brings the route up to date before the next stop is tried against it.
        route->update();
        space.markPromising(*U);
        if (U->isPickup())
            space.markPromising(*solution.deliveryNode(U->activity().index));
    }
    // insertion_ outlives this call, so it must not keep a pointer to the caller's generator.
    insertion_.setBlink(0, nullptr);
}
}  // namespace trova::search
