#include "shipment_operators.h"

#include "cost_delta.h"
#include "proposal.h"
#include "solution.h"

#include <algorithm>

namespace trova::search
{
namespace
{
using Node = Route::Node;

[[nodiscard]] bool anyOptional(ProblemData const &data)
{
    auto const &shipments = data.shipments();
    return std::any_of(shipments.begin(),
                       shipments.end(),
                       [](Shipment const &shipment)
                       {
                           return !shipment.required;
                       });
}

// Whether the shipment is all the route holds, so that taking it out
// leaves the route empty.
[[nodiscard]] bool onlyShipmentOf(Route const &route)
{
    return route.numPickups() == 1 && route.numClients() == 0;
}

// The delta of taking the shipment with pickup at p and delivery at d out
// of route, computed in full from start.
[[nodiscard]] Cost removalDelta(CostEvaluator const &costEvaluator,
                                Route const &route,
                                std::size_t p,
                                std::size_t d,
                                Cost start)
{
    if (d == p + 1)
    {
        Proposal proposal(route.before(p - 1), route.after(d + 1));
        costEvaluator.costDelta<true>(start, proposal);
    }
    else
    {
        Proposal proposal(route.before(p - 1),
                          route.between(p + 1, d - 1),
                          route.after(d + 1));
        costEvaluator.costDelta<true>(start, proposal);
    }

    return start;
}

// Places a shipment in route with its pickup directly after position j and
// its delivery at the first position later in that trip where the delta
// from start is below zero. Returns that delta and sets deliveryIdx to the
// route index at which the delivery is to be inserted; returns (0, false)
// when no position improves. The pickup and delivery stretches are passed
// in, as their kinds differ between the operators. The stops between pickup
// and delivery grow one at a time in stretch, so a scan folds each once.
template <typename PickupStretch, typename DeliveryStretch>
[[nodiscard]] std::pair<Cost, bool> scanDelivery(
    CostEvaluator const &costEvaluator,
    Route const &route,
    std::size_t j,
    PickupStretch const &pickup,
    DeliveryStretch const &delivery,
    Cost start,
    Stretch &stretch,
    std::size_t &deliveryIdx)
{
    Cost delta = start;
    Proposal adjacent(route.before(j), pickup, delivery, route.after(j + 1));
    costEvaluator.costDelta(delta, adjacent);
    if (delta < Cost(0))
    {
        deliveryIdx = j + 1;
        return {delta, true};
    }

    // The next depot, end or reload, closes the trip.
    for (auto x = j + 1; !route[x]->isDepot(); ++x)
    {
        if (x == j + 1)
            stretch.reset(route, x);
        else
            stretch.extend();

        delta = start;
        Proposal later(route.before(j),
                       pickup,
                       StretchSegment(stretch),
                       delivery,
                       route.after(x + 1));
        costEvaluator.costDelta(delta, later);
        if (delta < Cost(0))
        {
            deliveryIdx = x + 1;
            return {delta, true};
        }
    }

    return REFUSED_MOVE;
}
}  // namespace

bool InsertOptionalShipment::supports(ProblemData const &data)
{
    return anyOptional(data);
}

std::pair<Cost, bool> InsertOptionalShipment::evaluate(
    Node *U, Node *V, CostEvaluator const &costEvaluator)
{
    ++numEvaluated_;

    auto const *rV = V->route();
    if (!U->isPickup() || U->route() || !rV)
        return REFUSED_MOVE;

    bestDeliveryIndex_ = 0;
    auto const j = V->idx();
    if (j + 1 >= rV->size())  // V is an end depot: nothing can follow it
        return REFUSED_MOVE;

    auto const shipment = U->activity().index;
    return scanDelivery(costEvaluator,
                        *rV,
                        j,
                        PickupSegment(data_, shipment),
                        DeliverySegment(data_, shipment),
                        -data_.shipments()[shipment].prize,
                        stretch_,
                        bestDeliveryIndex_);
}

void InsertOptionalShipment::apply(Node *U, Node *V) const
{
    ++numApplied_;

    // The delivery first, so that it stays directly after the chosen node
    // once the pickup goes in before it.
    auto *route = V->route();
    route->insert(bestDeliveryIndex_,
                  solution_->deliveryNode(U->activity().index));
    route->insert(V->idx() + 1, U);
}

void InsertOptionalShipment::init(Solution &solution)
{
    numEvaluated_ = 0;
    numApplied_ = 0;
    solution_ = &solution;
}

std::string_view InsertOptionalShipment::name() const
{
    return "InsertOptionalShipment";
}

bool RemoveOptionalShipment::supports(ProblemData const &data)
{
    return anyOptional(data);
}

std::pair<Cost, bool> RemoveOptionalShipment::evaluate(
    Node *U, CostEvaluator const &costEvaluator)
{
    ++numEvaluated_;

    auto const *route = U->route();
    if (!route || !U->isPickup())
        return REFUSED_MOVE;

    auto const shipment = U->activity().index;
    auto const &record = data_.shipments()[shipment];
    if (record.required)
        return REFUSED_MOVE;

    if (onlyShipmentOf(*route))
        // The route would be left empty: its whole cost is saved.
        return moveResult(record.prize - costEvaluator.penalisedCost(*route));

    auto const *D = solution_->deliveryNode(shipment);
    return moveResult(
        removalDelta(costEvaluator, *route, U->idx(), D->idx(), record.prize));
}

void RemoveOptionalShipment::apply(Node *U) const
{
    ++numApplied_;

    auto *route = U->route();
    route->remove(solution_->deliveryNode(U->activity().index)->idx());
    route->remove(U->idx());
}

void RemoveOptionalShipment::init(Solution &solution)
{
    numEvaluated_ = 0;
    numApplied_ = 0;
    solution_ = &solution;
}

std::string_view RemoveOptionalShipment::name() const
{
    return "RemoveOptionalShipment";
}

bool ReplaceOptionalShipment::supports(ProblemData const &data)
{
    return anyOptional(data);
}

std::pair<Cost, bool> ReplaceOptionalShipment::evaluate(
    Node *U, Node *V, CostEvaluator const &costEvaluator)
{
    ++numEvaluated_;

    auto const *route = V->route();
    if (U->route() || !route || !U->isPickup()
        || !(V->isPickup() || V->isDelivery()))
        return REFUSED_MOVE;

    auto const other = V->activity().index;
    auto const &replaced = data_.shipments()[other];
    if (replaced.required)
        return REFUSED_MOVE;

    auto const shipment = U->activity().index;
    auto const p = solution_->pickupNode(other)->idx();
    auto const d = solution_->deliveryNode(other)->idx();
    PickupSegment const pickup(data_, shipment);
    DeliverySegment const delivery(data_, shipment);

    Cost delta = replaced.prize - data_.shipments()[shipment].prize;
    if (d == p + 1)
    {
        Proposal proposal(
            route->before(p - 1), pickup, delivery, route->after(d + 1));
        costEvaluator.costDelta(delta, proposal);
    }
    else
    {
        Proposal proposal(route->before(p - 1),
                          pickup,
                          route->between(p + 1, d - 1),
                          delivery,
                          route->after(d + 1));
        costEvaluator.costDelta(delta, proposal);
    }

    return moveResult(delta);
}

void ReplaceOptionalShipment::apply(Node *U, Node *V) const
{
    ++numApplied_;

    auto const other = V->activity().index;
    auto const shipment = U->activity().index;
    Route::swap(solution_->pickupNode(other), U);
    Route::swap(solution_->deliveryNode(other),
                solution_->deliveryNode(shipment));
}

void ReplaceOptionalShipment::init(Solution &solution)
{
    numEvaluated_ = 0;
    numApplied_ = 0;
    solution_ = &solution;
}

std::string_view ReplaceOptionalShipment::name() const
{
    return "ReplaceOptionalShipment";
}

RelocateShipment::RelocateShipment(ProblemData const &data)
    : LocalSearchOperator<Node *, Node *>(data),
      removalCached_(data.numShipments()),
      removalCosts_(data.numShipments(), Cost(0)),
      stretch_(data.numLoadDimensions())
{
}

bool RelocateShipment::supports(ProblemData const &data)
{
    return data.numShipments() > 0 && data.numVehicles() > 1;
}

Cost RelocateShipment::removalCost(Node *U,
                                   Node *D,
                                   CostEvaluator const &costEvaluator)
{
    auto const shipment = U->activity().index;
    if (removalCached_[shipment])
        return removalCosts_[shipment];

    auto const &route = *U->route();
    auto const delta
        = onlyShipmentOf(route)
              // The route would be left empty: its whole cost is saved.
              ? -costEvaluator.penalisedCost(route)
              : removalDelta(costEvaluator, route, U->idx(), D->idx(), Cost(0));

    removalCosts_[shipment] = delta;
    removalCached_[shipment] = true;
    return delta;
}

std::pair<Cost, bool> RelocateShipment::evaluate(
    Node *U, Node *V, CostEvaluator const &costEvaluator)
{
    ++numEvaluated_;

    auto const *rU = U->route();
    auto const *rV = V->route();
    if (!U->isPickup() || !rU || !rV || rU == rV)
        return REFUSED_MOVE;

    bestDeliveryIndex_ = 0;
    auto const j = V->idx();
    if (j + 1 >= rV->size())  // V is an end depot: nothing can follow it
        return REFUSED_MOVE;

    auto *D = solution_->deliveryNode(U->activity().index);
    auto const p = U->idx();
    auto const d = D->idx();
    return scanDelivery(costEvaluator,
                        *rV,
                        j,
                        rU->between(p, p),
                        rU->between(d, d),
                        removalCost(U, D, costEvaluator),
                        stretch_,
                        bestDeliveryIndex_);
}

void RelocateShipment::apply(Node *U, Node *V) const
{
    ++numApplied_;

    auto *D = solution_->deliveryNode(U->activity().index);
    auto *rU = U->route();
    rU->remove(D->idx());
    rU->remove(U->idx());

    // rV is another route, so its indices are as evaluated.
    auto *rV = V->route();
    rV->insert(bestDeliveryIndex_, D);
    rV->insert(V->idx() + 1, U);
}

void RelocateShipment::init(Solution &solution)
{
    numEvaluated_ = 0;
    numApplied_ = 0;
    solution_ = &solution;
    removalCached_.reset();
}

std::string_view RelocateShipment::name() const
{
    return "RelocateShipment";
}

void RelocateShipment::update(Route const *route)
{
    for (auto const *node : *route)
        if (node->isPickup())
            removalCached_[node->activity().index] = false;
}

bool RelocatePickup::supports(ProblemData const &data)
{
    return data.numShipments() > 0;
}

std::pair<Cost, bool> RelocatePickup::evaluate(
    Node *U, CostEvaluator const &costEvaluator)
{
    ++numEvaluated_;

    auto const *route = U->route();
    if (!route || !U->isPickup())
        return REFUSED_MOVE;

    bestNode_ = nullptr;

    auto const &r = *route;
    auto const shipment = U->activity().index;
    auto const u = U->idx();
    auto const d = solution_->deliveryNode(shipment)->idx();
    PickupSegment const pickup(data_, shipment);

    // From the delivery back to the first node of the trip; X = U and
    // X = U's successor leave the route as it is. Directly before X is
    // directly after X's predecessor. Between U and X the stops after U
    // shrink as X goes back, so they are tabled first; before U they grow.
    if (u + 1 < d)
        table_.fill(r, u + 1, d - 1, true, stretch_);

    for (auto x = d;; --x)
    {
        if (x != u && x != u + 1)
        {
            Cost delta(0);
            if (x > u + 1)
            {
                Proposal proposal(r.before(u - 1),
                                  StretchSegment(table_, x - 1),
                                  pickup,
                                  r.after(x));
                costEvaluator.costDelta(delta, proposal);
            }
            else
            {
                if (x + 1 == u)
                    stretch_.reset(r, x);
                else
                    stretch_.extendFront();

                Proposal proposal(r.before(x - 1),
                                  pickup,
                                  StretchSegment(stretch_),
                                  r.after(u + 1));
                costEvaluator.costDelta(delta, proposal);
            }

            if (delta < Cost(0))
            {
                bestNode_ = r[x];
                return {delta, true};
            }
        }

        if (r[x - 1]->isDepot())
            break;
    }

    return NO_IMPROVING_MOVE;
}

void RelocatePickup::apply(Node *U) const
{
    ++numApplied_;

    auto *route = U->route();
    route->remove(U->idx());
    route->insert(bestNode_->idx(), U);
}

void RelocatePickup::init(Solution &solution)
{
    numEvaluated_ = 0;
    numApplied_ = 0;
    solution_ = &solution;
}

std::string_view RelocatePickup::name() const
{
    return "RelocatePickup";
}

bool RelocateDelivery::supports(ProblemData const &data)
{
    return data.numShipments() > 0;
}

std::pair<Cost, bool> RelocateDelivery::evaluate(
    Node *U, CostEvaluator const &costEvaluator)
{
    ++numEvaluated_;

    auto const *route = U->route();
    if (!route || !U->isPickup())
        return REFUSED_MOVE;

    bestNode_ = nullptr;

    auto const &r = *route;
    auto const shipment = U->activity().index;
    auto const d = solution_->deliveryNode(shipment)->idx();
    DeliverySegment const delivery(data_, shipment);

    // From the pickup on to the last node of the trip; X = D and X = D's
    // predecessor leave the route as it is. Between X and D the stops
    // before D shrink as X goes on, so they are tabled first; after D they
    // grow.
    auto const u = U->idx();
    if (u + 1 < d)
        table_.fill(r, u + 1, d - 1, false, stretch_);

    for (auto x = u; !r[x]->isDepot(); ++x)
    {
        if (x == d || x + 1 == d)
            continue;

        Cost delta(0);
        if (x < d)
        {
            Proposal proposal(r.before(x),
                              delivery,
                              StretchSegment(table_, x + 1),
                              r.after(d + 1));
            costEvaluator.costDelta(delta, proposal);
        }
        else
        {
            if (x == d + 1)
                stretch_.reset(r, x);
            else
                stretch_.extend();

            Proposal proposal(r.before(d - 1),
                              StretchSegment(stretch_),
                              delivery,
                              r.after(x + 1));
            costEvaluator.costDelta(delta, proposal);
        }

        if (delta < Cost(0))
        {
            bestNode_ = r[x];
            return {delta, true};
        }
    }

    return NO_IMPROVING_MOVE;
}

void RelocateDelivery::apply(Node *U) const
{
    ++numApplied_;

    auto *D = solution_->deliveryNode(U->activity().index);
    auto *route = D->route();
    route->remove(D->idx());
    route->insert(bestNode_->idx() + 1, D);
}

void RelocateDelivery::init(Solution &solution)
{
    numEvaluated_ = 0;
    numApplied_ = 0;
    solution_ = &solution;
}

std::string_view RelocateDelivery::name() const
{
    return "RelocateDelivery";
}
}  // namespace trova::search
