/*
 * Computes the penalised cost of a search route, and that of a solution as the sum of its route
 * costs plus the prizes of unrouted clients and shipments.
 */
#include "cost_delta.h"
#include "solution.h"

using trova::Cost;
using trova::CostEvaluator;

Cost CostEvaluator::penalisedCost(search::Route const &route) const
{
    if (route.empty())
        return Cost(0);

    // usedRouteCost() leaves this check to its caller; an empty route has already returned zero.
    checkDimensions(route.excessLoads().size());
    return search::detail::usedRouteCost(*this, route);
}

Cost CostEvaluator::penalisedCost(search::Solution const &solution) const
{
    auto const &data = solution.data();
    Cost cost(0);

    // Only unrouted stops forgo their prizes.
    if (solution.numRoutedStops() != data.numClients() + 2 * data.numShipments())
    {
        for (std::size_t client = 0; client != data.numClients(); ++client)
            if (!solution.clientNode(client)->route())
                cost += data.clients()[client].prize;

        // The pickup stands for the whole shipment, so its prize is added once.
        for (std::size_t shipment = 0; shipment != data.numShipments();
             ++shipment)
            if (!solution.pickupNode(shipment)->route())
                cost += data.shipments()[shipment].prize;
    }

    auto const &routes = solution.routes();
    for (std::size_t idx = 0; idx != routes.size(); ++idx)
        if (!solution.bare(idx))
            cost += penalisedCost(routes[idx]);

    return cost;
}
