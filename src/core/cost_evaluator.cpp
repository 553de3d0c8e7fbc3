/*
 * Validates the penalty weights once, on construction, and then prices routes and whole solutions
 * with them. A route's price is its real costs plus one penalty term per kind of violation,
 * clamped at the end. A solution's price adds up those route prices on top of its uncollected
 * prizes.
 */
#include "cost_evaluator.h"

#include <cmath>
#include <stdexcept>
#include <string>
#include <utility>

using trova::Cost;
using trova::CostEvaluator;

CostEvaluator::CostEvaluator(std::vector<double> loadPenalties,
                             double twPenalty,
                             double distPenalty,
                             double stopsPenalty)
    : loadPenalties_(std::move(loadPenalties)),
      twPenalty_(twPenalty),
      distPenalty_(distPenalty),
      stopsPenalty_(stopsPenalty)
{
    // NaN passes this test, since comparing it with 0 is false; the isfinite checks below catch
    // it. Negative infinity is already reported here as a negative weight.
    for (auto const penalty : loadPenalties_)
        if (penalty < 0)
            throw std::invalid_argument("load_penalties must be >= 0.");

    if (twPenalty_ < 0)
        throw std::invalid_argument("tw_penalty must be >= 0.");

    if (distPenalty_ < 0)
        throw std::invalid_argument("dist_penalty must be >= 0.");

    // A NaN weight would make costs incomparable, and an infinite one turns
    // a zero violation into NaN. Large finite weights are fine: their terms
    // saturate.
    for (auto const penalty : loadPenalties_)
        if (!std::isfinite(penalty))
            throw std::invalid_argument("load_penalties must be finite.");

    if (!std::isfinite(twPenalty_))
        throw std::invalid_argument("tw_penalty must be finite.");

    if (!std::isfinite(distPenalty_))
        throw std::invalid_argument("dist_penalty must be finite.");

    // The negated comparison also holds for NaN, so one condition covers negative, NaN and
    // infinite weights.
    if (!(stopsPenalty_ >= 0) || !std::isfinite(stopsPenalty_))
        throw std::invalid_argument("stops_penalty must be finite and >= 0.");
}

void CostEvaluator::checkDimensions(std::size_t numDimensions) const
{
    // Pairing penalties with the wrong dimensions would silently misprice
    // (or read past one of the arrays), so a mismatch is refused.
    if (loadPenalties_.size() != numDimensions)
        throw std::invalid_argument(
            "Number of load penalties (" + std::to_string(loadPenalties_.size())
            + ") does not match the number of load dimensions ("
            + std::to_string(numDimensions) + ").");
}

Cost CostEvaluator::penalisedCost(Route const &route) const
{
    // Returns before the dimension check and the vehicle's fixed cost, so an unused route costs
    // nothing, even if the number of load penalties does not match.
    if (route.empty())
        return Cost(0);

    auto const &excessLoad = route.excessLoad();
    checkDimensions(excessLoad.size());

    Cost cost = route.distanceCost() + route.durationCost()
                + route.fixedVehicleCost();

    // Each dimension is truncated separately before it is added: excess loads {0, 3} with weights
    // {10, 2.5} add 0 + 7, not 7.5.
    for (std::size_t dim = 0; dim != excessLoad.size(); ++dim)
        cost += excessLoadPenalty(excessLoad[dim], dim);

    cost += timeWarpPenalty(route.timeWarp());
    cost += excessDistancePenalty(route.excessDistance());
    cost += excessStopsPenalty(route.excessStops());
    // Clamping comes last so that the limit covers real costs and penalties together.
    return routeCost(cost);
}

Cost CostEvaluator::penalisedCost(Solution const &solution) const
{
    // Only the route prices are clamped, not this total: two routes at the limit of 2^60 add up to
    // 2^61.
    Cost cost = solution.uncollectedPrizes();
    for (auto const &route : solution.routes())
        cost += penalisedCost(route);
    return cost;
}
