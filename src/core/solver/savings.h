#ifndef TROVA_SOLVER_SAVINGS_H
#define TROVA_SOLVER_SAVINGS_H

#include "problem_data.h"
#include "route.h"
#include "search/search_space.h"

#include <optional>
#include <vector>

namespace trova::search
{
// Whether savings suit the instance: one vehicle type from one depot, with
// capacities as the only limit (no windows, release times, shift or
// distance limits, reloads, initial loads, shipments or groups), and
// clients that only deliver or only pick up, so that a route fits when its
// totals do.
[[nodiscard]] bool savingsApply(ProblemData const &data);

// Routes of the required clients by the savings method over neighbouring
// pairs: every client starts in a route of its own, and two routes join
// end to start where that saves the most and their totals fit the vehicle.
// Only the pairs in the neighbour lists are considered, so the work is
// O(n k log(n k)) for n clients with k neighbours each. Empty when the
// routes need more vehicles than there are.
[[nodiscard]] std::optional<std::vector<trova::Route>> savingsRoutes(
    ProblemData const &data, SearchSpace const &searchSpace);
}  // namespace trova::search

#endif  // TROVA_SOLVER_SAVINGS_H
