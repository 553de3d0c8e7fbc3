#ifndef TROVA_SOLVER_SOLVE_RUN_H
#define TROVA_SOLVER_SOLVE_RUN_H

#include "solver.h"

#include "search/local_search.h"
#include "search/neighbourhood.h"
#include "search/operator_set.h"
#include "search/perturbation.h"
#include "search/reverse_segment.h"
#include "search/swap_star.h"
#include "fleet_minimiser.h"
#include "fleet_schedule.h"
#include "incumbents.h"
#include "instance_rules.h"
#include "penalty_manager.h"
#include "ruin_recreate.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <vector>

namespace trova::search
{
using Clock = std::chrono::steady_clock;

// What a solve that runs out of memory still returns: kept outside the
// frames that the failure unwinds, which frees the search's memory.
struct Kept
{
    Clock::time_point started;
    std::optional<CostEvaluator> initialWeights;
    std::optional<Incumbents> incumbents;
    std::vector<HistoryEntry> history;
    std::uint64_t iteration = 0;
    char const *preparing = "";  // what the solve makes, for messages

    [[nodiscard]] double elapsed() const
    {
        return std::chrono::duration<double>(Clock::now() - started).count();
    }

    void record(std::uint64_t at)
    {
        history.push_back({at,
                           elapsed(),
                           incumbents->bestCost(),
                           incumbents->best().isFeasible()});
    }

    // Copies first: one that runs out of memory leaves the history whole
    // for the result of the failure.
    [[nodiscard]] SolveResult result(StopReason reason)
    {
        trova::Solution best = incumbents->best();
        CostEvaluator weights = *initialWeights;
        auto const feasible = best.isFeasible();
        return {std::move(best),
                incumbents->bestCost(),
                feasible,
                iteration,
                elapsed(),
                reason,
                std::move(history),
                std::move(weights)};
    }
};

// The operators a solver adds to each solve's local search.
struct Operators
{
    OperatorSet set;

    // The solver's own addition to the local search's operators: where it
    // applies, reversing a stretch of a route measured a clear gain on
    // long routes.
    std::optional<ReverseSegment> reversal;
    std::optional<SwapStar> swapStar;

    Operators(ProblemData const &data, SolverParams const &params)
        : set(data)
    {
        if (ReverseSegment::supports(data))
            reversal.emplace(data);
        // Its ranking ignores time: with windows it measured no gain for
        // the iterations it costs.
        if (params.swapStar && SwapStar::supports(data)
            && !data.hasTimeWindows())
            swapStar.emplace(data);
    }
};

// One solve, in its phases: prepare (neighbour lists, local search,
// weights), the first solution (construction and first descent), and the
// search. The caller's stop answer is latched: an interrupt it reports once
// may not be reported again.
class SolveRun
{
    ProblemData const &data_;
    SolverParams const &params_;
    SolveSettings const settings_;
    Kept &kept_;
    RandomNumberGenerator &rng_;
    Solver::StopCallback const &shouldStop_;
    Solver::ProgressCallback const &progress_;
    bool requested_ = false;

    std::optional<PerturbationManager> perturbation_;
    std::optional<LocalSearch> search_;
    std::optional<PenaltyManager> penalties_;
    std::optional<Neighbours> neighbours_;  // for the search threads
    std::uint64_t asks_ = 0;

  public:
    SolveRun(ProblemData const &data,
             SolverParams const &params,
             Kept &kept,
             RandomNumberGenerator &rng,
             Solver::StopCallback const &shouldStop,
             Solver::ProgressCallback const &progress)
        : data_(data),
          params_(params),
          settings_(deriveSettings(data, params)),
          kept_(kept),
          rng_(rng),
          shouldStop_(shouldStop),
          progress_(progress)
    {
    }

    bool stopRequested()
    {
        requested_ = requested_ || (shouldStop_ && shouldStop_());
        return requested_;
    }

    [[nodiscard]] bool requested() const { return requested_; }

    [[nodiscard]] Solver::ProgressCallback const &progress() const
    {
        return progress_;
    }

    bool timeUp() const { return kept_.elapsed() >= params_.stop.maxSeconds; }

    void prepare(Operators &operators);
    trova::Solution firstSolution(std::optional<trova::Solution> const &initial);
    StopReason search(trova::Solution const &current);

    // The search on params.numThreads threads, in epochs: each thread
    // searches from the best solution for an epoch of iterations, then the
    // best of all is shared and every thread goes on from it. This thread
    // answers stops and progress meanwhile; the others never call back.
    StopReason searchParallel(trova::Solution const &current);

    // A search thread's own local search, weights and incumbents, on the
    // neighbour lists the solve made.
    void prepareSearch(Operators &operators, Neighbours neighbours);

    [[nodiscard]] LocalSearch &localSearch() { return *search_; }
    [[nodiscard]] PenaltyManager &penalties() { return *penalties_; }
    [[nodiscard]] SolveSettings const &settings() const { return settings_; }

  private:
    trova::Solution construct();
};

// The search's loop state: the current solution is held in the local
// search from one iteration to the next, and a candidate that is turned
// down is undone from a checkpoint, which costs the routes it changed, not
// a copy of the whole solution.
class SearchLoop
{
    ProblemData const &data_;
    SolverParams const &params_;
    SolveSettings const &settings_;
    Kept &kept_;
    RandomNumberGenerator &rng_;
    LocalSearch &search_;
    PenaltyManager &penalties_;
    RuinRecreate ruinRecreate_;
    FleetSchedule fleet_;
    std::optional<FleetMinimiser> minimiser_;  // where vehicles come first
    // Where the pool left off, and the best's routes then: it goes on from
    // there while the best keeps them.
    std::optional<trova::Solution> pool_;
    std::size_t poolRoutes_ = 0;
    double poolSeconds_ = 0;

    CostEvaluator const *costEvaluator_;
    Cost currentCost_;
    Cost recordCost_;
    std::vector<Load> excessLoad_;
    bool reloadBest_ = false;  // after a restart, the search goes back to best
    std::uint64_t lastImproved_ = 0;
    double lastProgress_ = 0;
    double now_ = 0;  // when the last iteration was asked for

    static RuinParams ruinParams(SolveSettings const &settings)
    {
        RuinParams out;
        out.meanRemoved = settings.meanRemoved;
        return out;
    }

  public:
    SearchLoop(ProblemData const &data,
               SolverParams const &params,
               SolveSettings const &settings,
               Kept &kept,
               RandomNumberGenerator &rng,
               LocalSearch &search,
               PenaltyManager &penalties,
               trova::Solution const &current)
        : data_(data),
          params_(params),
          settings_(settings),
          kept_(kept),
          rng_(rng),
          search_(search),
          penalties_(penalties),
          ruinRecreate_(data, search, ruinParams(settings)),
          fleet_(settings.fleetPhases,
                 params.fleetPhaseIterations,
                 params.fleetInterval),
          costEvaluator_(&penalties.costEvaluator()),
          currentCost_(costEvaluator_->penalisedCost(current)),
          recordCost_(currentCost_),
          excessLoad_(data.numLoadDimensions())
    {
        if (settings.fleetMinimiser)
            minimiser_.emplace(data,
                               search,
                               ruinRecreate_,
                               settings.vehicleBound,
                               settings.steepWeight);
    }

    // Why the search ends before the next iteration, if it does; reports
    // progress at its interval otherwise.
    std::optional<StopReason> ends(SolveRun &run);

    // Goes on from the given solution, as after a restart.
    void restartFrom(trova::Solution const &solution);

    // One iteration, after ends(); false when a stop cut its local search
    // short.
    bool iterate(SolveRun &run);

  private:
    // Share of the budget used, which the acceptance threshold decays
    // over. The clock only counts when no iteration limit is set.
    [[nodiscard]] double budgetUsed(std::uint64_t iteration, double now) const;

    // Empties routes from the best solution, loaded in the search, for up
    // to the given rounds while the pool's time stays within its share of
    // the time so far, then inserts at a penalty what is still out. False
    // when the pool has had its share already.
    bool minimiseFleet(SolveRun &run, std::uint64_t rounds, double timeShare);

    // Moves on to the candidate the search holds, or back to the current
    // solution.
    void decide(bool fleetStep,
                double threshold,
                std::optional<trova::Solution> &candidate);
};
}  // namespace trova::search

#endif  // TROVA_SOLVER_SOLVE_RUN_H
