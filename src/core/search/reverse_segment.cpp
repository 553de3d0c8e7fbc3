#include "reverse_segment.h"

#include "cost_delta.h"

#include <algorithm>

namespace trova::search
{
namespace
{
using Node = Route::Node;

// Whether every client only delivers or every client only picks up, so
// that a trip's peak load does not depend on its order.
[[nodiscard]] bool monotoneLoads(ProblemData const &data)
{
    auto const none = [](auto const &loads)
    {
        return std::all_of(loads.begin(),
                           loads.end(),
                           [](Load load)
                           {
                               return load == Load(0);
                           });
    };

    auto const &clients = data.clients();
    return std::all_of(clients.begin(),
                       clients.end(),
                       [&](auto const &client)
                       {
                           return none(client.pickup);
                       })
           || std::all_of(clients.begin(),
                          clients.end(),
                          [&](auto const &client)
                          {
                              return none(client.delivery);
                          });
}

// The positions of U and V, earlier first, when both are in one trip of
// one route and at least two stops lie strictly after the earlier one and
// up to the later one; else nothing to reverse.
[[nodiscard]] std::pair<std::size_t, std::size_t> ends(Node const *U,
                                                       Node const *V)
{
    auto const *route = U->route();
    if (!route || route != V->route() || U->trip() != V->trip())
        return {0, 0};

    auto const lo = std::min(U->idx(), V->idx());
    auto const hi = std::max(U->idx(), V->idx());
    if (hi <= lo + 1 || hi + 1 >= route->size())  // nothing, or the end depot
        return {0, 0};

    return {lo, hi};
}
}  // namespace

bool ReverseSegment::supports(ProblemData const &data)
{
    if (data.numShipments() != 0 || data.numClients() < 3
        || data.hasTimeWindows() || !monotoneLoads(data))
        return false;

    return std::all_of(
        data.vehicleTypes().begin(),
        data.vehicleTypes().end(),
        [&](VehicleType const &vehType)
        {
            return vehType.unitDurationCost == Cost(0)
                   && vehType.unitOvertimeCost == Cost(0)
                   && vehType.maxDuration == Duration(UNBOUNDED)
                   && data.distanceMatrix(vehType.profile).knownSymmetric();
        });
}

std::pair<Cost, bool> ReverseSegment::evaluate(
    Node *U, Node *V, CostEvaluator const &costEvaluator)
{
    ++numEvaluated_;

    auto const [lo, hi] = ends(U, V);
    if (lo == hi)
        return REFUSED_MOVE;

    auto const &route = *U->route();
    auto const &distMat = data_.distanceMatrix(route.profile());
    auto const dist = [&](std::size_t from, std::size_t to)
    {
        return distMat(route.visit(from), route.visit(to));
    };

    // Only the edges at the ends change: the reversed part, read backwards,
    // is as long as before.
    auto const change = dist(lo, hi) + dist(lo + 1, hi + 1) - dist(lo, lo + 1)
                        - dist(hi, hi + 1);
    if (change >= Distance(0))
        return moveResult(Cost(0));

    auto const &vehType = route.vehicleTypeData();
    auto const distance = route.distance() + change;
    auto const excess = std::max(distance - vehType.maxDistance, Distance(0));
    auto const after = detail::usedRouteCost(
        costEvaluator, route, distance * vehType.unitDistanceCost, excess);
    return moveResult(after - detail::usedRouteCost(costEvaluator, route));
}

void ReverseSegment::apply(Node *U, Node *V) const
{
    ++numApplied_;

    auto const [lo, hi] = ends(U, V);
    auto const &route = *U->route();
    for (auto first = lo + 1, last = hi; first < last; ++first, --last)
        Route::swap(route[first], route[last]);
}

std::string_view ReverseSegment::name() const
{
    return "ReverseSegment";
}
}  // namespace trova::search
