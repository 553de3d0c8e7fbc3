#ifndef TROVA_COST_EVALUATOR_H
#define TROVA_COST_EVALUATOR_H

#include "measure.h"
#include "route.h"
#include "solution.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace trova
{
namespace search
{
class Route;
class Solution;
template <typename... Segments> class Proposal;
}  // namespace search

// Bound on the penalised cost of one route. Route costs are clamped to
// [-MAX_ROUTE_COST, MAX_ROUTE_COST] (about 1.15e18), so that a move's delta,
// which adds and subtracts at most four route costs and a few prizes, stays
// exact in 64 bits and has the sign of the true change of the (clamped)
// objective. The search therefore only takes moves that lower it and always
// terminates, even with penalty weights large enough to saturate a term.
inline constexpr std::int64_t MAX_ROUTE_COST = std::int64_t(1) << 60;

// Prices routes and solutions with a penalised cost: the real costs plus
// excess load, time warp, excess distance and excess stops at the given
// weights, so that
// infeasible solutions can be compared with feasible ones. Penalty terms
// saturate at the limits of Cost, route costs are clamped to MAX_ROUTE_COST,
// and all sums saturate, so a larger weight never gives a smaller cost.
class CostEvaluator
{
    std::vector<double> loadPenalties_;
    double twPenalty_;
    double distPenalty_;
    double stopsPenalty_;

    // Truncates toward zero; products beyond the range of Cost saturate.
    // Weights are finite and non-negative, so a product is never NaN.
    static Cost truncate(double value) { return Cost(value); }

    // Throws std::invalid_argument unless there is one load penalty per
    // load dimension of the route.
    void checkDimensions(std::size_t numDimensions) const;

  public:
    // Throws std::invalid_argument when a weight is negative, NaN or
    // infinite. Without a weight for them, excess stops cost nothing.
    CostEvaluator(std::vector<double> loadPenalties,
                  double twPenalty,
                  double distPenalty,
                  double stopsPenalty = 0);

    // Unchecked: dimension must be below loadPenalties().size().
    [[nodiscard]] Cost excessLoadPenalty(Load excess,
                                         std::size_t dimension) const
    {
        return truncate(static_cast<double>(std::max(excess, Load(0)))
                        * loadPenalties_[dimension]);
    }

    [[nodiscard]] Cost timeWarpPenalty(Duration timeWarp) const
    {
        return truncate(static_cast<double>(timeWarp) * twPenalty_);
    }

    [[nodiscard]] Cost excessDistancePenalty(Distance excess) const
    {
        return truncate(static_cast<double>(std::max(excess, Distance(0)))
                        * distPenalty_);
    }

    [[nodiscard]] Cost excessStopsPenalty(std::size_t excess) const
    {
        return truncate(static_cast<double>(excess) * stopsPenalty_);
    }

    // The route part of a penalised cost, clamped to the representable
    // range of route costs.
    [[nodiscard]] static Cost routeCost(Cost cost)
    {
        return std::clamp(cost, Cost(-MAX_ROUTE_COST), Cost(MAX_ROUTE_COST));
    }

    // Zero for an empty route. Throws std::invalid_argument when the number
    // of load penalties differs from the route's number of load dimensions.
    [[nodiscard]] Cost penalisedCost(Route const &route) const;

    // Uncollected prizes plus the penalised cost of every route.
    [[nodiscard]] Cost penalisedCost(Solution const &solution) const;

    // A search route as of its last update; zero when it is empty. Defined
    // with the search route's costing (search/cost_delta.h).
    [[nodiscard]] Cost penalisedCost(search::Route const &route) const;

    // The prizes of the clients and shipments that are in no route plus the
    // penalised cost of every route of the search solution.
    [[nodiscard]] Cost penalisedCost(search::Solution const &solution) const;

    // Adds to delta the change of penalised cost if the proposal's route were
    // replaced by the proposal, priced as a used vehicle. Unless exact, stops
    // as soon as delta is no longer negative: the value left is then a lower
    // bound that is already >= 0. Defined in search/cost_delta.h.
    template <bool exact = false, typename... Segments>
    void costDelta(Cost &delta,
                   search::Proposal<Segments...> const &proposal) const;

    // The same for two proposals on two different routes, costed together.
    template <bool exact = false, typename... First, typename... Second>
    void costDelta(Cost &delta,
                   search::Proposal<First...> const &first,
                   search::Proposal<Second...> const &second) const;

    [[nodiscard]] std::vector<double> const &loadPenalties() const
    {
        return loadPenalties_;
    }

    [[nodiscard]] double twPenalty() const { return twPenalty_; }
    [[nodiscard]] double distPenalty() const { return distPenalty_; }
    [[nodiscard]] double stopsPenalty() const { return stopsPenalty_; }
};
}  // namespace trova

#endif  // TROVA_COST_EVALUATOR_H
