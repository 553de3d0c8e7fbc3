#include "exchange.h"

#include "cost_delta.h"
#include "node_slot.h"
#include "proposal.h"

#include <tuple>

namespace trova::search
{
namespace
{
using Node = Route::Node;
}  // namespace

template <std::size_t N> Relocate<N>::Relocate(ProblemData const &data)
    : LocalSearchOperator<Node *, Node *>(data),
      removalCached_(data.numClients() + data.numShipments()),
      removalCosts_(data.numClients() + data.numShipments(), Cost(0))
{
}

template <std::size_t N>
Cost Relocate<N>::removalCost(Node *U, CostEvaluator const &costEvaluator)
{
    auto const slot = nodeSlot(*U, data_.numClients());
    if (removalCached_[slot])
        return removalCosts_[slot];

    auto const &route = *U->route();
    auto const idx = U->idx();

    Cost delta(0);
    if (route.numClients() + 2 * route.numPickups() == N)
        // The route would be left without clients or shipments: its whole
        // cost is saved, fixed cost included.
        delta = -costEvaluator.penalisedCost(route);
    else
    {
        Proposal proposal(route.before(idx - 1), route.after(idx + N));
        costEvaluator.costDelta<true>(delta, proposal);
    }

    removalCosts_[slot] = delta;
    removalCached_[slot] = true;
    return delta;
}

template <std::size_t N>
std::pair<Cost, bool> Relocate<N>::evaluate(Node *U,
                                            Node *V,
                                            CostEvaluator const &costEvaluator)
{
    ++numEvaluated_;

    auto const *rV = V->route();
    if (!rV || !isMovableSegment(U, N))
        return REFUSED_MOVE;

    auto const &rU = *U->route();
    auto const i = U->idx();
    auto const j = V->idx();

    if (j + 1 >= rV->size())  // V is an end depot: nothing can follow it
        return REFUSED_MOVE;

    if (&rU != rV)
    {
        Cost delta = removalCost(U, costEvaluator);
        Proposal proposal(
            rV->before(j), rU.between(i, i + N - 1), rV->after(j + 1));
        costEvaluator.costDelta(delta, proposal);
        return moveResult(delta);
    }

    // Within one route: V must be on U's trip, outside U's segment, and not
    // U's predecessor (which would leave the route as it is).
    if (V->trip() != U->trip() || (j >= i && j <= i + N - 1) || j + 1 == i)
        return REFUSED_MOVE;

    Cost delta(0);
    addMoveWithinRoute(
        costEvaluator, delta, rU, i, N, j, rU.between(i, i + N - 1));
    return moveResult(delta);
}

template <std::size_t N> void Relocate<N>::apply(Node *U, Node *V) const
{
    ++numApplied_;

    if constexpr (N == 2)
    {
        // The successor first, so that both end up after V as V, U, X.
        auto *X = (*U->route())[U->idx() + 1];
        X->route()->remove(X->idx());
        V->route()->insert(V->idx() + 1, X);
    }

    U->route()->remove(U->idx());
    V->route()->insert(V->idx() + 1, U);
}

template <std::size_t N>
void Relocate<N>::init([[maybe_unused]] Solution &solution)
{
    numEvaluated_ = 0;
    numApplied_ = 0;
    removalCached_.reset();
}

template <std::size_t N> std::string_view Relocate<N>::name() const
{
    if constexpr (N == 1)
        return "Relocate1";
    else
        return "Relocate2";
}

template <std::size_t N> void Relocate<N>::update(Route const *route)
{
    auto const numClients = data_.numClients();
    for (auto const *node : *route)
        if (node->isClient() || node->isPickup())
            removalCached_[nodeSlot(*node, numClients)] = false;
}

template <std::size_t N, std::size_t M>
std::pair<Cost, bool> Swap<N, M>::evaluate(Node *U,
                                           Node *V,
                                           CostEvaluator const &costEvaluator)
{
    ++numEvaluated_;

    if (!isMovableSegment(U, N) || !isMovableSegment(V, M))
        return REFUSED_MOVE;

    // Equal lengths: each unordered pair is costed from one side only.
    if constexpr (N == M)
        if (U->activity().index >= V->activity().index)
            return REFUSED_MOVE;

    auto const &rU = *U->route();
    auto const &rV = *V->route();
    auto const i = U->idx();
    auto const j = V->idx();

    Cost delta(0);
    if (&rU != &rV)
    {
        Proposal first(
            rU.before(i - 1), rV.between(j, j + M - 1), rU.after(i + N));
        Proposal second(
            rV.before(j - 1), rU.between(i, i + N - 1), rV.after(j + M));
        costEvaluator.costDelta(delta, first, second);
        return moveResult(delta);
    }

    // Within one route the segments must be on one trip with at least one
    // node between them; adjacent ones are covered by relocation.
    if (U->trip() != V->trip() || !(i + N < j || j + M < i))
        return REFUSED_MOVE;

    // [a, aEnd] is the segment that comes first, [b, bEnd] the other.
    auto const [a, aEnd, b, bEnd]
        = i < j ? std::tuple(i, i + N - 1, j, j + M - 1)
                : std::tuple(j, j + M - 1, i, i + N - 1);

    Proposal proposal(rU.before(a - 1),
                      rU.between(b, bEnd),
                      rU.between(aEnd + 1, b - 1),
                      rU.between(a, aEnd),
                      rU.after(bEnd + 1));
    costEvaluator.costDelta(delta, proposal);
    return moveResult(delta);
}

template <std::size_t N, std::size_t M>
void Swap<N, M>::apply(Node *U, Node *V) const
{
    ++numApplied_;

    if constexpr (N == 2 && M == 1)
    {
        auto *X = (*U->route())[U->idx() + 1];
        X->route()->remove(X->idx());
        V->route()->insert(V->idx() + 1, X);
    }

    Route::swap(U, V);

    if constexpr (N == 2 && M == 2)
        Route::swap((*U->route())[U->idx() + 1], (*V->route())[V->idx() + 1]);
}

template <std::size_t N, std::size_t M>
std::string_view Swap<N, M>::name() const
{
    if constexpr (N == 1)
        return "Swap11";
    else if constexpr (M == 1)
        return "Swap21";
    else
        return "Swap22";
}

template class Relocate<1>;
template class Relocate<2>;
template class Swap<1, 1>;
template class Swap<2, 1>;
template class Swap<2, 2>;
}  // namespace trova::search
