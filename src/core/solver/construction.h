#ifndef TROVA_SOLVER_CONSTRUCTION_H
#define TROVA_SOLVER_CONSTRUCTION_H

#include "cost_evaluator.h"
#include "random_number_generator.h"
#include "search/local_search.h"

#include <cstddef>
#include <functional>

namespace trova::search
{
enum class ConstructionMethod
{
    // Savings over neighbouring pairs where capacities are the only limit
    // (see savingsApply), a sweep otherwise: fast, and a far better start
    // than a sweep on large capacitated instances.
    SAVINGS,
    // Each stop in turn, in the order of a sweep around the first depot, at
    // its cheapest place: fast at any size.
    SWEEP,
    // Always the stop whose best place beats its best place in any other
    // route by the most: slower, but firmer on tight windows and shipments.
    REGRET,
};

// Savings where they apply; else regret on instances with time windows or
// shipments up to this many stops, and a sweep otherwise.
inline constexpr std::size_t REGRET_MAX_STOPS = 2'000;

[[nodiscard]] ConstructionMethod defaultConstruction(ProblemData const &data);

// Builds routes from nothing in the search's solution by cheapest insertion:
// required clients and shipments, one client of each required group, and
// optional ones where their prize pays for them. A weighting that makes
// every unit of excess load, time warp or distance dearer than a vehicle
// keeps the routes feasible while vehicles remain. The solution stays loaded
// in the search, its routes updated. shouldStop is asked every few stops;
// once it says so, the required stops left go without pricing, each in an
// empty route while there are any, then at the end of the routes in turn,
// and optional ones stay out: the solution routes every required stop
// either way. Returns false when it was asked to stop.
bool construct(LocalSearch &search,
               CostEvaluator const &costEvaluator,
               ConstructionMethod method,
               RandomNumberGenerator &rng,
               std::function<bool()> const &shouldStop = {});
}  // namespace trova::search

#endif  // TROVA_SOLVER_CONSTRUCTION_H
