#include "swap_tails.h"

#include "cost_delta.h"
#include "proposal.h"

#include <functional>

namespace trova::search
{
namespace
{
using Node = Route::Node;

// Whether a cut directly after node keeps the tail on the route's last trip
// and every shipment whole.
[[nodiscard]] bool canCutAfter(Node const *node, Route const &route)
{
    auto const idx = node->idx();
    return idx + 1 < route.size()  // not the end depot
           && node->trip() + 1 == route.numTrips()
           && route.cumPickups(idx) == route.cumDeliveries(idx);
}
}  // namespace

bool SwapTails::supports(ProblemData const &data)
{
    return data.numVehicles() >= 2 && data.numClients() >= 1;
}

std::pair<Cost, bool> SwapTails::evaluate(Node *U,
                                          Node *V,
                                          CostEvaluator const &costEvaluator)
{
    ++numEvaluated_;

    auto const *rU = U->route();
    auto const *rV = V->route();
    if (!rU || !rV || rU == rV)
        return REFUSED_MOVE;

    // A pair of used routes is costed from the one earlier in the
    // solution's (contiguous) route array only.
    if (!rV->empty() && std::less<>{}(rV, rU))
        return REFUSED_MOVE;

    if (!canCutAfter(U, *rU) || !canCutAfter(V, *rV))
        return REFUSED_MOVE;

    auto const i = U->idx();
    auto const j = V->idx();
    auto const endU = rU->size() - 1;
    auto const endV = rV->size() - 1;
    bool const tailU = i + 1 < endU;
    bool const tailV = j + 1 < endV;

    Cost delta(0);
    if (tailU && tailV)
    {
        Proposal intoU(rU->before(i),
                       rV->between(j + 1, endV - 1),
                       rU->between(endU, endU));
        Proposal intoV(rV->before(j),
                       rU->between(i + 1, endU - 1),
                       rV->between(endV, endV));
        costEvaluator.costDelta(delta, intoU, intoV);
    }
    else if (tailV && j == 0)
    {
        // All of V's route moves behind U: its whole cost is saved.
        delta = -costEvaluator.penalisedCost(*rV);
        Proposal intoU(
            rU->before(i), rV->between(1, endV - 1), rU->between(endU, endU));
        costEvaluator.costDelta(delta, intoU);
    }
    else if (tailV)
    {
        Proposal intoU(rU->before(i),
                       rV->between(j + 1, endV - 1),
                       rU->between(endU, endU));
        Proposal cutV(rV->before(j), rV->between(endV, endV));
        costEvaluator.costDelta(delta, intoU, cutV);
    }
    else if (tailU)
    {
        Proposal cutU(rU->before(i), rU->between(endU, endU));
        Proposal intoV(rV->before(j),
                       rU->between(i + 1, endU - 1),
                       rV->between(endV, endV));
        costEvaluator.costDelta(delta, cutU, intoV);
    }
    else
        return REFUSED_MOVE;  // nothing to exchange

    return moveResult(delta);
}

void SwapTails::apply(Node *U, Node *V) const
{
    ++numApplied_;

    auto *rU = U->route();
    auto *rV = V->route();
    auto *X = (*rU)[U->idx() + 1];
    auto *Y = (*rV)[V->idx() + 1];

    // V's tail goes in before X, so U's old tail stays intact behind it.
    for (auto at = U->idx() + 1; Y != rV->endDepot(); ++at)
    {
        auto *next = (*rV)[Y->idx() + 1];
        rV->remove(Y->idx());
        rU->insert(at, Y);
        Y = next;
    }

    for (auto at = V->idx() + 1; X != rU->endDepot(); ++at)
    {
        auto *next = (*rU)[X->idx() + 1];
        rU->remove(X->idx());
        rV->insert(at, X);
        X = next;
    }
}

std::string_view SwapTails::name() const
{
    return "SwapTails";
}
}  // namespace trova::search
