#ifndef TROVA_SWAP_TAILS_H
#define TROVA_SWAP_TAILS_H

#include "cost_evaluator.h"
#include "local_search_operator.h"
#include "measure.h"
#include "problem_data.h"
#include "route.h"

#include <string_view>
#include <utility>

namespace trova::search
{
// Exchanges the ends of two routes: what follows U in U's route moves
// behind V in V's route, and what follows V moves behind U. Only last trips
// are cut, and only where no shipment is open, so the tails hold no reload
// depot and no half shipment.
class SwapTails : public LocalSearchOperator<Route::Node *, Route::Node *>
{
  public:
    explicit SwapTails(ProblemData const &data)
        : LocalSearchOperator<Route::Node *, Route::Node *>(data)
    {
    }

    // At least two vehicles and at least one client.
    [[nodiscard]] static bool supports(ProblemData const &data);

    [[nodiscard]] std::pair<Cost, bool> evaluate(
        Route::Node *U,
        Route::Node *V,
        CostEvaluator const &costEvaluator) override;

    void apply(Route::Node *U, Route::Node *V) const override;

    [[nodiscard]] std::string_view name() const override;
};
}  // namespace trova::search

#endif  // TROVA_SWAP_TAILS_H
