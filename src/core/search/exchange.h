#ifndef TROVA_EXCHANGE_H
#define TROVA_EXCHANGE_H

#include "cost_evaluator.h"
#include "dynamic_bitset.h"
#include "local_search_operator.h"
#include "measure.h"
#include "problem_data.h"
#include "route.h"

#include <cstddef>
#include <string_view>
#include <utility>
#include <vector>

namespace trova::search
{
// Whether the `length` nodes starting at node form a block that can be moved
// as a whole: in a route, clear of both ends and of reload depots, and
// holding only clients and complete shipments (no shipment is open where
// the block begins or where it ends). Reads the route's cached counts.
[[nodiscard]] inline bool isMovableSegment(Route::Node const *node,
                                           std::size_t length)
{
    auto const *route = node->route();
    if (!route)
        return false;

    auto const start = node->idx();
    if (start == 0)
        return false;

    auto const end = start + length - 1;
    if (end + 1 >= route->size())
        return false;

    if ((*route)[end]->trip() != node->trip())
        return false;

    if (node->isDelivery())
        return false;

    auto const opened = route->cumPickups(start) - (node->isPickup() ? 1 : 0);
    return opened == route->cumDeliveries(start)
           && route->cumPickups(end) == route->cumDeliveries(end);
}

// Moves the segment of N nodes starting at U so that it directly follows V,
// in V's route (which may be U's). The cost of taking a segment out of its
// route does not depend on V, so it is cached per node until the route
// changes.
template <std::size_t N> class Relocate
    : public LocalSearchOperator<Route::Node *, Route::Node *>
{
    static_assert(N == 1 || N == 2);

    DynamicBitset removalCached_;     // per node slot
    std::vector<Cost> removalCosts_;  // per node slot

    [[nodiscard]] Cost removalCost(Route::Node *U,
                                   CostEvaluator const &costEvaluator);

  public:
    explicit Relocate(ProblemData const &data);

    [[nodiscard]] std::pair<Cost, bool> evaluate(
        Route::Node *U,
        Route::Node *V,
        CostEvaluator const &costEvaluator) override;

    void apply(Route::Node *U, Route::Node *V) const override;

    void init(Solution &solution) override;

    [[nodiscard]] std::string_view name() const override;

    void update(Route const *route) override;
};

// Exchanges the segment of N nodes starting at U with the segment of M
// nodes starting at V, within one route or between two.
template <std::size_t N, std::size_t M> class Swap
    : public LocalSearchOperator<Route::Node *, Route::Node *>
{
    static_assert((N == 1 && M == 1) || (N == 2 && M == 1)
                  || (N == 2 && M == 2));

  public:
    explicit Swap(ProblemData const &data)
        : LocalSearchOperator<Route::Node *, Route::Node *>(data)
    {
    }

    [[nodiscard]] std::pair<Cost, bool> evaluate(
        Route::Node *U,
        Route::Node *V,
        CostEvaluator const &costEvaluator) override;

    void apply(Route::Node *U, Route::Node *V) const override;

    [[nodiscard]] std::string_view name() const override;
};

// Defined, for these instances only, in exchange.cpp.
extern template class Relocate<1>;
extern template class Relocate<2>;
extern template class Swap<1, 1>;
extern template class Swap<2, 1>;
extern template class Swap<2, 2>;
}  // namespace trova::search

#endif  // TROVA_EXCHANGE_H
