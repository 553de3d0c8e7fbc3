#ifndef TROVA_SOLVER_INSTANCE_RULES_H
#define TROVA_SOLVER_INSTANCE_RULES_H

#include "penalty_manager.h"
#include "problem_data.h"
#include "solver.h"

#include <cstddef>
#include <cstdint>

namespace trova::search
{
// The solve's settings that follow from the instance, derived once per
// solve. Every rule lives in instance_rules.cpp with the measurements that
// chose it.
struct SolveSettings
{
    // Whether every vehicle costs more to use than any trip could add:
    // fewer vehicles then come first.
    bool fleetFirst = false;
    // Nearly the most one vehicle can add to a solution's cost, and the
    // weight at which a unit of any violation costs more than a vehicle.
    double vehicleBound = 0;
    double steepWeight = 1;
    // The least weight a unit of excess load starts at.
    double loadWeightFloor = 0;
    // Whether the solver tries now and then to empty a route.
    bool fleetPhases = false;
    // Whether the fleet steps run an ejection pool once fleetPoolAfter
    // fleet phases in a row failed, for up to fleetRounds rounds each, its
    // time within fleetTimeShare of the time so far.
    bool fleetMinimiser = false;
    std::uint64_t fleetRounds = 0;
    double fleetTimeShare = 0;
    std::size_t fleetPoolAfter = 0;
    // Share of iterations that ruin and recreate instead of perturbing,
    // and the stops a ruin removes on average.
    double ruinShare = 0;
    double meanRemoved = 10;
    // Acceptance threshold as a share of the record's cost, at the start.
    double acceptance = 0;
    // Iterations without improving the best after which the search goes
    // back to it.
    std::uint64_t restartAfter = 1;
    // Whether the exchange of clients between routes pairs a route only
    // with routes near its stops, and with how many neighbours.
    bool pairRoutes = false;
    std::size_t pairNeighbours = 0;
    // Iterations each search thread runs between two exchanges of the best.
    std::uint64_t epochIterations = 1;
    // Share of the time limit the neighbour lists may take.
    double neighbourTimeShare = 0.8;
};

// Reads O(stops) entries of the matrices per distinct depot pair.
[[nodiscard]] SolveSettings deriveSettings(ProblemData const &data,
                                           SolverParams const &params);

// The penalty manager's parameters: the given weights, raised where
// vehicles come first, and capped at the steep weight or above.
[[nodiscard]] PenaltyParams penaltyWeights(SolverParams const &params,
                                           SolveSettings const &settings);

// The penalty manager's parameters as the solver's parameters give them.
[[nodiscard]] PenaltyParams penaltyParams(SolverParams const &params);

// Clients, and pickups and deliveries of shipments.
[[nodiscard]] double numStops(ProblemData const &data);
}  // namespace trova::search

#endif  // TROVA_SOLVER_INSTANCE_RULES_H
