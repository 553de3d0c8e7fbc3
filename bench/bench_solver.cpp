// A fixed number of solver iterations from a seeded start on a random
// capacitated instance of 1,000 clients (rounded Euclidean distances), with
// the default parameters.

#include "problem_data.h"
#include "random_instance.h"
#include "random_number_generator.h"
#include "solver/solver.h"

#include <benchmark/benchmark.h>
#include <cstdint>
#include <vector>

using namespace trova;

namespace
{
constexpr std::size_t NUM_CLIENTS = 1000;
constexpr std::uint64_t NUM_ITERATIONS = 2000;

void fixedIterations(benchmark::State &state)
{
    ProblemData const data = makeInstance(NUM_CLIENTS);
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
