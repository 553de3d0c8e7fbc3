#include "cost_delta.h"

using trova::Cost;
using trova::CostEvaluator;

Cost CostEvaluator::penalisedCost(search::Route const &route) const
{
    if (route.empty())
        return Cost(0);

    checkDimensions(route.excessLoads().size());
    return search::detail::usedRouteCost(*this, route);
}
