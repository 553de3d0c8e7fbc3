#ifndef TROVA_REVERSE_SEGMENT_H
#define TROVA_REVERSE_SEGMENT_H

#include "cost_evaluator.h"
#include "local_search_operator.h"
#include "measure.h"
#include "problem_data.h"
#include "route.h"

#include <string_view>
#include <utility>

namespace trova::search
{
// Reverses the stops between U and V within one trip of a route, so that U
// and V become adjacent: of the first and last stops of the reversed part,
// one follows the earlier of U and V, the other precedes what followed the
// later. Offered only where reversing a stretch of stops changes nothing
// but the two edges at its ends: symmetric distances, no shipments, loads
// that only rise or only fall along a trip, and durations that cost
// nothing. The delta is then read in constant time, whatever the length.
class ReverseSegment : public LocalSearchOperator<Route::Node *, Route::Node *>
{
  public:
    explicit ReverseSegment(ProblemData const &data)
        : LocalSearchOperator<Route::Node *, Route::Node *>(data)
    {
    }

    [[nodiscard]] static bool supports(ProblemData const &data);

    [[nodiscard]] std::pair<Cost, bool> evaluate(
        Route::Node *U,
        Route::Node *V,
        CostEvaluator const &costEvaluator) override;

    void apply(Route::Node *U, Route::Node *V) const override;

    [[nodiscard]] std::string_view name() const override;
};
}  // namespace trova::search

#endif  // TROVA_REVERSE_SEGMENT_H
