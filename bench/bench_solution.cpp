// Cost of building and evaluating routes and solutions on a random instance
// of 1,000 clients: Euclidean distances rounded to integers, time windows,
// service durations and a capacity.

#include "cost_evaluator.h"
#include "euclidean.h"
#include "problem_data.h"
#include "random_number_generator.h"
#include "route.h"
#include "solution.h"

#include <benchmark/benchmark.h>
#include <cmath>
#include <cstdint>
#include <vector>

using namespace trova;

namespace
{
// With NUM_ROUTES this gives 1000 / 20 = 50 clients on each route that visits() cuts.
constexpr std::size_t NUM_CLIENTS = 1000;
constexpr std::size_t NUM_ROUTES = 20;

ProblemData const &instance()
{
    // A function-local static is built on the first call and then shared. The benchmarks call
    // instance() before their timing loop, so none of them measures the construction, and they all
    // work on identical data.
    static ProblemData const data = []
    {
        RandomNumberGenerator rng(20240601);
        // Measures are built from signed 64-bit values, so the unsigned draw is converted here,
        // once for all uses.
        auto const draw = [&rng](std::size_t below)
        {
            return static_cast<std::int64_t>(rng.randBelow(below));
        };

        // One more than the clients, because location 0 is the depot. Clients take locations 1 to
        // 1000, while visits() and the routes count them from 0, so client 0 is at location 1.
        std::size_t const numLocations = NUM_CLIENTS + 1;
        std::vector<Location> locations;
        for (std::size_t idx = 0; idx != numLocations; ++idx)
            locations.emplace_back(Coordinate(draw(1000)),
                                   Coordinate(draw(1000)));

        // This has to come before the return statement, which moves the locations away.
        auto [distances, durations] = euclideanMatrices(locations);

        std::vector<Client> clients;
        for (std::size_t idx = 1; idx != numLocations; ++idx)
        {
            // Windows open in [0, 19999] and stay open for 500 to 2499, so the latest one closes
            // at 19999 + 500 + 1999 = 22498, well before the depot's 40000.
            auto const early = draw(20000);
            clients.emplace_back(idx,
                                 std::vector<Load>{Load(1 + draw(10))},
                                 std::vector<Load>{Load(draw(3))},
                                 Duration(10),
                                 Duration(early),
                                 Duration(early + 500 + draw(2000)));
        }

        std::vector<Depot> depots = {Depot(0, Duration(0), Duration(40000))};
        // As many vehicles as visits() makes routes. The first load of a client averages 5.5, so
        // 50 clients need about 275 of the 300 available, and a route can turn out above or below
        // capacity.
        std::vector<VehicleType> vehicleTypes = {VehicleType(NUM_ROUTES,
                                                             {Load(300)},
                                                             0,
                                                             0,
                                                             Cost(100),
                                                             Duration(0),
                                                             Duration(40000),
                                                             Duration(30000),
                                                             Distance(20000),
                                                             Cost(1),
                                                             Cost(1))};

        return ProblemData(std::move(locations),
                           std::move(clients),
                           std::move(depots),
                           std::move(vehicleTypes),
                           {std::move(distances)},
                           {std::move(durations)});
    }();

    return data;
}

// The clients in index order, cut into NUM_ROUTES routes of equal length.
std::vector<std::vector<std::size_t>> visits()
{
    std::vector<std::vector<std::size_t>> out(NUM_ROUTES);
    // Multiplying before dividing matters in integer arithmetic: client 49 gives 980 / 1000 = 0
    // and client 50 gives 1000 / 1000 = 1, up to 999, which gives 19. Dividing first would put
    // every client in route 0.
    for (std::size_t client = 0; client != NUM_CLIENTS; ++client)
        out[client * NUM_ROUTES / NUM_CLIENTS].push_back(client);
    return out;
}

void BM_SolutionBuild(benchmark::State &state)
{
    auto const &data = instance();
    auto const routes = visits();

    // The solution is destroyed at the end of each iteration, so the time covers its destruction
    // as well as its construction.
    for (auto _ : state)
    {
        Solution const solution(data, routes);
        benchmark::DoNotOptimize(solution.distance());
    }

    // Counts clients rather than solutions, so the reported rate is clients per second.
    state.SetItemsProcessed(state.iterations() * NUM_CLIENTS);
}

void BM_SolutionBuildAndCost(benchmark::State &state)
{
    auto const &data = instance();
    auto const routes = visits();
    // The same weights as in BM_SolutionCost, so the two results can be set against each other and
    // against BM_SolutionBuild.
    CostEvaluator const costEvaluator({20}, 6, 6);

    for (auto _ : state)
    {
        Solution const solution(data, routes);
        benchmark::DoNotOptimize(costEvaluator.penalisedCost(solution));
    }

    state.SetItemsProcessed(state.iterations() * NUM_CLIENTS);
}

void BM_SolutionCost(benchmark::State &state)
{
    auto const &data = instance();
    // Built once before the loop, which leaves only the cost evaluation in the measured time.
    Solution const solution(data, visits());
    CostEvaluator const costEvaluator({20}, 6, 6);

    for (auto _ : state)
        benchmark::DoNotOptimize(costEvaluator.penalisedCost(solution));
}

void BM_SolutionRandom(benchmark::State &state)
{
    auto const &data = instance();
    // The generator is not reseeded between iterations, so the time is an average over different
    // random solutions, not one solution repeated.
    RandomNumberGenerator rng(42);

    for (auto _ : state)
    {
        Solution const solution(data, rng);
        benchmark::DoNotOptimize(solution.distance());
    }

    state.SetItemsProcessed(state.iterations() * NUM_CLIENTS);
}

// A single route over the first n clients, to show that construction is
// linear in the route's length.
void BM_RouteBuild(benchmark::State &state)
{
    auto const &data = instance();
    // The benchmark argument is the route length. It must not exceed NUM_CLIENTS, since the values
    // filled in below are client indices.
    std::vector<std::size_t> route(static_cast<std::size_t>(state.range(0)));
    for (std::size_t idx = 0; idx != route.size(); ++idx)
        route[idx] = idx;

    for (auto _ : state)
    {
        Route const built(data, route, 0);
        benchmark::DoNotOptimize(built.duration());
    }

    // Scaled by the route length, so linear construction shows as a similar rate for 100 and 1000
    // clients.
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
}  // namespace

BENCHMARK(BM_SolutionBuild);
BENCHMARK(BM_SolutionBuildAndCost);
BENCHMARK(BM_SolutionCost);
BENCHMARK(BM_SolutionRandom);
BENCHMARK(BM_RouteBuild)->Arg(100)->Arg(1000);

BENCHMARK_MAIN();
