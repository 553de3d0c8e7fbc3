#ifndef TROVA_SOLVER_H
#define TROVA_SOLVER_H

#include "solution.h"
#include "cost_evaluator.h"
#include "measure.h"
#include "problem_data.h"
#include "random_number_generator.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <vector>

namespace trova::search
{
// When to stop; every criterion that is set applies, and the first one met
// ends the solve.
struct StoppingCriteria
{
    double maxSeconds = std::numeric_limits<double>::infinity();
    std::uint64_t maxIterations = std::numeric_limits<std::uint64_t>::max();
    // Iterations in a row that do not improve the best solution.
    std::uint64_t maxNoImprovement = std::numeric_limits<std::uint64_t>::max();
    // Stop once a feasible solution costs this much or less.
    std::optional<Cost> targetCost = std::nullopt;
};

// Where a solve without an initial solution starts.
enum class StartMethod
{
    CONSTRUCTED,  // built by insertion, by the method that suits the data
    SWEEP,        // built by insertion in sweep order
    REGRET,       // built by regret insertion
    RANDOM,       // a random solution
    SAVINGS,      // built by savings where they apply, else as SWEEP
};

struct SolverParams
{
    // Local search.
    std::size_t numNeighbours = 20;
    std::size_t minPerturbations = 1;
    std::size_t maxPerturbations = 25;

    // Penalty weights to start from; each is raised when too few recent
    // candidates satisfy its constraint and lowered when too many do. Where
    // every vehicle costs more than any trip, they start higher: at the
    // geometric mean of these and the weight at which a unit of violation
    // costs a vehicle.
    double initialLoadPenalty = 20;
    double initialTimeWarpPenalty = 6;
    double initialDistancePenalty = 6;
    double targetFeasible = 0.65;
    std::size_t penaltyUpdateInterval = 50;

    // A candidate is accepted when it beats the current solution or stays
    // within this fraction of the record (the lowest cost accepted since the
    // weights last changed). The fraction decays linearly to zero over the
    // budget: the iteration limit when one is set, so that a seed and an
    // iteration limit reproduce whatever the time limit; else the time
    // limit; else over each horizon of iterations in turn. Beyond 4,000
    // stops the fraction shrinks with the square of the size; with time
    // windows and no shipments it doubles.
    double acceptanceThreshold = 0.001;
    std::uint64_t thresholdHorizon = 10'000;

    // Iterations without improving the best after which the search goes
    // back to the best solution (feasible if there is one). Measured at
    // 60 s on X, two seeds: mean gap 0.57% after 2,000, 0.51% after 5,000,
    // 0.52% after 10,000 and 0.50% after 20,000 (on six of them, 0.63%
    // never); on Gehring & Homberger 0.23% after 2,000, 0.16% after 10,000.
    // Beyond 2,000 stops the search restarts after a fifth as many.
    std::uint64_t restartAfter = 10'000;

    StartMethod start = StartMethod::CONSTRUCTED;

    // Share of iterations that ruin and recreate instead of perturbing. A
    // negative share lets the solver choose by the instance: on 150 stops or
    // more without shipments, every iteration without time windows and
    // three in ten with them; perturbations only elsewhere. Fleet phases
    // ruin only when every iteration does.
    double ruinShare = -1;

    // Where every vehicle costs more than any trip, and on instances
    // without shipments of fewer than 550 stops (with time windows, of at
    // least 150), phases that empty a route and repair within the
    // remaining fleet; where every vehicle costs more than any trip and
    // those phases stall, an ejection pool takes turns with them.
    bool fleetPhases = true;

    // Whether the local search also exchanges clients between overlapping
    // routes, each to its best place in the other (see SwapStar), on
    // instances without time windows; beyond 2,000 stops only between two
    // routes that both changed and that hold one of the three nearest
    // neighbours of each other's stops. At 60 s on X, seed 1, it took the
    // mean gap from 0.47% to 0.28% with half the iterations; on Gehring &
    // Homberger it measured no gain.
    bool swapStar = true;
    // Iterations of a fleet phase, and the first wait between phases (it
    // grows after each phase that brings no fewer vehicles).
    std::uint64_t fleetPhaseIterations = 200;
    std::uint64_t fleetInterval = 50;
    // Stops a ruin removes on average; 0 lets the solver choose by the
    // instance's size (10 up to 1,000 stops, then one in a hundred, up to
    // 40).
    double ruinMeanRemoved = 0;

    // Threads of the search. With more than one, each searches on its own
    // from the best solution for an epoch of epochIterations iterations
    // (0: the solver's choice), then all go on from the best of them; the
    // iteration limit bounds each thread's iterations, and a seed, a thread
    // count and an iteration limit fix the result.
    std::size_t numThreads = 1;
    std::uint64_t epochIterations = 0;

    StoppingCriteria stop;

    // At most one progress call per this many seconds.
    double progressInterval = 0.25;
};

// What a progress callback sees. While preparing (neighbour lists and the
// first solution) there is no solution yet: the costs are zero.
struct Progress
{
    bool preparing;
    std::uint64_t iteration;
    double elapsed;    // seconds
    Cost currentCost;  // penalised, under the current weights
    Cost bestCost;     // of the best solution, as SolveResult::cost
    bool bestFeasible;
};

// One row per improvement of the best solution; the first row, at iteration
// 0, is the solution the search starts from.
struct HistoryEntry
{
    std::uint64_t iteration;
    double elapsed;
    Cost cost;
    bool feasible;
};

enum class StopReason
{
    TIME,
    ITERATIONS,
    NO_IMPROVEMENT,
    TARGET,
    REQUESTED,  // the caller's stop callback said so
    OUT_OF_MEMORY,  // memory ran out after a first solution existed
};

// The model's solution is spelt in full: inside this namespace, Solution is
// the search's own.
struct SolveResult
{
    trova::Solution best;  // best feasible if any was found, else best overall
    Cost cost;  // of best: its cost when feasible, else penalised at the
                // initial weights of the parameters
    bool feasible;
    std::uint64_t iterations;
    double elapsed;
    StopReason reason;
    std::vector<HistoryEntry> history;
    CostEvaluator weights;  // that cost is priced at
};

// An iterated local search that stays in C++ from start to end: it owns one
// local search with the operators that suit the instance, perturbs and
// improves the current solution, accepts slightly worse candidates, adapts
// the penalty weights, and keeps the best feasible and the best overall
// solution.
class Solver
{
    struct Impl;  // the local search and what it refers to

    ProblemData const &data_;
    SolverParams params_;
    std::unique_ptr<Impl> impl_;

  public:
    // Asked between iterations and every few stops within a run; returning
    // true stops the solve, and it is not asked again.
    using StopCallback = std::function<bool()>;
    using ProgressCallback = std::function<void(Progress const &)>;

    // Throws std::invalid_argument for parameters out of range. The data
    // must outlive the solver.
    Solver(ProblemData const &data, SolverParams params);

    Solver(Solver const &) = delete;
    Solver &operator=(Solver const &) = delete;
    ~Solver();

    // Solves from initial when given (never returning worse than it), else
    // from a constructed solution. The time limit counts from the call:
    // neighbour lists, the first solution, the first descent and the search
    // all fall within it, and the solve returns at least the first
    // solution: a stop asked for while it is built cuts the construction
    // short, and the stops left are placed without pricing (see
    // construct()). Every draw comes from rng, and with an
    // iteration limit no decision reads the clock, so a seed and an
    // iteration limit fix the result whatever the time limit. Throws
    // std::invalid_argument when initial does not fit the data. When
    // memory runs out, returns the best solution so far (reason
    // OUT_OF_MEMORY), or throws OutOfMemory before there is one.
    [[nodiscard]] SolveResult solve(
        RandomNumberGenerator &rng,
        std::optional<trova::Solution> const &initial,
        StopCallback const &shouldStop = {},
        ProgressCallback const &progress = {});
};
}  // namespace trova::search

#endif  // TROVA_SOLVER_H
