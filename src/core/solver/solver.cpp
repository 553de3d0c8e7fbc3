#include "solver.h"

#include "search/local_search.h"
#include "search/neighbourhood.h"
#include "search/operator_set.h"
#include "construction.h"
#include "incumbents.h"
#include "instance_rules.h"
#include "penalty_manager.h"
#include "search/perturbation.h"
#include "search/reverse_segment.h"
#include "search/swap_star.h"
#include "fleet_schedule.h"
#include "ruin_recreate.h"
#include "failures.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <stdexcept>
#include <string>
#include <utility>

using trova::search::Solver;

namespace trova::search
{
namespace
{
using Clock = std::chrono::steady_clock;

SolverParams const &checked(SolverParams const &params)
{
    if (params.numNeighbours == 0)
        throw std::invalid_argument("num_neighbours must be > 0.");

    if (params.minPerturbations > params.maxPerturbations)
        throw std::invalid_argument(
            "min_perturbations must be <= max_perturbations.");

    // Checks the weights, the target share and the update interval.
    PenaltyManager(penaltyParams(params), 1);

    if (!(params.stop.maxSeconds >= 0))  // also refuses NaN
        throw std::invalid_argument("max_seconds must be >= 0.");

    if (!(params.progressInterval >= 0))
        throw std::invalid_argument("progress_interval must be >= 0.");

    if (!(params.acceptanceThreshold >= 0 && params.acceptanceThreshold < 1))
        throw std::invalid_argument("acceptance_threshold must be in [0, 1).");

    if (params.thresholdHorizon == 0)
        throw std::invalid_argument("threshold_horizon must be > 0.");

    if (!(params.ruinShare <= 1))
        throw std::invalid_argument("ruin_share must be <= 1.");

    if (!(params.ruinMeanRemoved == 0 || params.ruinMeanRemoved >= 1))
        throw std::invalid_argument("ruin_mean_removed must be 0 or >= 1.");

    if (params.restartAfter == 0)
        throw std::invalid_argument("restart_after must be > 0.");

    return params;
}

// The search reads the routes as indices into the data, so they must fit.
void checkFits(trova::Solution const &solution, ProblemData const &data)
{
    auto const fault = []
    {
        return std::invalid_argument(
            "Initial solution does not fit the problem data.");
    };

    // What a solution leaves out counts as much as what it visits: the
    // visited and the unplanned add up to the instance's own counts.
    std::size_t numClients = solution.numClients();
    std::size_t numShipments = solution.numShipments();
    for (auto const &activity : solution.unplanned())
    {
        auto const bound = activity.type == ActivityType::CLIENT
                               ? data.numClients()
                               : data.numShipments();
        if (activity.type == ActivityType::DEPOT || activity.index >= bound)
            throw fault();

        numClients += activity.type == ActivityType::CLIENT;
        numShipments += activity.type == ActivityType::PICKUP;
    }

    if (numClients != data.numClients() || numShipments != data.numShipments())
        throw fault();

    std::vector<std::size_t> used(data.numVehicleTypes(), 0);
    for (auto const &route : solution.routes())
    {
        auto const type = route.vehicleType();
        if (type >= data.numVehicleTypes()
            || ++used[type] > data.vehicleType(type).numAvailable)
            throw fault();

        for (auto const &visit : route.schedule())
        {
            auto const &activity = visit.activity();
            auto const bound
                = activity.type == ActivityType::DEPOT    ? data.numDepots()
                  : activity.type == ActivityType::CLIENT ? data.numClients()
                                                          : data.numShipments();
            if (activity.index >= bound)
                throw fault();
        }
    }
}

// Notes the violations of the solution held in the search with the
// penalty manager, read from its routes as an unloaded copy would show them.
bool registerHeld(PenaltyManager &penalties,
                  Solution const &held,
                  std::vector<Load> &excessLoad)
{
    std::fill(excessLoad.begin(), excessLoad.end(), Load(0));
    bool timeWarp = false;
    bool excessDistance = false;

    auto const &routes = held.routes();
    for (std::size_t idx = 0; idx != routes.size(); ++idx)
    {
        if (!held.inUse(idx))
            continue;

        auto const &route = routes[idx];
        auto const &excess = route.excessLoads();
        for (std::size_t dim = 0;
             dim != std::min(excess.size(), excessLoad.size());
             ++dim)
            excessLoad[dim] += excess[dim];
        timeWarp = timeWarp || route.timeWarp() > Duration(0);
        excessDistance = excessDistance || route.excessDistance() > Distance(0);
    }

    return penalties.registerCandidate(excessLoad, timeWarp, excessDistance);
}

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

  private:
    trova::Solution construct();
};

// Neighbour lists count against the time limit; cut short, the rest of
// the stops get none, and are placed in routes of their own. They stop at
// a share of the limit, as the construction that follows is never cut
// short. A fresh search per solve: its orders and perturbation count then
// depend on this solve's draws only, so repeated solves reproduce.
void SolveRun::prepare(Operators &operators)
{
    if (progress_)
        progress_({true, 0, kept_.elapsed(), Cost(0), Cost(0), false});

    kept_.preparing = "the neighbour lists";
    auto const limit = settings_.neighbourTimeShare * params_.stop.maxSeconds;
    auto neighbours = computeNeighbours(
        data_,
        NeighbourhoodParams(0.2, params_.numNeighbours, true),
        [&] { return kept_.elapsed() >= limit || stopRequested(); });

    kept_.preparing = "the local search";
    auto &perturbation = perturbation_.emplace(
        PerturbationParams(params_.minPerturbations, params_.maxPerturbations));
    auto &search = search_.emplace(data_, std::move(neighbours), perturbation);
    operators.set.addTo(search);
    if (operators.reversal)
        search.addOperator(*operators.reversal);
    if (operators.swapStar)
    {
        search.addOperator(*operators.swapStar);
        if (settings_.pairRoutes)
            search.setRoutePairing(true, settings_.pairNeighbours);
    }

    auto &penalties = penalties_.emplace(penaltyWeights(params_, settings_),
                                         data_.numLoadDimensions());
    auto const &initialWeights
        = kept_.initialWeights.emplace(penalties.costEvaluator());
    kept_.incumbents.emplace(initialWeights);

    // Long runs (the first descent on a large instance) end early too; the
    // clock is read every few stops only.
    search.setStopCallback(
        [this] { return ++asks_ % 16 == 0 && (timeUp() || stopRequested()); });
}

// From the initial solution when given, else a random or constructed one,
// with its first descent.
trova::Solution SolveRun::firstSolution(
    std::optional<trova::Solution> const &initial)
{
    auto &search = *search_;
    auto &incumbents = *kept_.incumbents;
    auto const &initialWeights = *kept_.initialWeights;
    search.shuffle(rng_);
    kept_.preparing = "the first solution";
    auto current = [&]
    {
        if (initial)
        {
            incumbents.offer(*initial);
            kept_.record(0);
            return search(*initial, initialWeights, true);
        }

        if (params_.start == StartMethod::RANDOM)
        {
            trova::Solution random(data_, rng_);
            incumbents.offer(random);
            kept_.record(0);
            return search(random, initialWeights, true);
        }

        return construct();
    }();

    if (incumbents.offer(current))
        kept_.record(0);
    return current;
}

// Built where a unit of any violation costs more than a vehicle, so that it
// stays feasible while vehicles remain. Only an explicit request cuts it
// short, and even then every stop is placed: a solve returns at least this
// solution. The sweep answers at once; on tight instances regret insertion
// follows, and the descent starts from the better of the two.
trova::Solution SolveRun::construct()
{
    auto &search = *search_;
    auto &incumbents = *kept_.incumbents;
    auto const steep = settings_.steepWeight;
    CostEvaluator const constructionWeights(
        std::vector<double>(data_.numLoadDimensions(), steep), steep, steep);
    auto const stop = [this] { return stopRequested(); };
    auto const build = [&](ConstructionMethod method)
    {
        bool const complete
            = trova::search::construct(search, constructionWeights, method, rng_, stop);
        auto built = search.solution().unload();
        if (incumbents.offer(built))
            kept_.record(0);
        return std::pair(complete, std::move(built));
    };

    // The method that answers first, and whether regret follows it.
    auto const [first, thenRegret] = [&]() -> std::pair<ConstructionMethod, bool>
    {
        switch (params_.start)
        {
            case StartMethod::SWEEP:
                return {ConstructionMethod::SWEEP, false};
            case StartMethod::REGRET:
                return {ConstructionMethod::REGRET, false};
            case StartMethod::SAVINGS:
                return {ConstructionMethod::SAVINGS, false};
            default:
                break;
        }
        auto const preferred = defaultConstruction(data_);
        if (preferred == ConstructionMethod::REGRET)
            return {ConstructionMethod::SWEEP, true};
        return {preferred, false};
    }();

    auto [complete, constructed] = build(first);
    if (thenRegret && complete && !timeUp() && !stopRequested())
    {
        auto [done, second] = build(ConstructionMethod::REGRET);
        complete = done;
        auto const &initialWeights = *kept_.initialWeights;
        if (initialWeights.penalisedCost(second)
            < initialWeights.penalisedCost(constructed))
            constructed = std::move(second);
        else
            search.load(constructed);
    }

    if (!complete || timeUp() || stopRequested())
        return constructed;
    // The first descent keeps the steep weights: from a feasible start it
    // stays feasible, a usable answer at once.
    return search.rerun(constructionWeights, true);
}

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
    }

    // Why the search ends before the next iteration, if it does; reports
    // progress at its interval otherwise.
    std::optional<StopReason> ends(SolveRun &run);

    // One iteration, after ends(); false when a stop cut its local search
    // short.
    bool iterate();

  private:
    // Share of the budget used, which the acceptance threshold decays
    // over. The clock only counts when no iteration limit is set.
    [[nodiscard]] double budgetUsed(std::uint64_t iteration, double now) const;

    // Moves on to the candidate the search holds, or back to the current
    // solution.
    void decide(bool fleetStep,
                double threshold,
                std::optional<trova::Solution> &candidate);
};

std::optional<StopReason> SearchLoop::ends(SolveRun &run)
{
    auto const &stop = params_.stop;
    auto const &incumbents = *kept_.incumbents;
    if (stop.targetCost && incumbents.hasFeasible()
        && incumbents.bestCost() <= *stop.targetCost)
        return StopReason::TARGET;
    if (kept_.iteration >= stop.maxIterations)
        return StopReason::ITERATIONS;
    if (kept_.iteration - lastImproved_ >= stop.maxNoImprovement)
        return StopReason::NO_IMPROVEMENT;

    auto const now = now_ = kept_.elapsed();
    if (now >= stop.maxSeconds)
        return StopReason::TIME;
    if (run.stopRequested())
        return StopReason::REQUESTED;

    if (run.progress() && now - lastProgress_ >= params_.progressInterval)
    {
        lastProgress_ = now;
        run.progress()({false,
                        kept_.iteration,
                        now,
                        currentCost_,
                        incumbents.bestCost(),
                        incumbents.best().isFeasible()});
    }
    return std::nullopt;
}

double SearchLoop::budgetUsed(std::uint64_t iteration, double now) const
{
    auto const &stop = params_.stop;
    if (stop.maxIterations != std::numeric_limits<std::uint64_t>::max())
        return static_cast<double>(iteration)
               / static_cast<double>(stop.maxIterations);
    if (std::isfinite(stop.maxSeconds) && stop.maxSeconds > 0)
        return std::min(now / stop.maxSeconds, 1.0);
    return static_cast<double>(iteration % params_.thresholdHorizon)
           / static_cast<double>(params_.thresholdHorizon);
}

bool SearchLoop::iterate()
{
    auto &incumbents = *kept_.incumbents;
    auto &iteration = kept_.iteration;
    auto const threshold
        = settings_.acceptance * (1 - budgetUsed(iteration, now_));
    ++iteration;

    search_.shuffle(rng_);
    bool const fleetStep = fleet_.starts(
        iteration, incumbents.hasFeasible(), incumbents.best().numRoutes());
    bool const fleetPhase = fleet_.inPhase(iteration);
    search_.setEmptyRoutes(!fleetPhase);
    ruinRecreate_.setEmptyRoutes(!fleetPhase);

    // Fleet phases ruin only where every iteration does; elsewhere they
    // perturb, as measured on vehicles first instances. (Mixing in
    // perturbations once the best stalled measured worse on large
    // instances and no better on mid-size ones.)
    auto const share = settings_.ruinShare;
    bool const ruin = fleetPhase ? share >= 1
                                 : share >= 1 || (share > 0 && rng_.rand() < share);
    if (fleetStep || reloadBest_)
    {
        search_.load(incumbents.best());
        reloadBest_ = false;
    }

    auto &held = search_.solution();
    held.checkpoint();
    if (fleetStep)
        ruinRecreate_.removeRoute(*costEvaluator_, rng_);
    else if (ruin)
        ruinRecreate_(*costEvaluator_, rng_);

    if (fleetStep || ruin)
        search_.improveInPlace(*costEvaluator_);
    else
        search_.rerunInPlace(*costEvaluator_, false);

    // The candidate is priced where the search holds it, and unloaded only
    // when it may change an incumbent.
    std::optional<trova::Solution> candidate;
    auto const &initialWeights = *kept_.initialWeights;
    if ((search_.stopped()
         || incumbents.mayChange(initialWeights.penalisedCost(held)))
        && incumbents.offer(candidate.emplace(held.unload())))
    {
        lastImproved_ = iteration;
        kept_.record(iteration);
    }

    // A stopped run's candidate is a valid solution, but not a finished
    // step of the search.
    if (search_.stopped())
        return false;

    decide(fleetStep, threshold, candidate);
    return true;
}

void SearchLoop::decide(bool fleetStep,
                        double threshold,
                        std::optional<trova::Solution> &candidate)
{
    auto &held = search_.solution();
    auto const &incumbents = *kept_.incumbents;
    auto const candidateCost = costEvaluator_->penalisedCost(held);

    // Earlier costs were priced at the old weights: the current solution is
    // priced again where it is held, the candidate kept aside meanwhile.
    bool restored = false;
    if (registerHeld(penalties_, held, excessLoad_))
    {
        if (!candidate)
            candidate.emplace(held.unload());
        held.restore();
        restored = true;
        currentCost_ = costEvaluator_->penalisedCost(held);
        recordCost_ = std::min(
            currentCost_, costEvaluator_->penalisedCost(incumbents.overall()));
    }

    auto const bound = static_cast<double>(recordCost_.get())
                       + threshold * std::abs(static_cast<double>(recordCost_.get()));

    // A fleet step's candidate is taken up whatever it costs, so that the
    // search goes on to repair it.
    bool const accepted = fleetStep || candidateCost < currentCost_
                          || static_cast<double>(candidateCost.get()) <= bound;
    if (accepted)
    {
        if (restored)
            search_.load(*candidate);
        currentCost_ = candidateCost;
        recordCost_ = std::min(recordCost_, currentCost_);
    }
    else if (!restored)
        held.restore();

    auto const stalled = kept_.iteration - lastImproved_;
    if (stalled != 0 && stalled % settings_.restartAfter == 0)
    {
        reloadBest_ = true;
        currentCost_ = costEvaluator_->penalisedCost(incumbents.best());
        recordCost_ = std::min(recordCost_, currentCost_);
    }
}

StopReason SolveRun::search(trova::Solution const &current)
{
    SearchLoop loop(
        data_, params_, settings_, kept_, rng_, *search_, *penalties_, current);
    while (true)
    {
        if (auto const reason = loop.ends(*this))
            return *reason;
        if (!loop.iterate())
            return requested_ ? StopReason::REQUESTED : StopReason::TIME;
    }
}
}  // namespace

struct Solver::Impl
{
    Operators operators;
    Kept kept;

    Impl(ProblemData const &data, SolverParams const &params)
        : operators(data, params)
    {
    }
};
}  // namespace trova::search

Solver::Solver(ProblemData const &data, SolverParams params)
    : data_(data),
      params_(checked(params)),
      impl_(std::make_unique<Impl>(data, params_))
{
}

Solver::~Solver() = default;

trova::search::SolveResult Solver::solve(
    RandomNumberGenerator &rng,
    std::optional<trova::Solution> const &initial,
    StopCallback const &shouldStop,
    ProgressCallback const &progress)
try
{
    auto &kept = impl_->kept;
    kept.incumbents.reset();
    kept.history.clear();
    kept.iteration = 0;
    kept.preparing = "the search";
    kept.started = Clock::now();

    if (initial)
        checkFits(*initial, data_);

    SolveRun run(data_, params_, kept, rng, shouldStop, progress);
    run.prepare(impl_->operators);
    auto const current = run.firstSolution(initial);
    auto const reason = run.search(current);
    return kept.result(reason);
}
catch (std::bad_alloc const &)
{
    auto &kept = impl_->kept;
    if (!kept.incumbents || kept.incumbents->empty())
        throw OutOfMemory(
            std::string("Memory ran out while making ") + kept.preparing
            + " of " + std::to_string(static_cast<std::size_t>(numStops(data_)))
            + " stops: there is no solution to return.");
    // Memory may have run out between finding the best and noting it; the
    // search's memory is freed by now.
    if (kept.history.empty())
        kept.record(kept.iteration);
    return kept.result(StopReason::OUT_OF_MEMORY);
}
