#include "solve_run.h"

#include "construction.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

namespace trova::search
{
namespace
{
// Notes the violations of the solution held in the search with the
// penalty manager, read from its routes as an unloaded copy would show them.
bool registerHeld(PenaltyManager &penalties,
                  Solution const &held,
                  std::vector<Load> &excessLoad)
{
    std::fill(excessLoad.begin(), excessLoad.end(), Load(0));
    bool timeWarp = false;
    bool excessDistance = false;
    bool excessStops = false;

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
        excessStops = excessStops || route.excessStops() != 0;
    }

    return penalties.registerCandidate(
        excessLoad, timeWarp, excessDistance, excessStops);
}
}  // namespace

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
    if (params_.numThreads > 1)
        neighbours_.emplace(neighbours);
    prepareSearch(operators, std::move(neighbours));
}

void SolveRun::prepareSearch(Operators &operators, Neighbours neighbours)
{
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

bool SearchLoop::minimiseFleet(SolveRun &run,
                               std::uint64_t rounds,
                               double timeShare)
{
    // The clock only counts without an iteration limit, as for the
    // threshold: a seed and an iteration limit then fix every slice.
    auto &incumbents = *kept_.incumbents;
    auto const start = kept_.elapsed();
    bool const clocked = params_.stop.maxIterations
                         == std::numeric_limits<std::uint64_t>::max();
    if (clocked && poolSeconds_ >= timeShare * start)
        return false;

    auto const overdue = [&]
    {
        auto const now = kept_.elapsed();
        return (clocked && poolSeconds_ + (now - start) >= timeShare * now)
               || run.timeUp() || run.stopRequested();
    };
    auto const iteration = kept_.iteration;
    bool const resume = pool_ && poolRoutes_ == incumbents.best().numRoutes();
    if (resume)
        search_.load(*pool_);

    minimiser_->run(
        rounds,
        rng_,
        [&](trova::Solution const &fewer)
        {
            if (incumbents.offer(fewer))
            {
                lastImproved_ = iteration;
                kept_.record(iteration);
            }
        },
        overdue,
        resume);
    poolSeconds_ += kept_.elapsed() - start;

    pool_.reset();
    if (!minimiser_->absent().empty())
    {
        pool_.emplace(search_.solution().unload());
        poolRoutes_ = incumbents.best().numRoutes();
    }

    // What the pool could not place is squeezed in at a penalty, for the
    // fleet phase to repair. Its rounds' checkpoints hold partial
    // solutions: none may be restored as the step's start.
    ruinRecreate_.insertWithin(minimiser_->absent(), *costEvaluator_, rng_);
    search_.solution().endCheckpoint();
    return true;
}

bool SearchLoop::iterate(SolveRun &run)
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
    // Emptying a short route and repairing at a penalty brings the fleet
    // down fast at first; once that stalls, the pool takes its turns.
    if (fleetStep
        && !(minimiser_ && fleet_.failures() >= settings_.fleetPoolAfter
             && minimiseFleet(run, settings_.fleetRounds, settings_.fleetTimeShare)))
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

void SearchLoop::restartFrom(trova::Solution const &solution)
{
    kept_.incumbents->offer(solution);
    search_.load(solution);
    reloadBest_ = false;
    currentCost_ = costEvaluator_->penalisedCost(solution);
    recordCost_ = std::min(recordCost_, currentCost_);
}

StopReason SolveRun::search(trova::Solution const &current)
{
    if (params_.numThreads > 1)
        return searchParallel(current);

    SearchLoop loop(
        data_, params_, settings_, kept_, rng_, *search_, *penalties_, current);
    while (true)
    {
        if (auto const reason = loop.ends(*this))
            return *reason;
        if (!loop.iterate(*this))
            return requested_ ? StopReason::REQUESTED : StopReason::TIME;
    }
}
}  // namespace trova::search
