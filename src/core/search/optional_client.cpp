/*
 * Prices and carries out the moves that insert, remove or exchange clients. Each evaluate()
 * refuses nodes the move does not fit, then combines the prize change with the cost change of the
 * altered route, without touching that route. apply() repeats none of these checks, so it relies
 * on an evaluate() that accepted the same nodes in the same, unchanged routes. The operators that
 * look through a group's clients find their nodes in the solution given to init(), which must
 * therefore run before they evaluate.
 */
#include "optional_client.h"

#include "solution.h"

#include <algorithm>

namespace trova::search
{
namespace
{
using Node = Route::Node;

[[nodiscard]] bool hasOptionalGroup(ProblemData const &data)
{
    return std::ranges::any_of(data.groups(),
                               [](auto const &group)
                               {
                                   return !group.required;
                               });
}

// A client inside a group does not count here, whatever its own required flag says.
[[nodiscard]] bool hasOptionalLoneClient(ProblemData const &data)
{
    return std::ranges::any_of(data.clients(),
                               [](auto const &client)
                               {
                                   return !client.required && !client.group;
                               });
}

// Replaces the client node at position idx of route by U.
void replaceAt(Route &route, std::size_t idx, Node *U)
{
    // Removing first lets idx serve twice: with idx 3, the node at 4 slides to 3, and inserting U
    // at 3 pushes it back to 4.
    route.remove(idx);
    route.insert(idx, U);
}
}  // namespace

InsertOptionalClient::InsertOptionalClient(ProblemData const &data)
    : LocalSearchOperator<Node *, Node *>(data)
{
}

std::pair<Cost, bool> InsertOptionalClient::evaluate(
    Node *U, Node *V, CostEvaluator const &costEvaluator)
{
    // Refused pairs count as evaluated too.
    ++numEvaluated_;

    auto const *rV = V->route();
    if (!U->isClient() || U->route() || !rV)
        return REFUSED_MOVE;

    auto const j = V->idx();
    // In a route of size 5 the end depot has index 4 and is refused, while V at 3 still allows an
    // insertion just before that depot.
    if (j + 1 >= rV->size())  // V is an end depot: nothing can follow it
        return REFUSED_MOVE;

    auto const &client = data_.clients()[U->activity().index];
    // A client outside any group passes without a look at its required flag, so an unrouted
    // required client can be inserted as well.
    if (client.group)
    {
        // A required group has its client from the repair; an optional one
        // may get a client only while it has none.
        auto const &group = data_.group(*client.group);
        if (group.required)
            return REFUSED_MOVE;

        // U is itself a member, but it is known to be unrouted here and cannot block its own
        // insertion.
        for (auto const member : group)
            if (solution_->clientNode(member)->route())
                return REFUSED_MOVE;
    }

    // The gained prize lowers the delta: a prize of 10 against 7 of extra route cost ends at -3.
    // With V at 2, the proposal is positions 0 to 2, then U, then position 3 onwards.
    Cost delta = -client.prize;
    Proposal proposal(rV->before(j),
                      ClientSegment(data_, U->activity().index),
                      rV->after(j + 1));
    costEvaluator.costDelta(delta, proposal);
    return moveResult(delta);
}

void InsertOptionalClient::apply(Node *U, Node *V) const
{
    ++numApplied_;
    V->route()->insert(V->idx() + 1, U);
}

void InsertOptionalClient::init(Solution &solution)
{
    // The base class init() is not called, so the counters are reset here.
    numEvaluated_ = 0;
    numApplied_ = 0;
    solution_ = &solution;
}

std::string_view InsertOptionalClient::name() const
{
    return "InsertOptionalClient";
}

bool InsertOptionalClient::supports(ProblemData const &data)
{
    return hasOptionalGroup(data) || hasOptionalLoneClient(data);
}

RemoveOptionalClient::RemoveOptionalClient(ProblemData const &data)
    : LocalSearchOperator<Node *>(data)
{
}

std::pair<Cost, bool> RemoveOptionalClient::evaluate(
    Node *U, CostEvaluator const &costEvaluator)
{
    ++numEvaluated_;

    if (!U->isClient() || !U->route())
        return REFUSED_MOVE;

    auto const &client = data_.clients()[U->activity().index];
    // A client whose own flag is optional is still refused when its group is required, as the
    // group would lose its routed client.
    if (client.required
        || (client.group && data_.group(*client.group).required))
        return REFUSED_MOVE;

    return moveResult(clientRemovalDelta(data_, U, costEvaluator));
}

void RemoveOptionalClient::apply(Node *U) const
{
    ++numApplied_;
    U->route()->remove(U->idx());
}

std::string_view RemoveOptionalClient::name() const
{
    return "RemoveOptionalClient";
}

bool RemoveOptionalClient::supports(ProblemData const &data)
{
    // The same instances qualify for both moves, since the clients that may be left out are those
    // of optional groups and the optional ones without a group.
    return InsertOptionalClient::supports(data);
}

ReplaceOptionalClient::ReplaceOptionalClient(ProblemData const &data)
    : LocalSearchOperator<Node *, Node *>(data)
{
}

std::pair<Cost, bool> ReplaceOptionalClient::evaluate(
    Node *U, Node *V, CostEvaluator const &costEvaluator)
{
    ++numEvaluated_;

    auto const *rV = V->route();
    // Requiring V to be a client also rules out the start depot, so j - 1 below cannot drop under
    // 0.
    if (U->route() || !rV || !U->isClient() || !V->isClient())
        return REFUSED_MOVE;

    auto const &clientU = data_.clients()[U->activity().index];
    auto const &clientV = data_.clients()[V->activity().index];
    // Only V has to be optional: a required U may push it out.
    if (clientV.required || clientU.group || clientV.group)
        return REFUSED_MOVE;

    auto const j = V->idx();
    // V's prize is lost and U's is gained: with 8 for V and 10 for U the delta starts at -2. For V
    // at 3 the route is joined from positions 0 to 2, U, and 4 onwards, so V drops out.
    Cost delta = clientV.prize - clientU.prize;
    Proposal proposal(rV->before(j - 1),
                      ClientSegment(data_, U->activity().index),
                      rV->after(j + 1));
    costEvaluator.costDelta(delta, proposal);
    return moveResult(delta);
}

void ReplaceOptionalClient::apply(Node *U, Node *V) const
{
    ++numApplied_;
    replaceAt(*V->route(), V->idx(), U);
}

std::string_view ReplaceOptionalClient::name() const
{
    return "ReplaceOptionalClient";
}

bool ReplaceOptionalClient::supports(ProblemData const &data)
{
    return hasOptionalLoneClient(data);
}

ReplaceGroup::ReplaceGroup(ProblemData const &data)
    : LocalSearchOperator<Node *>(data)
{
}

std::pair<Cost, bool> ReplaceGroup::evaluate(Node *U,
                                             CostEvaluator const &costEvaluator)
{
    ++numEvaluated_;

    if (!U->isClient() || U->route())
        return REFUSED_MOVE;

    auto const &client = data_.clients()[U->activity().index];
    if (!client.group)
        return REFUSED_MOVE;

    // The group's routed client, the first in group order should the rule
    // of one routed client ever be broken.
    replaced_ = nullptr;
    // U belongs to this group too, but it is unrouted and so is never picked as the client to
    // replace.
    for (auto const member : data_.group(*client.group))
    {
        auto *node = solution_->clientNode(member);
        if (node->route())
        {
            replaced_ = node;
            break;
        }
    }

    if (!replaced_)  // inserting is InsertOptionalClient's move
        return REFUSED_MOVE;

    // The position comes from the group's routed client, which is why this move needs no second
    // node.
    auto const &route = *replaced_->route();
    auto const k = replaced_->idx();
    auto const &clientW = data_.clients()[replaced_->activity().index];

    Cost delta = clientW.prize - client.prize;
    Proposal proposal(route.before(k - 1),
                      ClientSegment(data_, U->activity().index),
                      route.after(k + 1));
    costEvaluator.costDelta(delta, proposal);
    return moveResult(delta);
}

// Uses the node found by the latest evaluate(). Evaluating another U in between overwrites
// replaced_, possibly with null, so apply() must directly follow the accepted evaluation of this
// same U.
void ReplaceGroup::apply(Node *U) const
{
    ++numApplied_;
    replaceAt(*replaced_->route(), replaced_->idx(), U);
}

void ReplaceGroup::init(Solution &solution)
{
    numEvaluated_ = 0;
    numApplied_ = 0;
    solution_ = &solution;
    // Drops the pointer to a node of the solution used before.
    replaced_ = nullptr;
}

std::string_view ReplaceGroup::name() const
{
    return "ReplaceGroup";
}

bool ReplaceGroup::supports(ProblemData const &data)
{
    // Required groups qualify as well, because the exchange leaves the group with a routed client.
    return std::ranges::any_of(data.groups(),
                               [](auto const &group)
                               {
                                   return group.mutuallyExclusive;
                               });
}
}  // namespace trova::search
