/*
 * Keeps the search's mutable routes in step with evaluated solutions and inserts unrouted stops
 * into them at least cost. load() rebuilds the routes that differ and stores their evaluated form
 * with the route's version; unload() reuses that copy while the version still matches and
 * evaluates the route again otherwise. checkpoint() restarts a log shared by the routes, and
 * restore() rebuilds the logged routes from it. Both insert() overloads price candidate places as
 * proposals without touching a route, then change the one chosen, which the caller has to update
 * afterwards.
 */
#include "solution.h"

#include "cost_delta.h"
#include "fleet_layout.h"
#include "proposal.h"
#include "stretch.h"

#include <algorithm>
#include <bit>
#include <cassert>
#include <ostream>
#include <utility>
#include <vector>

using trova::Activity;
using trova::ActivityType;
using trova::Cost;
using trova::CostEvaluator;
using trova::Distance;
using trova::Duration;
using trova::DurationSegment;
using trova::Load;
using trova::LoadSegment;
using trova::Matrix;
using trova::ProblemData;
using trova::search::ClientSegment;
using trova::search::DeliverySegment;
using trova::search::PickupSegment;
using trova::search::Proposal;
using trova::search::Route;
using trova::search::SearchSpace;
using trova::search::Solution;
using trova::search::Stretch;
using trova::search::StretchSegment;

namespace
{
// Whether the search route holds exactly the activities of the evaluated
// route, with the same figures.
bool sameRoute(Route const &search, trova::Route const &route)
{
    // The figures are compared first because a mismatch there spares the walk over the visits.
    // Equal figures alone do not prove equality, as two orders of the same stops can share them.
    if (search.distance() != route.distance()
        || search.duration() != route.duration()
        || search.timeWarp() != route.timeWarp()
        || search.vehicleType() != route.vehicleType()
        || search.size() != route.size())
        return false;

    auto const &schedule = route.schedule();
    for (std::size_t idx = 0; idx != schedule.size(); ++idx)
        if (search[idx]->activity() != schedule[idx].activity())
            return false;

    return true;
}

// The delta of a proposal from start where it beats bound; a costing that
// reaches the bound stops early and returns at least the bound, so a scan
// for the cheapest place skips most of the duration folds.
template <typename... Segments>
Cost deltaBelow(CostEvaluator const &costEvaluator,
                Cost start,
                Cost bound,
                Proposal<Segments...> const &proposal)
{
    // No bound exists yet, so nothing can be cut short and the full delta is wanted as a reference
    // for later candidates.
    if (bound == Cost(trova::UNBOUNDED))
    {
        costEvaluator.costDelta<true>(start, proposal);
        return start;
    }

    // Shifting by the bound makes zero the break-even point. With start -50 and bound -20 the
    // costing begins at -30: adding 40 gives 10, returned as -10, which does not beat -20; adding
    // 25 gives -5, returned as -25, which does.
    Cost delta = start - bound;
    costEvaluator.costDelta(delta, proposal);
    return delta + bound;
}
}  // namespace

Solution::Solution(ProblemData const &data)
    : data_(data),
      stretch_(data.numLoadDimensions())
{
    // Reserving the full count keeps emplace_back from reallocating, which would move nodes whose
    // addresses are handed out later.
    clientNodes_.reserve(data.numClients());
    for (std::size_t client = 0; client != data.numClients(); ++client)
        clientNodes_.emplace_back(ActivityType::CLIENT, client);

    shipmentNodes_.reserve(data.numShipments());
    for (std::size_t shipment = 0; shipment != data.numShipments(); ++shipment)
        shipmentNodes_.emplace_back(
            Route::Node(ActivityType::PICKUP, shipment),
            Route::Node(ActivityType::DELIVERY, shipment));

    // Nodes point at their routes, so routes are built in place, once.
    routes_ = FixedArray<Route>(numSearchRoutes(data));
    for (std::size_t type = 0; type != data.numVehicleTypes(); ++type)
        for (std::size_t idx = 0; idx != numSearchRoutes(data, type); ++idx)
            routes_.emplace_back(data, type);

    // Both arrays get their final size before the routes receive pointers into them; resizing
    // either one afterwards would leave those pointers dangling. The word count rounds up, so 65
    // routes take (65 + 63) / 64 = 2 words.
    sizes_.resize(routes_.size());
    emptyWords_.assign((routes_.size() + 63) / 64, 0);
    for (std::size_t idx = 0; idx != routes_.size(); ++idx)
    {
        routes_[idx].mirrorSizeTo(&sizes_[idx], &routedStops_);
        routes_[idx].mirrorEmptyTo(emptyWords_.data(), idx);
        routes_[idx].logTo(&log_);
    }

    // The optionals start out empty, so the first unload() evaluates a used route whatever its
    // version is; the zeros in evaluatedAt_ carry no meaning until then.
    evaluated_.resize(routes_.size());
    evaluatedAt_.resize(routes_.size(), 0);
}

Route::Node *Solution::nodeOrNull(Activity const &activity)
{
    switch (activity.type)
    {
        case ActivityType::CLIENT:
            return activity.index < clientNodes_.size()
                       ? &clientNodes_[activity.index]
                       : nullptr;
        case ActivityType::PICKUP:
            return activity.index < shipmentNodes_.size()
                       ? &shipmentNodes_[activity.index].first
                       : nullptr;
        case ActivityType::DELIVERY:
            return activity.index < shipmentNodes_.size()
                       ? &shipmentNodes_[activity.index].second
                       : nullptr;
        case ActivityType::DEPOT:
            break;
    }

    return nullptr;
}

void Solution::append(Route &route, Activity const &activity)
{
    if (activity.type == ActivityType::DEPOT)
    {
        Route::Node depot(activity);  // the route keeps a copy
        route.push_back(&depot);
    }
    else
        route.push_back(node(activity));
}

void Solution::checkpoint()
{
    // Nothing is copied here: the log is just emptied, keeping its capacity, so taking a
    // checkpoint does not cost more for a larger fleet.
    log_.routes.clear();
    log_.starts.clear();
    log_.visits.clear();
    ++log_.epoch;
    log_.active = true;
}

void Solution::restore()
{
    if (!log_.active)
        return;

    // Switched off before any route is touched, so that the clearing and refilling below is not
    // itself logged into the arrays being read.
    log_.active = false;

    // Every node that left a saved route went to another saved route or out
    // of all routes, so once the saved routes are cleared each saved visit
    // is free to go back.
    for (auto *route : log_.routes)
        route->clear();

    for (std::size_t at = 0; at != log_.routes.size(); ++at)
    {
        auto &route = *log_.routes[at];
        // The saved visits of all routes lie end to end in one array, and starts holds where each
        // route begins. With starts {0, 3} and 5 visits, the first route owns visits 0 to 2 and
        // the second, having no successor, runs to the end with 3 and 4.
        auto const first = log_.starts[at];
        auto const last = at + 1 != log_.starts.size() ? log_.starts[at + 1]
                                                       : log_.visits.size();
        // The two extra places are for the start and end depots, which the saved visits leave out.
        route.reserve(last - first + 2);
        for (auto idx = first; idx != last; ++idx)
            append(route, log_.visits[idx]);

        route.update();
    }
}

void Solution::load(trova::Solution const &solution)
{
    log_.active = false;
    // Index of the next unused route of each vehicle type.
    std::vector<std::size_t> next;
    next.reserve(data_.numVehicleTypes());
    std::size_t first = 0;
    for (std::size_t type = 0; type != data_.numVehicleTypes(); ++type)
    {
        // Routes are grouped by type, so a type's first index is the sum of the counts before it:
        // types with 3 and 2 routes start at 0 and 3.
        next.push_back(first);
        first += numSearchRoutes(data_, type);
    }

    for (auto const &route : solution.routes())
    {
        assert(route.vehicleType() < next.size());
        // The n-th route of a type in the solution is matched with the n-th search route of that
        // type, so the same routes in another order within a type are rebuilt.
        auto const idx = next[route.vehicleType()]++;
        assert(idx < routes_.size()
               && routes_[idx].vehicleType() == route.vehicleType());
        auto &search = routes_[idx];
        if (sameRoute(search, route))  // keeps its caches
            continue;

        // Nodes taken here from a route that is rebuilt or cleared later
        // stay put: clearing only unassigns the nodes it still holds.
        search.clear();
        search.reserve(route.size());
        auto const &schedule = route.schedule();
        // The first and last entries are the depots the search route already has. Writing pos + 1
        // < size avoids the unsigned wrap-around that size - 1 would give on an empty schedule.
        for (std::size_t pos = 1; pos + 1 < schedule.size(); ++pos)
            append(search, schedule[pos].activity());

        search.update();
        // The given route is already evaluated, so it is stored as the cached form. The version is
        // read after update(), once the rebuild is complete, so unload() can recognise the route
        // as unchanged.
        evaluated_[idx] = route;
        evaluatedAt_[idx] = search.version();
    }

    first = 0;
    for (std::size_t type = 0; type != data_.numVehicleTypes(); ++type)
    {
        // Now one past the type's last route, so the loop clears whatever the solution left
        // unmatched. Bare routes hold nothing to clear and are skipped by their mirrored size.
        first += numSearchRoutes(data_, type);
        for (auto idx = next[type]; idx < first; ++idx)
            if (!bare(idx))
                routes_[idx].clear();
    }
}

trova::Solution Solution::unload() const
{
    std::vector<trova::Route> routes;
    std::vector<Activity> activities;
    for (std::size_t at = 0; at != routes_.size(); ++at)
    {
        // A cached copy of a route that has since emptied is never read
        // again (versions differ), so bare routes are not even touched.
        if (bare(at))
            continue;

        auto const &route = routes_[at];
        // Reached by a route that has more than its two end depots but no client or pickup, such
        // as one left with reloads only. It is left out of the result.
        if (route.empty())
        {
            evaluated_[at].reset();
            continue;
        }

        auto &evaluated = evaluated_[at];
        // Although this method is const, it refreshes the mutable caches here, so two threads must
        // not unload the same solution at once.
        if (!evaluated || evaluatedAt_[at] != route.version())
        {
            activities.clear();
            for (std::size_t idx = 1; idx + 1 < route.size(); ++idx)
                activities.push_back(route[idx]->activity());

            evaluated.emplace(data_, activities, route.vehicleType());
            evaluatedAt_[at] = route.version();
        }

        // Copied rather than moved, since the cached form must survive for the next unload().
        routes.push_back(*evaluated);
    }

    return {data_, std::move(routes)};
}

Route *Solution::firstServing(Activity const &activity)
{
    if (!data_.hasSkills())
        return &routes_[0];

    // Every vehicle type has a route, and some type serves every stop.
    auto const key = data_.stopKey(activity);
    for (auto &route : routes_)
        if (data_.serves(route.vehicleType(), key))
            return &route;

    return &routes_[0];
}

bool Solution::insert(Route::Node *client,
                      SearchSpace const &searchSpace,
                      CostEvaluator const &costEvaluator,
                      bool required)
{
    assert(client->isClient() && !client->route());

    auto const idx = client->activity().index;
    auto const prize = data_.clients()[idx].prize;
    ClientSegment const segment(data_, idx);

    // Cost of placing the client directly after node.
    Route::Node *best = firstServing(client->activity())->startDepot();
    Cost bestCost(trova::UNBOUNDED);
    auto const costAfter = [&](Route::Node const *node)
    {
        auto const &route = *node->route();
        auto const pos = node->idx();
        // The prize is credited up front, so a negative result means that the insertion pays off.
        // bestCost is captured by reference, so each improvement tightens the bound for the
        // candidates that follow.
        return deltaBelow(
            costEvaluator,
            -prize,
            bestCost,
            Proposal(route.before(pos), segment, route.after(pos + 1)));
    };
    // When empty routes are barred and this one is empty, it is not priced: best still points at
    // its depot, but the bound stays open so that a routed neighbour takes precedence.
    if (emptyRoutes_ || !best->route()->empty())
        bestCost = costAfter(best);

    for (auto const &activity : searchSpace.neighboursOf(client->activity()))
    {
        auto *node = nodeOrNull(activity);
        if (!node || !node->route())
            continue;

        if (auto const cost = costAfter(node); cost < bestCost)
        {
            best = node;
            bestCost = cost;
        }
    }

    // At most one empty route is tried per vehicle type, and only until one
    // of them beats the best so far.
    if (emptyRoutes_ || bestCost == Cost(trova::UNBOUNDED))
        for (auto const &[type, firstRoute] : searchSpace.vehTypeOrder())
            if (auto *route = firstEmptyRoute(type, firstRoute))
            {
                auto *depot = route->startDepot();
                if (auto const cost = costAfter(depot); cost < bestCost)
                {
                    best = depot;
                    bestCost = cost;
                    break;
                }
            }

    // With a prize of 30, a detour of 25 gives -5 and goes in, while one of 40 gives 10 and is
    // refused unless required. Exactly zero is refused too.
    if (!required && bestCost >= Cost(0))
        return false;

    best->route()->insert(best->idx() + 1, client);
    return true;
}

bool Solution::insert(Route::Node *pickup,
                      Route::Node *delivery,
                      SearchSpace const &searchSpace,
                      CostEvaluator const &costEvaluator,
                      bool required)
{
    assert(pickup->isPickup() && delivery->isDelivery());
    assert(pickup->activity().index == delivery->activity().index);
    assert(!pickup->route() && !delivery->route());

    auto const idx = pickup->activity().index;
    auto const prize = data_.shipments()[idx].prize;
    PickupSegment const pickupSegment(data_, idx);
    DeliverySegment const deliverySegment(data_, idx);

    // The pickup goes after the anchor; the delivery directly after the
    // pickup when last is nullptr, and after last otherwise.
    Route::Node *bestAnchor = firstServing(pickup->activity())->startDepot();
    Route::Node *bestLast = nullptr;
    Cost bestCost(trova::UNBOUNDED);

    // The strict comparison keeps the earlier candidate on a tie.
    auto const consider = [&](Cost cost, Route::Node *anchor, Route::Node *last)
    {
        if (cost < bestCost)
        {
            bestAnchor = anchor;
            bestLast = last;
            bestCost = cost;
        }
    };

    auto const adjacentCost = [&](Route::Node const *anchor)
    {
        auto const &route = *anchor->route();
        auto const pos = anchor->idx();
        return deltaBelow(costEvaluator,
                          -prize,
                          bestCost,
                          Proposal(route.before(pos),
                                   pickupSegment,
                                   deliverySegment,
                                   route.after(pos + 1)));
    };

    // The member is reused so that its load buffer is not allocated again for every shipment.
    auto &stretch = stretch_;
    for (auto const &activity : searchSpace.neighboursOf(pickup->activity()))
    {
        auto *node = nodeOrNull(activity);
        if (!node || !node->route())
            continue;

        auto const &route = *node->route();
        // Trying the node before the neighbour as well lets the pickup land on either side of it.
        // That node exists, because a routed neighbour is never a depot and so has at least the
        // start depot before it.
        for (auto *anchor : {route[node->idx() - 1], node})
        {
            consider(adjacentCost(anchor), anchor, nullptr);

            // The delivery stays in the anchor's trip: the scan stops at the
            // next depot, reload or end.
            auto const pos = anchor->idx();
            for (auto last = pos + 1; !route[last]->isDepot(); ++last)
            {
                // The stretch covers pos + 1 to last and grows by one stop per step. It is reset
                // inside the loop because it may not begin at a depot, which is what follows the
                // anchor when the loop does not run.
                if (last == pos + 1)
                    stretch.reset(route, last);
                else
                    stretch.extend();

                // With the anchor at 2 and last at 4, this prices positions 0 to 2, the pickup,
                // stops 3 and 4, the delivery, then position 5 onwards.
                auto const delta
                    = deltaBelow(costEvaluator,
                                 -prize,
                                 bestCost,
                                 Proposal(route.before(pos),
                                          pickupSegment,
                                          StretchSegment(stretch),
                                          deliverySegment,
                                          route.after(last + 1)));
                consider(delta, anchor, route[last]);
            }
        }
    }

    if (emptyRoutes_ || bestCost == Cost(trova::UNBOUNDED))
        for (auto const &[type, firstRoute] : searchSpace.vehTypeOrder())
            if (auto *route = firstEmptyRoute(type, firstRoute))
            {
                auto *depot = route->startDepot();
                if (auto const cost = adjacentCost(depot); cost < bestCost)
                {
                    consider(cost, depot, nullptr);
                    break;
                }
            }

    if (!required && bestCost >= Cost(0))
        return false;

    auto &route = *bestAnchor->route();
    auto const pos = bestAnchor->idx() + 1;
    // The delivery goes in first, and the pickup then pushes it one place back. For depot, a, b,
    // depot with anchor a and last b, the delivery enters at 3 and the pickup at 2, giving a,
    // pickup, b, delivery. Without a last node both use pos, and the reverse order would put the
    // delivery before its pickup.
    route.insert(bestLast ? bestLast->idx() + 1 : pos, delivery);
    route.insert(pos, pickup);
    return true;
}

std::ostream &trova::search::operator<<(std::ostream &out,
                                        Solution const &solution)
{
    auto const &routes = solution.routes();
    for (std::size_t idx = 0; idx != routes.size(); ++idx)
        out << "Route #" << idx + 1 << ": " << routes[idx] << '\n';

    return out;
}

Route *Solution::firstEmptyRoute(std::size_t vehicleType,
                                 std::size_t firstRoute)
{
    // One past the type's last route, capped at the number of routes.
    auto const last
        = std::min(firstRoute + numSearchRoutes(data_, vehicleType),
                   routes_.size());
    if (firstRoute >= last)
        return nullptr;

    // Word by word from the one holding firstRoute, bits before it masked.
    auto word = firstRoute / 64;
    // For firstRoute 70 this reads word 1 and clears its low 6 bits, which stand for routes 64 to
    // 69 of earlier types.
    auto bits = emptyWords_[word] & (~std::uint64_t(0) << (firstRoute % 64));
    while (true)
    {
        if (bits != 0)
        {
            auto const idx = word * 64 + std::countr_zero(bits);
            // The word may also cover routes of the next type. The lowest set bit is the first
            // empty route, so if it lies at or past last, none of this type is empty.
            return idx < last ? &routes_[idx] : nullptr;
        }

        // Tested before the read, so a word past the end is never touched: with last 128, word 2
        // would start at 128 and the search ends.
        if (++word * 64 >= last)
            return nullptr;
        bits = emptyWords_[word];
    }
}
