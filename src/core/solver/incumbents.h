#ifndef TROVA_SOLVER_INCUMBENTS_H
#define TROVA_SOLVER_INCUMBENTS_H

#include "cost_evaluator.h"
#include "measure.h"
#include "solution.h"

#include <optional>

namespace trova::search
{
// The best feasible and the best overall solution. Both are compared at the
// initial weights, which a feasible solution's cost does not depend on, so
// that what is returned does not depend on how the weights drifted.
class Incumbents
{
    CostEvaluator const &costEvaluator_;
    std::optional<trova::Solution> feasible_;
    Cost feasibleCost_ = Cost(0);
    std::optional<trova::Solution> overall_;
    Cost overallCost_ = Cost(0);
    bool overallComplete_ = false;

    // A run stopped during its repair may leave required stops out, which
    // costs nothing in a penalised cost: such a candidate never replaces a
    // best that has them all.
    [[nodiscard]] bool beatsOverall(trova::Solution const &candidate,
                                    Cost cost) const;

  public:
    explicit Incumbents(CostEvaluator const &costEvaluator)
        : costEvaluator_(costEvaluator)
    {
    }

    // Returns true when the best solution (feasible first) improved.
    bool offer(trova::Solution const &candidate);

    [[nodiscard]] bool empty() const { return !overall_; }

    [[nodiscard]] trova::Solution const &best() const
    {
        return feasible_ ? *feasible_ : *overall_;
    }

    [[nodiscard]] Cost bestCost() const
    {
        return feasible_ ? feasibleCost_ : overallCost_;
    }

    [[nodiscard]] bool hasFeasible() const { return feasible_.has_value(); }

    // Whether offering a candidate of this cost could change either
    // incumbent: the best overall never costs more than the best feasible.
    [[nodiscard]] bool mayChange(Cost cost) const
    {
        return !feasible_ || cost < feasibleCost_;
    }

    [[nodiscard]] trova::Solution const &overall() const { return *overall_; }
};

}  // namespace trova::search

#endif  // TROVA_SOLVER_INCUMBENTS_H
