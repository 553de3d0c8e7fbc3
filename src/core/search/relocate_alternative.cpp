/*
 * Swaps a routed client for another member of its group at a different place. Within one route,
 * evaluate() costs removal and insertion as one change; across routes it adds a cached removal
 * cost to the insertion cost. Both paths hand an insertion callback to scanAlternatives(), which
 * stores the first improving member for apply() to insert. So init() must come first, as it sets
 * the solution the scan reads, and apply() may only follow an evaluate() of the same pair that
 * reported an improvement.
 */
#include "relocate_alternative.h"

#include "cost_delta.h"
#include "optional_client.h"
#include "proposal.h"
#include "solution.h"

#include <algorithm>

namespace trova::search
{
namespace
{
using Node = Route::Node;
}  // namespace

RelocateAlternative::RelocateAlternative(ProblemData const &data)
    : LocalSearchOperator<Node *, Node *>(data),
      removalCached_(data.numClients()),
      removalCosts_(data.numClients(), Cost(0))
{
}

Cost RelocateAlternative::removalCost(Node const *U,
                                      CostEvaluator const &costEvaluator)
{
    auto const client = U->activity().index;
    if (!removalCached_[client])
    {
        // The entry holds for U's current route and the evaluator in use; a different evaluator
        // needs init() first.
        removalCosts_[client]
            = clientRemovalDelta<true>(data_, U, costEvaluator);
        removalCached_[client] = true;
    }

    return removalCosts_[client];
}

template <typename Insert>
void RelocateAlternative::scanAlternatives(Node const *U,
                                           Cost start,
                                           Insert &&insert)
{
    auto const &clients = data_.clients();
    auto const own = U->activity().index;

    for (auto const member : data_.group(*clients[own].group))
    {
        // A routed member would break the group rule; the search never
        // leaves one while U is routed, but inserting it twice would
        // corrupt its route.
        auto *node = solution_->clientNode(member);
        if (member == own || node->route())
            continue;

        // Serving the member earns its prize, which lowers the cost. With start 40, prize 50 and
        // an insertion change of 6 the delta is -4, and the scan stops at this member.
        Cost delta = start - clients[member].prize;
        insert(ClientSegment(data_, member), delta);
        if (delta < Cost(0))
        {
            bestCost_ = delta;
            bestNode_ = node;
            return;
        }
    }
}

void RelocateAlternative::evalSameRoute(Node const *U,
                                        Node const *V,
                                        CostEvaluator const &costEvaluator)
{
    // Leaves bestCost_ at 0 and bestNode_ null, which evaluate() reports as not improving.
    if (U->trip() != V->trip())
        return;

    auto const &route = *U->route();
    auto const i = U->idx();
    auto const j = V->idx();
    // U's prize is lost when it leaves, so it is the starting cost; the change to the route itself
    // is added by addMoveWithinRoute().
    auto const prize = data_.clients()[U->activity().index].prize;

    scanAlternatives(U,
                     prize,
                     [&](ClientSegment const &alternative, Cost &delta)
                     {
                         addMoveWithinRoute(
                             costEvaluator, delta, route, i, 1, j, alternative);
                     });
}

void RelocateAlternative::evalDifferentRoutes(
    Node const *U, Node const *V, CostEvaluator const &costEvaluator)
{
    auto const &route = *V->route();
    auto const j = V->idx();

    scanAlternatives(U,
                     removalCost(U, costEvaluator),
                     [&](ClientSegment const &alternative, Cost &delta)
                     {
                         Proposal proposal(
                             route.before(j), alternative, route.after(j + 1));
                         costEvaluator.costDelta(delta, proposal);
                     });
}

std::pair<Cost, bool> RelocateAlternative::evaluate(
    Node *U, Node *V, CostEvaluator const &costEvaluator)
{
    ++numEvaluated_;

    auto const *rU = U->route();
    auto const *rV = V->route();
    if (!U->isClient() || !rU || U == V || !rV)
        return REFUSED_MOVE;

    // U directly after V would just trade places with the alternative,
    // which is ReplaceGroup's move.
    if (rU == rV && U->idx() == V->idx() + 1)
        return REFUSED_MOVE;

    if (V->idx() + 1 >= rV->size())  // V is an end depot
        return REFUSED_MOVE;

    if (!data_.clients()[U->activity().index].group)
        return REFUSED_MOVE;

    bestCost_ = Cost(0);
    bestNode_ = nullptr;

    if (rU == rV)
        evalSameRoute(U, V, costEvaluator);
    else
        evalDifferentRoutes(U, V, costEvaluator);

    return {bestCost_, bestCost_ < Cost(0)};
}

void RelocateAlternative::apply(Node *U, Node *V) const
{
    ++numApplied_;
    U->route()->remove(U->idx());
    // V's index is read after U is gone: with U at 2 and V at 5 in one route, V is then at 4 and
    // the alternative goes in at 5.
    V->route()->insert(V->idx() + 1, bestNode_);
}

void RelocateAlternative::init(Solution &solution)
{
    numEvaluated_ = 0;
    numApplied_ = 0;
    solution_ = &solution;
    removalCached_.reset();
}

std::string_view RelocateAlternative::name() const
{
    return "RelocateAlternative";
}

void RelocateAlternative::update(Route const *route)
{
    // A client that was taken out is not reached here and keeps its old entry; that entry is
    // cleared when the route that later takes it in is passed to update().
    for (auto const *node : *route)
        if (node->isClient())
            removalCached_[node->activity().index] = false;
}

bool RelocateAlternative::supports(ProblemData const &data)
{
    return ReplaceGroup::supports(data);
}
}  // namespace trova::search
