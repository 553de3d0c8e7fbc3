#ifndef TROVA_OPTIONAL_CLIENT_H
#define TROVA_OPTIONAL_CLIENT_H

#include "cost_delta.h"
#include "cost_evaluator.h"
#include "local_search_operator.h"
#include "measure.h"
#include "problem_data.h"
#include "proposal.h"
#include "route.h"

#include <string_view>
#include <utility>

namespace trova::search
{
class Solution;

// The delta of taking the routed client U out of its route, the lost prize
// included. A route left without clients and pickups costs nothing, so then
// its whole cost is saved, fixed cost included. With exact, the costing does
// not stop early.
template <bool exact = false>
[[nodiscard]] Cost clientRemovalDelta(ProblemData const &data,
                                      Route::Node const *U,
                                      CostEvaluator const &costEvaluator)
{
    return addClientRemoval<exact>(
        costEvaluator, data.clients()[U->activity().index].prize, U);
}

// The moves that change which clients are visited. None of them leaves a
// required client unrouted, leaves a required group without its routed
// client, or routes a second client of a group.

// Inserts the unrouted client U directly after V. A client of a group is
// inserted only when the group is optional and none of its clients is
// routed.
class InsertOptionalClient
    : public LocalSearchOperator<Route::Node *, Route::Node *>
{
    Solution const *solution_ = nullptr;  // set by init()

  public:
    explicit InsertOptionalClient(ProblemData const &data);

    [[nodiscard]] std::pair<Cost, bool> evaluate(
        Route::Node *U,
        Route::Node *V,
        CostEvaluator const &costEvaluator) override;

    void apply(Route::Node *U, Route::Node *V) const override;

    void init(Solution &solution) override;

    [[nodiscard]] std::string_view name() const override;

    // Some group is optional, or some client is optional and in no group.
    [[nodiscard]] static bool supports(ProblemData const &data);
};

// Takes the routed client U out of its route, unless U or its group is
// required.
class RemoveOptionalClient : public LocalSearchOperator<Route::Node *>
{
  public:
    explicit RemoveOptionalClient(ProblemData const &data);

    [[nodiscard]] std::pair<Cost, bool> evaluate(
        Route::Node *U, CostEvaluator const &costEvaluator) override;

    void apply(Route::Node *U) const override;

    [[nodiscard]] std::string_view name() const override;

    [[nodiscard]] static bool supports(ProblemData const &data);
};

// Puts the unrouted client U in the place of the optional routed client V.
// Clients of groups are left to ReplaceGroup and RelocateAlternative.
class ReplaceOptionalClient
    : public LocalSearchOperator<Route::Node *, Route::Node *>
{
  public:
    explicit ReplaceOptionalClient(ProblemData const &data);

    [[nodiscard]] std::pair<Cost, bool> evaluate(
        Route::Node *U,
        Route::Node *V,
        CostEvaluator const &costEvaluator) override;

    void apply(Route::Node *U, Route::Node *V) const override;

    [[nodiscard]] std::string_view name() const override;

    // Some client is optional and in no group.
    [[nodiscard]] static bool supports(ProblemData const &data);
};

// Puts the unrouted client U in the place of the routed client of U's
// group, so the group keeps exactly one routed client.
class ReplaceGroup : public LocalSearchOperator<Route::Node *>
{
    Solution *solution_ = nullptr;     // set by init()
    Route::Node *replaced_ = nullptr;  // found by evaluate(), used by apply()

  public:
    explicit ReplaceGroup(ProblemData const &data);

    [[nodiscard]] std::pair<Cost, bool> evaluate(
        Route::Node *U, CostEvaluator const &costEvaluator) override;

    void apply(Route::Node *U) const override;

    void init(Solution &solution) override;

    [[nodiscard]] std::string_view name() const override;

    // Some group is mutually exclusive.
    [[nodiscard]] static bool supports(ProblemData const &data);
};
}  // namespace trova::search

#endif  // TROVA_OPTIONAL_CLIENT_H
