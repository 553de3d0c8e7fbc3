#include "solver.h"

#include "search/local_search.h"
#include "search/neighbourhood.h"
#include "search/operator_set.h"
#include "construction.h"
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
PenaltyParams penaltyParams(SolverParams const &params)
{
    PenaltyParams out;
    out.initialLoadPenalty = params.initialLoadPenalty;
    out.initialTimeWarpPenalty = params.initialTimeWarpPenalty;
    out.initialDistancePenalty = params.initialDistancePenalty;
    out.initialStopsPenalty = params.initialLoadPenalty;
    out.targetFeasible = params.targetFeasible;
    out.updateInterval = params.penaltyUpdateInterval;
    return out;
}

// Nearly the most one vehicle can add to a solution's cost: its fixed cost
// and its dearest round trip from its start depot to a stop and on to its
// end depot. A unit of excess load, time warp or distance weighted more
// than this costs more than any vehicle it could save, so the weights may
// rise that far: vehicles first objectives then still find feasibility.
// Reads O(stops) entries per distinct depot pair, never whole matrices.
double vehicleCostBound(ProblemData const &data, bool withFixedCost = true)
{
    std::vector<std::size_t> stops;
    stops.reserve(data.numClients() + 2 * data.numShipments());
    for (auto const &client : data.clients())
        stops.push_back(client.location);
    for (auto const &shipment : data.shipments())
    {
        stops.push_back(shipment.pickup.location);
        stops.push_back(shipment.delivery.location);
    }

    struct Trip
    {
        std::size_t profile, start, end;
        double distance, duration;
    };
    std::vector<Trip> trips;  // the longest round trip per depot pair

    double bound = 0;
    for (std::size_t type = 0; type != data.numVehicleTypes(); ++type)
    {
        auto const &vehicle = data.vehicleType(type);
        auto const start = data.depots()[vehicle.startDepot].location;
        auto const end = data.depots()[vehicle.endDepot].location;
        Trip key{vehicle.profile, start, end, 0, 0};

        auto found = std::find_if(trips.begin(),
                                  trips.end(),
                                  [&](Trip const &trip)
                                  {
                                      return trip.profile == key.profile
                                             && trip.start == key.start
                                             && trip.end == key.end;
                                  });
        if (found == trips.end())
        {
            auto const &dist = data.distanceMatrix(vehicle.profile);
            auto const &dur = data.durationMatrix(vehicle.profile);
            for (auto const stop : stops)
            {
                key.distance = std::max(
                    key.distance,
                    static_cast<double>(dist(start, stop).get())
                        + static_cast<double>(dist(stop, end).get()));
                key.duration = std::max(
                    key.duration,
                    static_cast<double>(dur(start, stop).get())
                        + static_cast<double>(dur(stop, end).get()));
            }
            trips.push_back(key);
            found = trips.end() - 1;
        }

        bound = std::max(
            bound,
            (withFixedCost ? static_cast<double>(vehicle.fixedCost) : 0.0)
                + found->distance * static_cast<double>(vehicle.unitDistanceCost)
                + found->duration
                      * static_cast<double>(vehicle.unitDurationCost));
    }
    return bound;
}

// Whether every vehicle costs more to use than any one trip could add in
// distance and duration: then fewer vehicles come first, and the solver
// tries to empty routes now and then.
bool fleetFirst(ProblemData const &data)
{
    if (data.numVehicleTypes() == 0)
        return false;

    auto minFixed = std::numeric_limits<double>::infinity();
    for (auto const &vehicle : data.vehicleTypes())
        minFixed = std::min(minFixed, static_cast<double>(vehicle.fixedCost));
    return minFixed > 0 && minFixed >= vehicleCostBound(data, false);
}

// Where vehicles come first, a unit of violation at the usual starting
// weights costs next to nothing against a vehicle: the search crowds the
// stops into a few badly infeasible routes and needs a thousand iterations
// or more to raise the weights again. There the weights start at the
// geometric mean of the given ones and the steep weight at which a unit
// of violation costs a vehicle. Measured at 5 s on the Li & Lim instances
// of 100 and 200 stops, two seeds: the best known fleet after 0.01-1.1 s
// instead of 0.02-3.8 s (starting anywhere from 1,000 to 10 million did
// as well).
void startNearVehicleCost(PenaltyParams &weights, double steep)
{
    for (auto *weight : {&weights.initialLoadPenalty,
                         &weights.initialTimeWarpPenalty,
                         &weights.initialDistancePenalty,
                         &weights.initialStopsPenalty})
        *weight = std::max(*weight, std::sqrt(*weight * steep));
}

// Clients, and pickups and deliveries of shipments.
double numStops(ProblemData const &data)
{
    return static_cast<double>(data.numClients() + 2 * data.numShipments());
}

// Where the solver tries now and then to empty a route: where vehicles come
// first, and on instances without shipments of fewer than
// FLEET_PHASE_MAX_STOPS stops (with time windows, of at least
// FLEET_PHASE_MIN_STOPS_WINDOWS), where a search that keeps one
// route too many often stays there. Measured at 60 s over three seeds:
// 153 clients ended at 0.16% above the best known (23 routes) with phases
// and at 0.60% (24 routes) without, the instances up to 500 clients at
// 0.32% against 0.40% on average; from 600 to 1,000 clients phases lost
// (0.96% against 0.85%). With time windows (and the doubled acceptance
// threshold below) they gained from 150 stops: at 60 s on 200 and 400
// clients, over eight seeds, 0.11% against 0.13%; on 100 clients at 5 s
// they lost (0.097% against 0.086%, over four seeds).
inline constexpr double FLEET_PHASE_MAX_STOPS = 550;
inline constexpr double FLEET_PHASE_MIN_STOPS_WINDOWS = 150;

// Beyond this many stops, the exchange of clients between overlapping
// routes takes up a pair of routes only when both changed, and pairs a
// route only with those of its stops' nearest few neighbours.
inline constexpr double SWAP_STAR_FULL_STOPS = 2'000;
inline constexpr std::size_t SWAP_STAR_PAIR_NEIGHBOURS = 3;

bool fleetPhasesApply(ProblemData const &data)
{
    if (fleetFirst(data))
        return true;

    if (data.numShipments() != 0 || numStops(data) >= FLEET_PHASE_MAX_STOPS)
        return false;

    return !data.hasTimeWindows()
           || numStops(data) >= FLEET_PHASE_MIN_STOPS_WINDOWS;
}

// Where ruin and recreate measured better than perturbations: capacitated
// instances without shipments and time windows, of 150 stops or more, ruin
// at every iteration; with time windows, on as many stops, at one in
// RUIN_SHARE_WINDOWS (measured at 60 s on 200 and 400 clients: mean gap
// 0.21% at 0.3, 0.23% at 0.6 and 0.68% at 1, against 0.31% with
// perturbations only). With shipments and on smaller instances,
// perturbations did better so far.
inline constexpr std::size_t RUIN_MIN_STOPS = 150;
inline constexpr double RUIN_SHARE_WINDOWS = 0.3;

double defaultRuinShare(ProblemData const &data)
{
    if (data.numShipments() != 0 || data.numClients() < RUIN_MIN_STOPS)
        return 0;
    return data.hasTimeWindows() ? RUIN_SHARE_WINDOWS : 1;
}

// Stops a ruin removes on average, unless the parameters say: 10 up to
// 1,000 stops, then one in a hundred, up to 40. Each iteration also costs
// some work in proportion to the instance, which larger ruins share out:
// measured at 60 s, 40 gave 3.4% on 4,000 stops where 10 gave 5.6%, and
// 80 gave 4.4%.
double meanRemoved(SolverParams const &params, ProblemData const &data)
{
    if (params.ruinMeanRemoved > 0)
        return params.ruinMeanRemoved;

    return std::clamp(numStops(data) / 100, 10.0, 40.0);
}

// Chooses between ruin and recreate and a perturbation, by the share the
// parameters give or else by the instance. (Mixing in perturbations once
// the best stalled measured worse on large instances and no better on
// mid-size ones.)
class MoveChooser
{
    double share_;

  public:
    MoveChooser(double share, ProblemData const &data)
        : share_(share >= 0 ? share : defaultRuinShare(data))
    {
    }

    // Fleet phases ruin only where every iteration does; elsewhere they
    // perturb, as measured on vehicles first instances.
    [[nodiscard]] bool phasesRuin() const { return share_ >= 1; }

    bool ruinNext(RandomNumberGenerator &rng) const
    {
        return share_ >= 1 || (share_ > 0 && rng.rand() < share_);
    }
};

// Share of the acceptance threshold that applies at this size. One
// iteration changes a few dozen stops wherever the instance is, so a
// fraction of the whole cost lets the current solution drift further, the
// more stops there are: beyond 4,000 stops the threshold shrinks with the
// square of the size. Measured at 120 s: 0.0003 and 0.0001 of the record
// gave 3.9% on 7,000 stops where 0.001 gave 4.6%, and 0.0001 gave 5.0% on
// 11,000 where 0.001 gave 6.0%; 4,000 stops kept 0.001 (2.9%, against 3.7%
// at 0.0003).
inline constexpr double FULL_THRESHOLD_STOPS = 4'000;

// With time windows and without shipments the threshold doubles: at 60 s
// on 200 and 400 clients, over six seeds, the mean gap fell from 0.17% to
// 0.12%, lower on every instance that was not already solved (three times
// the fraction gave 0.15%, one and a half times 0.18%); on 100 clients at
// 5 s from 0.14% to 0.01%. With shipments it lost (on 400 stops, 0.21%
// against 0.62% at 60 s over two seeds).
inline constexpr double THRESHOLD_WINDOWS_FACTOR = 2;

double thresholdScale(ProblemData const &data)
{
    auto const ratio
        = std::min(1.0, FULL_THRESHOLD_STOPS / std::max(numStops(data), 1.0));
    auto const windows = data.hasTimeWindows() && data.numShipments() == 0
                             ? THRESHOLD_WINDOWS_FACTOR
                             : 1;
    return windows * ratio * ratio;
}

// Iterations without improving the best after which the search goes back
// to it. Beyond RESTART_FULL_STOPS stops, a fifth of the given count: the
// large instances measured better with restarts after 2,000 iterations than
// after 10,000 (at 120 s, Antwerp2 3.2% against 3.6% on average over three
// and four runs; Leuven2 2.0% against 2.2%), the smaller ones worse.
inline constexpr double RESTART_FULL_STOPS = 2'000;

std::uint64_t restartInterval(SolverParams const &params,
                              ProblemData const &data)
{
    if (numStops(data) <= RESTART_FULL_STOPS)
        return params.restartAfter;
    return std::max<std::uint64_t>(1, params.restartAfter / 5);
}

// Share of the time limit the neighbour lists may take. At 30,000 clients
// the construction after lists cut at the limit took 0.15-0.2 s, so that a
// 1 s solve returned after 1.2 s.
inline constexpr double NEIGHBOUR_TIME_SHARE = 0.8;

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

// The best feasible and the best overall solution. Both are compared at the
// initial weights, which a feasible solution's cost does not depend on, so
// that what is returned does not depend on how the weights drifted.
class Incumbents
{
    CostEvaluator const &costEvaluator_;
    std::optional<trova::Solution> feasible_;
    Cost feasibleCost_ = Cost(0);
    std::optional<trova::Solution> overall_;
    Cost overallCost_ = Cost(0);
    bool overallComplete_ = false;

    // A run stopped during its repair may leave required stops out, which
    // costs nothing in a penalised cost: such a candidate never replaces a
    // best that has them all.
    [[nodiscard]] bool beatsOverall(trova::Solution const &candidate,
                                    Cost cost) const
    {
        if (!overall_ || candidate.isComplete() != overallComplete_)
            return !overall_ || candidate.isComplete();
        return cost < overallCost_;
    }

  public:
    explicit Incumbents(CostEvaluator const &costEvaluator)
        : costEvaluator_(costEvaluator)
    {
    }

    // Returns true when the best solution (feasible first) improved.
    bool offer(trova::Solution const &candidate)
    {
        auto const cost = costEvaluator_.penalisedCost(candidate);
        bool improved = false;
        if (candidate.isFeasible() && (!feasible_ || cost < feasibleCost_))
        {
            // Copied aside first: a copy that runs out of memory leaves the
            // incumbent whole, to be returned.
            trova::Solution copy = candidate;
            feasible_ = std::move(copy);
            feasibleCost_ = cost;
            improved = true;
        }

        if (beatsOverall(candidate, cost))
        {
            trova::Solution copy = candidate;
            overall_ = std::move(copy);
            overallCost_ = cost;
            overallComplete_ = overall_->isComplete();
            improved = improved || !feasible_;
        }

        return improved;
    }

    [[nodiscard]] bool empty() const { return !overall_; }

    [[nodiscard]] trova::Solution const &best() const
    {
        return feasible_ ? *feasible_ : *overall_;
    }

    [[nodiscard]] Cost bestCost() const
    {
        return feasible_ ? feasibleCost_ : overallCost_;
    }

    [[nodiscard]] bool hasFeasible() const { return feasible_.has_value(); }

    // Whether offering a candidate of this cost could change either
    // incumbent: the best overall never costs more than the best feasible.
    [[nodiscard]] bool mayChange(Cost cost) const
    {
        return !feasible_ || cost < feasibleCost_;
    }

    [[nodiscard]] trova::Solution const &overall() const { return *overall_; }
};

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

struct Solver::Impl
{
    OperatorSet operators;

    // The solver's own addition to the local search's operators: where it
    // applies, reversing a stretch of a route measured a clear gain on
    // long routes.
    std::optional<ReverseSegment> reversal;
    std::optional<SwapStar> swapStar;

    // What a solve that runs out of memory still returns: kept outside the
    // frames that the failure unwinds, which frees the search's memory.
    std::chrono::steady_clock::time_point started;
    std::optional<CostEvaluator> initialWeights;
    std::optional<Incumbents> incumbents;
    std::vector<HistoryEntry> history;
    std::uint64_t iteration = 0;
    char const *preparing = "";  // what the solve makes, for messages

    Impl(ProblemData const &data, SolverParams const &params)
        : operators(data)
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
    using Clock = std::chrono::steady_clock;
    auto &kept = *impl_;
    kept.incumbents.reset();
    kept.history.clear();
    kept.iteration = 0;
    kept.preparing = "the search";
    auto const started = kept.started = Clock::now();
    auto const elapsed = [&started]
    {
        return std::chrono::duration<double>(Clock::now() - started).count();
    };

    if (initial)
        checkFits(*initial, data_);

    auto const &stop = params_.stop;

    // The caller's answer is latched: an interrupt it reports once may not
    // be reported again.
    bool requested = false;
    auto const stopRequested = [&]
    {
        requested = requested || (shouldStop && shouldStop());
        return requested;
    };

    auto const timeUp = [&] { return elapsed() >= stop.maxSeconds; };
    auto const preparing = [&]
    {
        if (progress)
            progress({true, 0, elapsed(), Cost(0), Cost(0), false});
    };

    // Neighbour lists count against the time limit; cut short, the rest of
    // the stops get none, and are placed in routes of their own. They stop
    // at a share of the limit, as the construction that follows is never
    // cut short.
    preparing();
    kept.preparing = "the neighbour lists";
    auto neighbours = computeNeighbours(
        data_,
        NeighbourhoodParams(0.2, params_.numNeighbours, true),
        [&]
        {
            return elapsed() >= NEIGHBOUR_TIME_SHARE * stop.maxSeconds
                   || stopRequested();
        });

    // A fresh search per solve: its orders and perturbation count then
    // depend on this solve's draws only, so repeated solves reproduce.
    kept.preparing = "the local search";
    PerturbationManager perturbation(
        PerturbationParams(params_.minPerturbations, params_.maxPerturbations));
    LocalSearch search(data_, std::move(neighbours), perturbation);
    impl_->operators.addTo(search);
    if (impl_->reversal)
        search.addOperator(*impl_->reversal);
    if (impl_->swapStar)
    {
        // Beyond the limit every pair with one changed route took up all
        // but a twentieth of the iterations, and lost on two of the three
        // large instances measured; pairs of two changed routes (what a
        // ruin mixed) gained on all three, and more with three neighbours
        // pairing routes than with six or twenty.
        search.addOperator(*impl_->swapStar);
        if (numStops(data_) > SWAP_STAR_FULL_STOPS)
            search.setRoutePairing(true, SWAP_STAR_PAIR_NEIGHBOURS);
    }

    auto const vehicleBound = vehicleCostBound(data_);
    auto const steep = std::max(1.0, 2 * vehicleBound);
    auto weights = penaltyParams(params_);
    weights.maxPenalty = std::max(weights.maxPenalty, steep);
    if (fleetFirst(data_))
        startNearVehicleCost(weights, steep);
    PenaltyManager penalties(weights, data_.numLoadDimensions());
    auto const &initialWeights
        = kept.initialWeights.emplace(penalties.costEvaluator());
    auto &incumbents = kept.incumbents.emplace(initialWeights);

    // Long runs (the first descent on a large instance) end early too; the
    // clock is read every few stops only.
    std::uint64_t asks = 0;
    search.setStopCallback(
        [&] { return ++asks % 16 == 0 && (timeUp() || stopRequested()); });

    auto &history = kept.history;
    auto const record = [&](std::uint64_t iteration)
    {
        history.push_back({iteration,
                           elapsed(),
                           incumbents.bestCost(),
                           incumbents.best().isFeasible()});
    };

    search.shuffle(rng);
    kept.preparing = "the first solution";
    trova::Solution current = [&]
    {
        if (initial)
        {
            incumbents.offer(*initial);
            record(0);
            return search(*initial, initialWeights, true);
        }

        if (params_.start == StartMethod::RANDOM)
        {
            trova::Solution random(data_, rng);
            incumbents.offer(random);
            record(0);
            return search(random, initialWeights, true);
        }

        // Built where a unit of any violation costs more than a vehicle, so
        // that it stays feasible while vehicles remain. Only an explicit
        // request cuts it short, and even then every stop is placed: a solve
        // returns at least this solution. The sweep answers at once; on
        // tight instances regret insertion follows, and the descent starts
        // from the better of the two.
        CostEvaluator const constructionWeights(
            std::vector<double>(data_.numLoadDimensions(), steep), steep, steep);
        auto const build = [&](ConstructionMethod method)
        {
            bool const complete = construct(
                search, constructionWeights, method, rng, stopRequested);
            auto built = search.solution().unload();
            if (incumbents.offer(built))
                record(0);
            return std::pair(complete, std::move(built));
        };

        // The method that answers first, and whether regret follows it.
        auto const [first, thenRegret]
            = [&]() -> std::pair<ConstructionMethod, bool>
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
            if (initialWeights.penalisedCost(second)
                < initialWeights.penalisedCost(constructed))
                constructed = std::move(second);
            else
                search.load(constructed);
        }

        if (!complete || timeUp() || stopRequested())
            return constructed;
        // The first descent keeps the steep weights: from a feasible start
        // it stays feasible, a usable answer at once.
        return search.rerun(constructionWeights, true);
    }();

    if (incumbents.offer(current))
        record(0);

    auto const *costEvaluator = &penalties.costEvaluator();
    auto currentCost = costEvaluator->penalisedCost(current);
    auto recordCost = currentCost;

    // Share of the budget used, which the acceptance threshold decays over.
    // The clock only counts when no iteration limit is set.
    auto const budgetUsed = [&](std::uint64_t iteration, double now)
    {
        if (stop.maxIterations != std::numeric_limits<std::uint64_t>::max())
            return static_cast<double>(iteration)
                   / static_cast<double>(stop.maxIterations);
        if (std::isfinite(stop.maxSeconds) && stop.maxSeconds > 0)
            return std::min(now / stop.maxSeconds, 1.0);
        return static_cast<double>(iteration % params_.thresholdHorizon)
               / static_cast<double>(params_.thresholdHorizon);
    };

    auto const acceptance = params_.acceptanceThreshold * thresholdScale(data_);
    auto const restartAfter = restartInterval(params_, data_);

    RuinParams ruinParams;
    ruinParams.meanRemoved = meanRemoved(params_, data_);
    RuinRecreate ruinRecreate(data_, search, ruinParams);
    MoveChooser chooser(params_.ruinShare, data_);

    FleetSchedule fleet(params_.fleetPhases && fleetPhasesApply(data_),
                        params_.fleetPhaseIterations,
                        params_.fleetInterval);

    std::vector<Load> excessLoad(data_.numLoadDimensions());
    bool reloadBest = false;  // after a restart, the search goes back to best
    auto &iteration = kept.iteration;
    std::uint64_t lastImproved = 0;
    double lastProgress = 0;
    StopReason reason;

    // The search holds the current solution from one iteration to the next:
    // a candidate that is turned down is undone from a checkpoint, which
    // costs the routes it changed, not a copy of the whole solution.
    auto &held = search.solution();

    while (true)
    {
        if (stop.targetCost && incumbents.hasFeasible()
            && incumbents.bestCost() <= *stop.targetCost)
        {
            reason = StopReason::TARGET;
            break;
        }

        if (iteration >= stop.maxIterations)
        {
            reason = StopReason::ITERATIONS;
            break;
        }

        if (iteration - lastImproved >= stop.maxNoImprovement)
        {
            reason = StopReason::NO_IMPROVEMENT;
            break;
        }

        auto const now = elapsed();
        if (now >= stop.maxSeconds)
        {
            reason = StopReason::TIME;
            break;
        }

        if (stopRequested())
        {
            reason = StopReason::REQUESTED;
            break;
        }

        if (progress && now - lastProgress >= params_.progressInterval)
        {
            lastProgress = now;
            progress({false,
                      iteration,
                      now,
                      currentCost,
                      incumbents.bestCost(),
                      incumbents.best().isFeasible()});
        }

        auto const threshold = acceptance * (1 - budgetUsed(iteration, now));
        ++iteration;

        search.shuffle(rng);
        bool const fleetStep
            = fleet.starts(iteration,
                           incumbents.hasFeasible(),
                           incumbents.best().numRoutes());
        bool const fleetPhase = fleet.inPhase(iteration);
        search.setEmptyRoutes(!fleetPhase);
        ruinRecreate.setEmptyRoutes(!fleetPhase);

        // Phases ruin where every iteration does; elsewhere they perturb,
        // which is faster there.
        bool const ruin
            = fleetPhase ? chooser.phasesRuin() : chooser.ruinNext(rng);
        if (fleetStep || reloadBest)
        {
            search.load(incumbents.best());
            reloadBest = false;
        }

        held.checkpoint();
        if (fleetStep)
            ruinRecreate.removeRoute(*costEvaluator, rng);
        else if (ruin)
            ruinRecreate(*costEvaluator, rng);

        if (fleetStep || ruin)
            search.improveInPlace(*costEvaluator);
        else
            search.rerunInPlace(*costEvaluator, false);

        // The candidate is priced where the search holds it, and unloaded
        // only when it may change an incumbent.
        std::optional<trova::Solution> candidate;
        auto const unloaded = [&]() -> trova::Solution &
        {
            if (!candidate)
                candidate = held.unload();
            return *candidate;
        };

        if ((search.stopped()
             || incumbents.mayChange(initialWeights.penalisedCost(held)))
            && incumbents.offer(unloaded()))
        {
            lastImproved = iteration;
            record(iteration);
        }

        // A stopped run's candidate is a valid solution, but not a finished
        // step of the search.
        if (search.stopped())
        {
            reason = requested ? StopReason::REQUESTED : StopReason::TIME;
            break;
        }

        auto const candidateCost = costEvaluator->penalisedCost(held);

        // Earlier costs were priced at the old weights: the current
        // solution is priced again where it is held, the candidate kept
        // aside meanwhile.
        bool restored = false;
        if (registerHeld(penalties, held, excessLoad))
        {
            unloaded();
            held.restore();
            restored = true;
            currentCost = costEvaluator->penalisedCost(held);
            recordCost
                = std::min(currentCost,
                           costEvaluator->penalisedCost(incumbents.overall()));
        }

        auto const bound
            = static_cast<double>(recordCost.get())
              + threshold * std::abs(static_cast<double>(recordCost.get()));

        // A fleet step's candidate is taken up whatever it costs, so that
        // the search goes on to repair it.
        bool const accepted
            = fleetStep || candidateCost < currentCost
              || static_cast<double>(candidateCost.get()) <= bound;
        if (accepted)
        {
            if (restored)
                search.load(*candidate);
            currentCost = candidateCost;
            recordCost = std::min(recordCost, currentCost);
        }
        else if (!restored)
            held.restore();

        auto const stalled = iteration - lastImproved;
        if (stalled != 0 && stalled % restartAfter == 0)
        {
            reloadBest = true;
            currentCost = costEvaluator->penalisedCost(incumbents.best());
            recordCost = std::min(recordCost, currentCost);
        }
    }

    return {incumbents.best(),
            incumbents.bestCost(),
            incumbents.best().isFeasible(),
            iteration,
            elapsed(),
            reason,
            std::move(history),
            initialWeights};
}
catch (std::bad_alloc const &)
{
    auto &kept = *impl_;
    if (!kept.incumbents || kept.incumbents->empty())
        throw OutOfMemory(
            std::string("Memory ran out while making ") + kept.preparing
            + " of " + std::to_string(static_cast<std::size_t>(numStops(data_)))
            + " stops: there is no solution to return.");

    auto const &incumbents = *kept.incumbents;
    return {incumbents.best(),
            incumbents.bestCost(),
            incumbents.best().isFeasible(),
            kept.iteration,
            std::chrono::duration<double>(std::chrono::steady_clock::now()
                                          - kept.started)
                .count(),
            StopReason::OUT_OF_MEMORY,
            std::move(kept.history),
            *kept.initialWeights};
}
