// One exhaustive local search run from a fixed random solution on a random
// capacitated instance of 1,000 clients (rounded Euclidean distances), with
// the operators that suit it and 40 neighbours.

#include "cost_evaluator.h"
#include "problem_data.h"
#include "random_instance.h"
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

void exhaustiveRun(benchmark::State &state)
{
    // The instance, the neighbour lists and the operators are built ahead of the timed loop, so
    // their cost stays out of the reported time.
    ProblemData const data = makeInstance(NUM_CLIENTS);
    search::PerturbationManager perturbation(search::PerturbationParams(1, 25));
    search::LocalSearch ls(
        data,
        search::computeNeighbours(data,
                                  search::NeighbourhoodParams(0.2, 40, true)),
        perturbation);

    search::OperatorSet const operators(data);
    operators.addTo(ls);

    RandomNumberGenerator rng(42);
    // Drawn once from a fixed seed and passed to each run, so that all iterations search from the
    // same start and their times can be compared.
    Solution const initial(data, rng);
    CostEvaluator const costEvaluator({1000}, 1000, 1000);

    // Declared outside the loop because the counters below need the cost of the last run.
    // Computing it falls inside the timed region, along with the search itself.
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
    // The initial and final costs come from the same evaluator, with the same penalty weights, so
    // their difference is what the search gained.
    state.counters["initial_cost"]
        = static_cast<double>(costEvaluator.penalisedCost(initial).get());
    state.counters["final_cost"] = static_cast<double>(cost.get());
}
}  // namespace

BENCHMARK(exhaustiveRun)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
