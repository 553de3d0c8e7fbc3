/*
 * Two local search moves that change where a vehicle reloads. One moves a client behind another
 * node and puts a reload depot beside it; the other drops a reload depot next to a client. In
 * both, evaluate() costs the candidates without changing the route and stores the winning choice
 * in members that apply() reads, so apply() must follow an evaluate() of the same nodes with no
 * other evaluate() between. The first move also caches removal costs per client, which init() and
 * update() clear.
 */
#include "reload_depot.h"

#include "cost_delta.h"
#include "proposal.h"

#include <algorithm>

namespace trova::search
{
namespace
{
using Node = Route::Node;

// Start value when looking for the smallest delta: any smaller delta replaces it, even a worsening
// one, and left in place it does not count as improving.
constexpr Cost NO_CANDIDATE = Cost(UNBOUNDED);

// Both conditions must hold for the same type: one with depots but maxReloads 0 does not count,
// even if another type may reload but lists no depots.
[[nodiscard]] bool reloads(ProblemData const &data)
{
    auto const &types = data.vehicleTypes();
    return std::any_of(types.begin(),
                       types.end(),
                       [](VehicleType const &type)
                       {
                           return !type.reloadDepots.empty()
                                  && type.maxReloads != 0;
                       });
}
}  // namespace

RelocateWithDepot::RelocateWithDepot(ProblemData const &data)
    : LocalSearchOperator<Node *, Node *>(data),
      removalCached_(data.numClients()),
      removalCosts_(data.numClients(), Cost(0))
{
    DynamicBitset seen(data.numDepots());
    for (auto const &type : data.vehicleTypes())
    {
        seen.reset();
        // A type without reload depots still gets an empty list, so that the vehicle type stays a
        // valid index. Depots 3, 1, 3 are stored as 3, 1.
        auto &depots = reloadDepots_.emplace_back();
        for (auto const depot : type.reloadDepots)
            if (!seen[depot])
            {
                seen[depot] = true;
                depots.push_back(depot);
            }
    }
}

bool RelocateWithDepot::supports(ProblemData const &data)
{
    return reloads(data);
}

Cost RelocateWithDepot::removalCost(Node *U, CostEvaluator const &costEvaluator)
{
    auto const client = U->activity().index;
    if (removalCached_[client])
        return removalCosts_[client];

    // The value does not depend on V, so it is reused until update() or init() clears the flag.
    // The evaluator is not part of the key: a different one needs init() first.
    auto const delta = addClientRemoval<true>(costEvaluator, Cost(0), U);
    removalCosts_[client] = delta;
    removalCached_[client] = true;
    return delta;
}

void RelocateWithDepot::offer(Cost delta,
                              std::int32_t placement,
                              std::size_t depot)
{
    // On a tie the earlier offer stays: of the deltas 5, -3, -3 the second is kept.
    if (delta < bestCost_)
    {
        bestCost_ = delta;
        bestPlacement_ = placement;
        bestDepot_ = depot;
    }
}

void RelocateWithDepot::evalSameRoute(Node *U,
                                      Node *V,
                                      CostEvaluator const &costEvaluator)
{
    auto const &route = *U->route();
    auto const i = U->idx();
    auto const j = V->idx();
    // A depot beside an existing reload depot would only make an empty trip, so that placement is
    // skipped. If V is itself a reload depot, only placement 1 can remain.
    bool const depotBeforeU = !route.isReloadDepotAt(j);
    bool const depotAfterU = !route.isReloadDepotAt(j + 1);

    for (auto const depot : reloadDepots_[route.vehicleType()])
    {
        DepotSegment const reload(data_, depot);

        if (depotBeforeU)
        {
            // The proposal lists the pieces of the route in their new order. With U at 2 and V at
            // 4 it reads 0 to 1, 3 to 4, depot, 2, then 5 onwards; with U at 5 and V at 2 it reads
            // 0 to 2, depot, 5, 3 to 4, then 6 onwards.
            Cost delta(0);
            if (i < j)
                costEvaluator.costDelta(delta,
                                        Proposal(route.before(i - 1),
                                                 route.between(i + 1, j),
                                                 reload,
                                                 route.between(i, i),
                                                 route.after(j + 1)));
            else
                costEvaluator.costDelta(delta,
                                        Proposal(route.before(j),
                                                 reload,
                                                 route.between(i, i),
                                                 route.between(j + 1, i - 1),
                                                 route.after(i + 1)));
            offer(delta, 0, depot);
        }

        if (depotAfterU)
        {
            Cost delta(0);
            if (i < j)
                costEvaluator.costDelta(delta,
                                        Proposal(route.before(i - 1),
                                                 route.between(i + 1, j),
                                                 route.between(i, i),
                                                 reload,
                                                 route.after(j + 1)));
            else
                costEvaluator.costDelta(delta,
                                        Proposal(route.before(j),
                                                 route.between(i, i),
                                                 reload,
                                                 route.between(j + 1, i - 1),
                                                 route.after(i + 1)));
            offer(delta, 1, depot);
        }
    }
}

void RelocateWithDepot::evalDifferentRoutes(Node *U,
                                            Node *V,
                                            CostEvaluator const &costEvaluator)
{
    auto const &rU = *U->route();
    auto const &rV = *V->route();
    auto const i = U->idx();
    auto const j = V->idx();
    bool const depotBeforeU = !rV.isReloadDepotAt(j);
    bool const depotAfterU = !rV.isReloadDepotAt(j + 1);

    // The two routes change independently, so their deltas add up: a removal of -30 and an
    // insertion with depot of +20 give -10.
    auto const removal = removalCost(U, costEvaluator);
    for (auto const depot : reloadDepots_[rV.vehicleType()])
    {
        DepotSegment const reload(data_, depot);

        if (depotBeforeU)
        {
            Cost delta = removal;
            costEvaluator.costDelta(
                delta,
                Proposal(
                    rV.before(j), reload, rU.between(i, i), rV.after(j + 1)));
            offer(delta, 0, depot);
        }

        if (depotAfterU)
        {
            Cost delta = removal;
            costEvaluator.costDelta(
                delta,
                Proposal(
                    rV.before(j), rU.between(i, i), reload, rV.after(j + 1)));
            offer(delta, 1, depot);
        }
    }
}

std::pair<Cost, bool> RelocateWithDepot::evaluate(
    Node *U, Node *V, CostEvaluator const &costEvaluator)
{
    ++numEvaluated_;

    auto const *rU = U->route();
    auto const *rV = V->route();
    if (!U->isClient() || !rU || !rV)
        return REFUSED_MOVE;

    auto const i = U->idx();
    auto const j = V->idx();
    bool const sameRoute = rU == rV;
    if (sameRoute && (i == j + 1 || i == j))  // nothing would move
        return REFUSED_MOVE;

    // The depot test and the proposals read position j + 1, so a node must follow V.
    if (rV->empty() || j + 1 >= rV->size())  // V an end depot
        return REFUSED_MOVE;

    // A new depot needs a trip to spare, so that the insert cannot throw.
    if (rV->numTrips() >= rV->vehicleTypeData().maxTrips())
        return REFUSED_MOVE;

    if (sameRoute && U->trip() != V->trip())
        return REFUSED_MOVE;

    // A trip may not start between a pickup and its delivery.
    if (rV->cumPickups(j) != rV->cumDeliveries(j))
        return REFUSED_MOVE;

    bestCost_ = NO_CANDIDATE;
    bestPlacement_ = 0;
    bestDepot_ = 0;

    if (sameRoute)
        evalSameRoute(U, V, costEvaluator);
    else
        evalDifferentRoutes(U, V, costEvaluator);

    // Still NO_CANDIDATE, and so not improving, when V's vehicle type has no reload depots or when
    // V and the node after it are both reload depots.
    return {bestCost_, bestCost_ < Cost(0)};
}

void RelocateWithDepot::apply(Node *U, Node *V) const
{
    ++numApplied_;

    // U leaves first, so that V's index is read after the shift. In one route with U at 2 and V at
    // 5, V drops to 4 and U goes in at 5; the depot then goes in at 5, pushing U to 6, or at 6.
    U->route()->remove(U->idx());

    auto *route = V->route();
    auto const at = V->idx() + 1;
    route->insert(at, U);

    // The route copies the depot node, and may move its own depot nodes in
    // doing so: V, when a start depot, is not read after this.
    Node depot(ActivityType::DEPOT, bestDepot_);
    route->insert(bestPlacement_ == 0 ? at : at + 1, &depot);
}

void RelocateWithDepot::init([[maybe_unused]] Solution &solution)
{
    numEvaluated_ = 0;
    numApplied_ = 0;
    removalCached_.reset();
}

std::string_view RelocateWithDepot::name() const
{
    return "RelocateWithDepot";
}

void RelocateWithDepot::update(Route const *route)
{
    // Needed for each changed route, after the change: a client that moved is found in its new
    // route, its former neighbours in the old one.
    for (auto const *node : *route)
        if (node->isClient())
            removalCached_[node->activity().index] = false;
}

bool RemoveAdjacentDepot::supports(ProblemData const &data)
{
    return reloads(data);
}

std::pair<Cost, bool> RemoveAdjacentDepot::evaluate(
    Node *U, CostEvaluator const &costEvaluator)
{
    ++numEvaluated_;

    auto const *route = U->route();
    // Past this point U is a client between the start and end depots, so both of its neighbours
    // exist.
    if (!route || U->isDepot())
        return REFUSED_MOVE;

    auto const i = U->idx();
    Cost best = NO_CANDIDATE;

    // Both removals are costed in full: a delta of 0 is acted on.
    if (route->isReloadDepotAt(i - 1))
    {
        Cost delta(0);
        // With U at 4 and the depot at 3, positions 0 to 2 are joined to 4 onwards.
        costEvaluator.costDelta<true>(
            delta, Proposal(route->before(i - 2), route->after(i)));
        best = delta;
        bestPlacement_ = 0;
    }

    if (route->isReloadDepotAt(i + 1))
    {
        Cost delta(0);
        costEvaluator.costDelta<true>(
            delta, Proposal(route->before(i), route->after(i + 2)));
        if (delta < best)
        {
            best = delta;
            bestPlacement_ = 1;
        }
    }

    // Zero is accepted here while RelocateWithDepot demands less than zero, so the two do not add
    // and remove the same depot in turn at equal cost. With no depot beside U, best is still
    // NO_CANDIDATE and the flag is false.
    return {best, best <= Cost(0)};
}

void RemoveAdjacentDepot::apply(Node *U) const
{
    ++numApplied_;

    auto *route = U->route();
    route->remove(bestPlacement_ == 0 ? U->idx() - 1 : U->idx() + 1);
}

std::string_view RemoveAdjacentDepot::name() const
{
    return "RemoveAdjacentDepot";
}
}  // namespace trova::search
