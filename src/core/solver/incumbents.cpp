#include "incumbents.h"

#include <utility>

namespace trova::search
{
bool Incumbents::beatsOverall(trova::Solution const &candidate, Cost cost) const
{
    // A complete candidate replaces an incomplete best even at a higher cost; cost decides only
    // when both are alike.
    if (!overall_ || candidate.isComplete() != overallComplete_)
        return !overall_ || candidate.isComplete();
    return cost < overallCost_;
}

// Prices a candidate once and tries it against both bests independently, so one offer can replace
// the two.
bool Incumbents::offer(trova::Solution const &candidate)
{
    auto const cost = costEvaluator_.penalisedCost(candidate);
    bool improved = false;
    if (candidate.isFeasible() && (!feasible_ || cost < feasibleCost_))
    {
        // Copied aside first: a copy that runs out of memory leaves the
        // incumbent whole, to be returned.
        trova::Solution copy = candidate;
        feasible_ = std::move(copy);
        feasibleCost_ = cost;
        improved = true;
    }

    if (beatsOverall(candidate, cost))
    {
        trova::Solution copy = candidate;
        overall_ = std::move(copy);
        overallCost_ = cost;
        overallComplete_ = overall_->isComplete();
        // Once a feasible solution is held, best() ignores the overall one, so its gains no longer
        // count.
        improved = improved || !feasible_;
    }

    return improved;
}
}  // namespace trova::search
