#ifndef TROVA_COST_DELTA_H
#define TROVA_COST_DELTA_H

// The delta-cost evaluation of route proposals: the definitions of
// CostEvaluator::costDelta, included by every unit that builds proposals.

#include "cost_evaluator.h"
#include "measure.h"
#include "problem_data.h"
#include "proposal.h"
#include "route.h"
#include "vehicle_type.h"

#include <cstddef>
#include <limits>

namespace trova::search::detail
{
// The distance term is skipped for types without distance cost or limit.
[[nodiscard]] inline bool hasDistanceTerm(VehicleType const &vehType)
{
    return vehType.unitDistanceCost != Cost(0)
           || vehType.maxDistance != Distance(UNBOUNDED);
}

// The duration term is skipped when neither windows nor the type's rates and
// limits can make duration cost anything.
[[nodiscard]] inline bool hasDurationTerm(ProblemData const &data,
                                          VehicleType const &vehType)
{
    return data.hasTimeWindows() || vehType.unitDurationCost != Cost(0)
           || (vehType.unitOvertimeCost != Cost(0)
               && vehType.maxOvertime != Duration(0))
           || vehType.maxDuration != Duration(UNBOUNDED);
}

// Penalised cost of a non-empty route from its cached statistics, but for
// the given distance terms; the caller has checked the number of load
// dimensions.
[[nodiscard]] inline Cost usedRouteCost(CostEvaluator const &costEvaluator,
                                        Route const &route,
                                        Cost distanceCost,
                                        Distance excessDistance)
{
    Cost cost = distanceCost + route.durationCost()
                + route.vehicleTypeData().fixedCost
                + costEvaluator.timeWarpPenalty(route.timeWarp())
                + costEvaluator.excessDistancePenalty(excessDistance);

    auto const &excessLoad = route.excessLoads();
    for (std::size_t dim = 0; dim != excessLoad.size(); ++dim)
        cost += costEvaluator.excessLoadPenalty(excessLoad[dim], dim);

    if (route.excessStops() != 0)
        cost += costEvaluator.excessStopsPenalty(route.excessStops());

    return CostEvaluator::routeCost(cost);
}

[[nodiscard]] inline Cost usedRouteCost(CostEvaluator const &costEvaluator,
                                        Route const &route)
{
    return usedRouteCost(
        costEvaluator, route, route.distanceCost(), route.excessDistance());
}

[[nodiscard]] inline Cost routeCost(CostEvaluator const &costEvaluator,
                                    Route const &route)
{
    return route.empty() ? Cost(0) : usedRouteCost(costEvaluator, route);
}

// The proposal's cost is summed on its own and clamped like a route cost
// before it meets delta, so that delta is the exact change of the clamped
// objective. The terms still to come are never negative, so base plus the
// clamped partial cost is a lower bound that allows an early stop.

// The delta of a move that puts a stop on a vehicle type that may not serve
// it: larger than any real change, so that no search ever takes it.
inline constexpr Cost REFUSED_DELTA
    = Cost(std::numeric_limits<Cost::value_type>::max());

template <typename... Segments>
[[nodiscard]] bool refused(Proposal<Segments...> const &proposal)
{
    return proposal.route().data().hasSkills() && !proposal.servable();
}

// The skills and stop count of a restricted route's proposal: false when
// the proposal puts a stop on a type that may not serve it, else adds the
// excess stops to cost.
template <typename... Segments>
[[nodiscard]] bool addRules(CostEvaluator const &costEvaluator,
                            Cost &cost,
                            Proposal<Segments...> const &proposal)
{
    if (refused(proposal))
        return false;

    if (proposal.route().vehicleTypeData().maxStops != UNLIMITED_STOPS)
        cost += costEvaluator.excessStopsPenalty(proposal.excessStops());
    return true;
}

template <typename... Segments>
void addDistance(CostEvaluator const &costEvaluator,
                 Cost &cost,
                 Proposal<Segments...> const &proposal)
{
    if (hasDistanceTerm(proposal.route().vehicleTypeData()))
    {
        auto const [distCost, excess] = proposal.distance();
        cost += distCost;
        cost += costEvaluator.excessDistancePenalty(excess);
    }
}

// Returns false when it stopped early because base plus the clamped cost
// was no longer negative.
template <bool exact, typename... Segments>
bool addLoads(CostEvaluator const &costEvaluator,
              Cost base,
              Cost &cost,
              Proposal<Segments...> const &proposal)
{
    auto const numDims = proposal.route().vehicleTypeData().capacity.size();
    for (std::size_t dim = 0; dim != numDims; ++dim)
    {
        if constexpr (!exact)
            if (base + CostEvaluator::routeCost(cost) >= Cost(0))
                return false;

        cost += costEvaluator.excessLoadPenalty(proposal.excessLoad(dim), dim);
    }

    return true;
}

// Where stops have several windows or the type takes breaks. Breaks only
// add time and constraints, so the proposal without them bounds its cost
// from below: unless exact, a move that does not pay even so is not worth
// placing breaks for.
template <bool exact, typename... Segments>
[[gnu::noinline]] void addUnusualDuration(CostEvaluator const &costEvaluator,
                                          Cost base,
                                          Cost &cost,
                                          Proposal<Segments...> const &proposal)
{
    if constexpr (!exact)
        if (!proposal.route().vehicleTypeData().breaks.empty())
        {
            auto const [durCost, timeWarp] = proposal.plainDuration();
            auto const bound
                = cost + durCost + costEvaluator.timeWarpPenalty(timeWarp);
            if (base + CostEvaluator::routeCost(bound) >= Cost(0))
            {
                cost = bound;
                return;
            }
        }

    auto const [durCost, timeWarp] = proposal.unusualDuration();
    cost += durCost;
    cost += costEvaluator.timeWarpPenalty(timeWarp);
}

template <bool exact, typename... Segments>
void addDuration(CostEvaluator const &costEvaluator,
                 Cost base,
                 Cost &cost,
                 Proposal<Segments...> const &proposal)
{
    auto const &route = proposal.route();
    if (!hasDurationTerm(route.data(), route.vehicleTypeData()))
        return;

    if (!route.data().plainDurations()) [[unlikely]]
    {
        addUnusualDuration<exact>(costEvaluator, base, cost, proposal);
        return;
    }

    auto const [durCost, timeWarp] = proposal.duration();
    cost += durCost;
    cost += costEvaluator.timeWarpPenalty(timeWarp);
}
}  // namespace trova::search::detail

namespace trova
{
template <bool exact, typename... Segments> void CostEvaluator::costDelta(
    Cost &delta, search::Proposal<Segments...> const &proposal) const
{
    auto const &route = proposal.route();
    auto const numDims = route.vehicleTypeData().capacity.size();
    if (loadPenalties_.size() != numDims) [[unlikely]]
        checkDimensions(numDims);

    Cost cost = route.vehicleTypeData().fixedCost;
    if (route.restricted()) [[unlikely]]
        if (!search::detail::addRules(*this, cost, proposal))
        {
            delta = search::detail::REFUSED_DELTA;
            return;
        }

    delta -= search::detail::routeCost(*this, route);
    search::detail::addDistance(*this, cost, proposal);

    if (search::detail::addLoads<exact>(*this, delta, cost, proposal))
        search::detail::addDuration<exact>(*this, delta, cost, proposal);

    delta += routeCost(cost);
}

template <bool exact, typename... First, typename... Second>
void CostEvaluator::costDelta(Cost &delta,
                              search::Proposal<First...> const &first,
                              search::Proposal<Second...> const &second) const
{
    auto const &route1 = first.route();
    auto const &route2 = second.route();
    for (auto const *route : {&route1, &route2})
    {
        auto const numDims = route->vehicleTypeData().capacity.size();
        if (loadPenalties_.size() != numDims) [[unlikely]]
            checkDimensions(numDims);
    }

    Cost cost1 = route1.vehicleTypeData().fixedCost;
    Cost cost2 = route2.vehicleTypeData().fixedCost;
    if (route1.restricted() || route2.restricted()) [[unlikely]]
        if (!search::detail::addRules(*this, cost1, first)
            || !search::detail::addRules(*this, cost2, second))
        {
            delta = search::detail::REFUSED_DELTA;
            return;
        }

    delta -= search::detail::routeCost(*this, route1);
    delta -= search::detail::routeCost(*this, route2);
    search::detail::addDistance(*this, cost1, first);
    search::detail::addDistance(*this, cost2, second);

    bool const complete = search::detail::addLoads<exact>(
                              *this, delta + routeCost(cost2), cost1, first)
                          && search::detail::addLoads<exact>(
                              *this, delta + routeCost(cost1), cost2, second);

    bool stop = !complete;
    if constexpr (!exact)
        stop = stop || delta + routeCost(cost1) + routeCost(cost2) >= Cost(0);

    if (!stop)
    {
        search::detail::addDuration<exact>(
            *this, delta + routeCost(cost2), cost1, first);
        search::detail::addDuration<exact>(
            *this, delta + routeCost(cost1), cost2, second);
    }

    delta += routeCost(cost1);
    delta += routeCost(cost2);
}
}  // namespace trova

namespace trova::search
{
// Adds to delta the change of taking client U out of its route. A route
// left without clients and pickups saves its whole cost, fixed cost
// included. With exact, the costing does not stop early.
template <bool exact = false>
[[nodiscard]] Cost addClientRemoval(CostEvaluator const &costEvaluator,
                                    Cost delta,
                                    Route::Node const *U)
{
    auto const &route = *U->route();
    if (route.numClients() == 1 && route.numPickups() == 0)
        return delta - costEvaluator.penalisedCost(route);

    auto const idx = U->idx();
    Proposal proposal(route.before(idx - 1), route.after(idx + 1));
    costEvaluator.costDelta<exact>(delta, proposal);
    return delta;
}

// Adds to delta the change of taking the `length` stops from position `from`
// out of route and putting `moved` directly after position `after` of the
// same route instead; `after` is neither among those stops nor their
// predecessor. `moved` may be those stops or another stop in their place.
template <typename Moved>
void addMoveWithinRoute(CostEvaluator const &costEvaluator,
                        Cost &delta,
                        Route const &route,
                        std::size_t from,
                        std::size_t length,
                        std::size_t after,
                        Moved const &moved)
{
    if (from < after)
    {
        Proposal proposal(route.before(from - 1),
                          route.between(from + length, after),
                          moved,
                          route.after(after + 1));
        costEvaluator.costDelta(delta, proposal);
    }
    else
    {
        Proposal proposal(route.before(after),
                          moved,
                          route.between(after + 1, from - 1),
                          route.after(from + length));
        costEvaluator.costDelta(delta, proposal);
    }
}
}  // namespace trova::search

#endif  // TROVA_COST_DELTA_H
