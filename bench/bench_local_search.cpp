// One exhaustive local search run from a fixed random solution on a random
// capacitated instance of 1,000 clients (rounded Euclidean distances), with
// the operators that suit it and 40 neighbours.

#include "euclidean.h"
#include "cost_evaluator.h"
#include "problem_data.h"
#include "random_number_generator.h"
#include "search/local_search.h"
#include "search/neighbourhood.h"
#include "search/operator_set.h"
#include "search/perturbation.h"
#include "solution.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <vector>

using namespace trova;

namespace
{
constexpr std::size_t NUM_CLIENTS = 1000;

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

void exhaustiveRun(benchmark::State &state)
{
    ProblemData const data = makeInstance();
    search::PerturbationManager perturbation(search::PerturbationParams(1, 25));
    search::LocalSearch ls(
        data,
        search::computeNeighbours(data, search::NeighbourhoodParams(0.2, 40, true)),
        perturbation);

    search::OperatorSet const operators(data);
    operators.addTo(ls);

    RandomNumberGenerator rng(42);
    Solution const initial(data, rng);
    CostEvaluator const costEvaluator({1000}, 1000, 1000);

    Cost cost(0);
    for (auto _ : state)
    {
        auto const result = ls(initial, costEvaluator, true);
        cost = costEvaluator.penalisedCost(result);
        benchmark::DoNotOptimize(cost);
    }

    auto const stats = ls.statistics();
    state.counters["evaluations"] = static_cast<double>(stats.numEvaluated);
    state.counters["moves"] = static_cast<double>(stats.numApplied);
    state.counters["initial_cost"]
        = static_cast<double>(costEvaluator.penalisedCost(initial).get());
    state.counters["final_cost"] = static_cast<double>(cost.get());
}
}  // namespace

BENCHMARK(exhaustiveRun)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
