// A fixed number of solver iterations from a seeded start on a random
// capacitated instance of 1,000 clients (rounded Euclidean distances), with
// the default parameters.

#include "euclidean.h"
#include "problem_data.h"
#include "random_number_generator.h"
#include "search/solver.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

using namespace trova;

namespace
{
constexpr std::size_t NUM_CLIENTS = 1000;
constexpr std::uint64_t NUM_ITERATIONS = 2000;

ProblemData makeInstance()
{
    RandomNumberGenerator rng(7);
    auto const draw = [&rng](std::size_t below)
    { return static_cast<std::int64_t>(rng.randBelow(below)); };

    std::size_t const n = NUM_CLIENTS + 1;
    std::vector<Location> locations;
    for (std::size_t idx = 0; idx != n; ++idx)
        locations.emplace_back(Coordinate(draw(1000)), Coordinate(draw(1000)));

    auto [distances, durations] = euclideanMatrices(locations);

    std::vector<Client> clients;
    for (std::size_t idx = 1; idx != n; ++idx)
        clients.emplace_back(idx, std::vector<Load>{Load(1 + draw(10))});

    std::vector<Depot> depots{Depot(0)};
    std::vector<VehicleType> vehicleTypes{VehicleType(NUM_CLIENTS / 8,
                                                      {Load(50)},
                                                      0,
                                                      0,
                                                      Cost(0),
                                                      Duration(0),
                                                      Duration(UNBOUNDED),
                                                      Duration(UNBOUNDED),
                                                      Distance(UNBOUNDED),
                                                      Cost(1))};

    std::vector<Matrix<Distance>> distanceMatrices;
    distanceMatrices.push_back(std::move(distances));
    std::vector<Matrix<Duration>> durationMatrices;
    durationMatrices.push_back(std::move(durations));
    return {std::move(locations),
            std::move(clients),
            std::move(depots),
            std::move(vehicleTypes),
            std::move(distanceMatrices),
            std::move(durationMatrices),
            {},
            {}};
}

void fixedIterations(benchmark::State &state)
{
    ProblemData const data = makeInstance();
    search::SolverParams params;
    params.stop.maxIterations = NUM_ITERATIONS;
    search::Solver solver(data, params);

    double cost = 0;
    double startCost = 0;
    bool startFeasible = false;
    double seconds = 0;
    std::size_t numRoutes = 0;
    bool feasible = false;
    for (auto _ : state)
    {
        RandomNumberGenerator rng(42);
        auto const result = solver.solve(rng, std::nullopt);
        cost = static_cast<double>(result.cost.get());
        startCost = static_cast<double>(result.history.front().cost.get());
        startFeasible = result.history.front().feasible;
        seconds += result.elapsed;
        numRoutes = result.best.numRoutes();
        feasible = result.feasible;
        benchmark::DoNotOptimize(cost);
    }

    auto const runs = static_cast<double>(state.iterations());
    state.counters["iterations_per_second"]
        = runs * static_cast<double>(NUM_ITERATIONS) / seconds;
    // Penalised at the initial weights when the start is infeasible.
    state.counters["start_cost"] = startCost;
    state.counters["start_feasible"] = startFeasible;
    state.counters["final_cost"] = cost;
    state.counters["routes"] = static_cast<double>(numRoutes);
    state.counters["feasible"] = feasible;
}
}  // namespace

BENCHMARK(fixedIterations)->Unit(benchmark::kMillisecond)->Iterations(1);

BENCHMARK_MAIN();
