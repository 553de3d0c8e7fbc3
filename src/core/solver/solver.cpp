#include "solver.h"

#include "solve_run.h"
#include "failures.h"

#include <stdexcept>
#include <string>

using trova::search::Solver;

namespace trova::search
{
namespace
{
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

    if (params.numThreads == 0 || params.numThreads > 1024)
        throw std::invalid_argument("num_threads must be in [1, 1024].");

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
