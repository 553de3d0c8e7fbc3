#ifndef TROVA_COST_EVALUATOR_H
#define TROVA_COST_EVALUATOR_H

#include "measure.h"
#include "route.h"
#include "solution.h"

#include <algorithm>
#include <cmath>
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

// Prices routes and solutions with a penalised cost: the real costs plus
// excess load, time warp and excess distance at the given weights, so that
// infeasible solutions can be compared with feasible ones.
class CostEvaluator
{
    std::vector<double> loadPenalties_;
    double twPenalty_;
    double distPenalty_;

    // Truncates toward zero. Products beyond the 64-bit range saturate and
    // a NaN product counts as zero, instead of being undefined behaviour.
    static Cost truncate(double value)
    {
        constexpr double limit = 9223372036854775808.0;  // 2^63
        if (value >= limit)
            return Cost(INT64_MAX);
        if (value < -limit)
            return Cost(INT64_MIN);
        if (std::isnan(value))
            return Cost(0);
        return Cost(static_cast<std::int64_t>(value));
    }

    // Throws std::invalid_argument unless there is one load penalty per
    // load dimension of the route.
    void checkDimensions(std::size_t numDimensions) const;

public:
    // Throws std::invalid_argument when a weight is negative.
    CostEvaluator(std::vector<double> loadPenalties,
                  double twPenalty,
                  double distPenalty);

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
};
}  // namespace trova

#endif  // TROVA_COST_EVALUATOR_H
