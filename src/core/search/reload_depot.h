#ifndef TROVA_RELOAD_DEPOT_H
#define TROVA_RELOAD_DEPOT_H

#include "cost_evaluator.h"
#include "dynamic_bitset.h"
#include "local_search_operator.h"
#include "measure.h"
#include "problem_data.h"
#include "route.h"

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

namespace trova::search
{
// Moves client U directly after V and starts a new trip next to it with one
// of the reload depots of V's vehicle type: the depot goes between V and U
// (placement 0) or directly after U (placement 1). Every depot and
// placement is costed; the best one is remembered for apply().
class RelocateWithDepot
    : public LocalSearchOperator<Route::Node *, Route::Node *>
{
    Cost bestCost_ = Cost(0);
    std::int32_t bestPlacement_ = 0;
    std::uint64_t bestDepot_ = 0;

    DynamicBitset removalCached_;     // per client
    std::vector<Cost> removalCosts_;  // per client

    // Per vehicle type, its reload depots without repeats, in the order of
    // their first appearance: a repeat could never be strictly better, and
    // a long list of repeats would slow every evaluation.
    std::vector<std::vector<std::size_t>> reloadDepots_;

    [[nodiscard]] Cost removalCost(Route::Node *U,
                                   CostEvaluator const &costEvaluator);

    // Keeps the candidate when it is strictly better than the best so far.
    void offer(Cost delta, std::int32_t placement, std::size_t depot);

    void evalSameRoute(Route::Node *U,
                       Route::Node *V,
                       CostEvaluator const &costEvaluator);

    void evalDifferentRoutes(Route::Node *U,
                             Route::Node *V,
                             CostEvaluator const &costEvaluator);

  public:
    explicit RelocateWithDepot(ProblemData const &data);

    // Some vehicle type has reload depots and may reload at least once.
    [[nodiscard]] static bool supports(ProblemData const &data);

    // Refused moves report (0, false); a move with no candidate to cost
    // reports the largest Cost value.
    [[nodiscard]] std::pair<Cost, bool> evaluate(
        Route::Node *U,
        Route::Node *V,
        CostEvaluator const &costEvaluator) override;

    void apply(Route::Node *U, Route::Node *V) const override;

    void init(Solution &solution) override;

    [[nodiscard]] std::string_view name() const override;

    void update(Route const *route) override;
};

// Removes the reload depot directly before or directly after U, merging two
// trips. A removal that leaves the cost unchanged counts as improving: fewer
// trips for the same cost.
class RemoveAdjacentDepot : public LocalSearchOperator<Route::Node *>
{
    std::int32_t bestPlacement_ = 0;  // 0: the depot before U, 1: after

  public:
    explicit RemoveAdjacentDepot(ProblemData const &data)
        : LocalSearchOperator<Route::Node *>(data)
    {
    }

    // As RelocateWithDepot::supports.
    [[nodiscard]] static bool supports(ProblemData const &data);

    // The largest Cost value when no reload depot is next to U.
    [[nodiscard]] std::pair<Cost, bool> evaluate(
        Route::Node *U, CostEvaluator const &costEvaluator) override;

    void apply(Route::Node *U) const override;

    [[nodiscard]] std::string_view name() const override;
};
}  // namespace trova::search

#endif  // TROVA_RELOAD_DEPOT_H
