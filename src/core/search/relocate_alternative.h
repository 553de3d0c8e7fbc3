#ifndef TROVA_RELOCATE_ALTERNATIVE_H
#define TROVA_RELOCATE_ALTERNATIVE_H

#include "cost_evaluator.h"
#include "dynamic_bitset.h"
#include "local_search_operator.h"
#include "measure.h"
#include "problem_data.h"
#include "route.h"

#include <string_view>
#include <utility>
#include <vector>

namespace trova::search
{
class Solution;

// Takes the routed client U out of its route and inserts another client of
// U's group directly after V instead, in the same route or another. Of the
// alternatives, the first in group order that improves is taken. The cost
// of taking U out does not depend on V, so it is cached per client until
// U's route changes.
class RelocateAlternative
    : public LocalSearchOperator<Route::Node *, Route::Node *>
{
    Cost bestCost_ = Cost(0);  // delta of the latest evaluate()'s choice
    Route::Node *bestNode_ = nullptr;  // the alternative to insert
    Solution *solution_ = nullptr;     // set by init()
    DynamicBitset removalCached_;      // per client
    std::vector<Cost> removalCosts_;   // per client, prize included

    [[nodiscard]] Cost removalCost(Route::Node const *U,
                                   CostEvaluator const &costEvaluator);

    // Takes the first alternative of U's group, in group order, whose delta
    // is negative. The delta starts from start less the alternative's prize;
    // insert(segment, delta) adds the change of inserting the segment.
    template <typename Insert>
    void scanAlternatives(Route::Node const *U, Cost start, Insert &&insert);

    void evalSameRoute(Route::Node const *U,
                       Route::Node const *V,
                       CostEvaluator const &costEvaluator);

    void evalDifferentRoutes(Route::Node const *U,
                             Route::Node const *V,
                             CostEvaluator const &costEvaluator);

  public:
    explicit RelocateAlternative(ProblemData const &data);

    [[nodiscard]] std::pair<Cost, bool> evaluate(
        Route::Node *U,
        Route::Node *V,
        CostEvaluator const &costEvaluator) override;

    void apply(Route::Node *U, Route::Node *V) const override;

    void init(Solution &solution) override;

    [[nodiscard]] std::string_view name() const override;

    void update(Route const *route) override;

    // Some group is mutually exclusive.
    [[nodiscard]] static bool supports(ProblemData const &data);
};
}  // namespace trova::search

#endif  // TROVA_RELOCATE_ALTERNATIVE_H
