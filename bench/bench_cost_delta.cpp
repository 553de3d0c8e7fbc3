// Time per call of CostEvaluator::costDelta on the proposal of a relocation
// into a long route: (before, one-node between from another route, after).
// The route has 100 or 1,000 stops; the cost should not depend on it. With
// time windows the duration fold runs, without them (and without duration
// costs) it is skipped; with two windows per client it folds duration
// profiles. The inexact form is the one the search uses; the
// exact form always runs every fold. A replaced global operator new counts
// allocations, reported per call (must be 0).

#include "cost_evaluator.h"
#include "euclidean.h"
#include "problem_data.h"
#include "random_number_generator.h"
#include "search/cost_delta.h"
#include "search/proposal.h"
#include "search/route.h"

#include <atomic>
#include <benchmark/benchmark.h>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <new>
#include <vector>

namespace
{
std::atomic<std::size_t> numAllocations{0};

// Out of line, so that the compiler does not pair the inlined malloc and
// free across the replaced operators and warn about a mismatch.
[[gnu::noinline]] void *allocate(std::size_t size)
{
    ++numAllocations;
    if (void *ptr = std::malloc(size == 0 ? 1 : size))
        return ptr;
    throw std::bad_alloc();
}

[[gnu::noinline]] void release(void *ptr) noexcept
{
    std::free(ptr);
}
}  // namespace

void *operator new(std::size_t size)
{
    return allocate(size);
}

void *operator new[](std::size_t size)
{
    return allocate(size);
}

void operator delete(void *ptr) noexcept
{
    release(ptr);
}

void operator delete(void *ptr, std::size_t) noexcept
{
    release(ptr);
}

void operator delete[](void *ptr) noexcept
{
    release(ptr);
}

void operator delete[](void *ptr, std::size_t) noexcept
{
    release(ptr);
}

namespace
{
using trova::Cost;
using trova::Distance;
using trova::Duration;
using trova::Load;
using trova::search::Route;

// numStops clients on the long route and 16 on the donor route, one load
// dimension, Euclidean distances (also the durations) on a 1000 x 1000 grid.
// With severalWindows each window loses its middle third, leaving two.
trova::ProblemData instance(std::size_t numStops,
                            bool timeWindows,
                            bool severalWindows = false)
{
    trova::RandomNumberGenerator rng(42);
    std::size_t const numClients = numStops + 16;
    std::size_t const numLocs = numClients + 1;

    std::vector<trova::Location> locations;
    for (std::size_t idx = 0; idx != numLocs; ++idx)
    {
        auto const x = static_cast<double>(rng.randBelow(1000));
        auto const y = static_cast<double>(rng.randBelow(1000));
        locations.emplace_back(trova::Coordinate(x), trova::Coordinate(y));
    }

    auto const [dist, dur] = euclideanMatrices(locations);

    std::vector<trova::Client> clients;
    for (std::size_t idx = 0; idx != numClients; ++idx)
    {
        auto const early = timeWindows ? rng.randBelow(400'000) : 0;
        auto const late = timeWindows ? Duration(static_cast<std::int64_t>(
                              early + 20'000 + rng.randBelow(100'000)))
                                      : Duration(trova::UNBOUNDED);
        Duration const start(static_cast<std::int64_t>(early));
        Duration const third((late - start).get() / 3);
        std::vector<trova::TimeWindow> windows;
        if (severalWindows)
            windows = {{start, start + third}, {late - third, late}};
        clients.emplace_back(idx + 1,
                             std::vector<Load>{Load(1 + rng.randBelow(5))},
                             std::vector<Load>{Load(0)},
                             Duration(10),
                             start,
                             late,
                             Duration(0),
                             Cost(0),
                             true,
                             std::nullopt,
                             "",
                             windows);
    }

    trova::VehicleType const vehicleType(2,
                                         {Load(2000)},
                                         0,
                                         0,
                                         Cost(0),
                                         Duration(0),
                                         Duration(trova::UNBOUNDED),
                                         Duration(trova::UNBOUNDED),
                                         Distance(trova::UNBOUNDED),
                                         Cost(1),
                                         Cost(timeWindows ? 1 : 0));

    return {
        locations, clients, {trova::Depot(0)}, {vehicleType}, {dist}, {dur}};
}

template <bool exact> void costDelta(benchmark::State &state,
                                     bool timeWindows,
                                     bool severalWindows = false)
{
    auto const numStops = static_cast<std::size_t>(state.range(0));
    auto const data = instance(numStops, timeWindows, severalWindows);
    trova::CostEvaluator const costEvaluator({10.0}, 5.0, 0.0);

    std::vector<Route::Node> nodes;
    nodes.reserve(data.numClients());
    for (std::size_t idx = 0; idx != data.numClients(); ++idx)
        nodes.emplace_back(trova::ActivityType::CLIENT, idx);

    Route target(data, 0);
    Route donor(data, 0);
    for (std::size_t idx = 0; idx != data.numClients(); ++idx)
        (idx < numStops ? target : donor).push_back(&nodes[idx]);
    target.update();
    donor.update();

    std::size_t after = 0;  // insert after this position of the target
    std::size_t from = 1;   // the donor's stop to move
    std::size_t const numAllocsBefore = numAllocations;

    for (auto _ : state)
    {
        Cost delta(0);
        Route::Proposal const proposal(target.before(after),
                                       donor.between(from, from),
                                       target.after(after + 1));
        costEvaluator.costDelta<exact>(delta, proposal);
        benchmark::DoNotOptimize(delta);

        if (++after == numStops)
            after = 0;
        if (++from == donor.size() - 1)
            from = 1;
    }

    auto const numAllocs = numAllocations - numAllocsBefore;
    state.counters["allocs_per_call"]
        = benchmark::Counter(static_cast<double>(numAllocs)
                             / static_cast<double>(state.iterations()));
}

void inexactNoTimeWindows(benchmark::State &state)
{
    costDelta<false>(state, false);
}

void inexactTimeWindows(benchmark::State &state)
{
    costDelta<false>(state, true);
}

void exactNoTimeWindows(benchmark::State &state)
{
    costDelta<true>(state, false);
}

void exactTimeWindows(benchmark::State &state)
{
    costDelta<true>(state, true);
}

// Every client with two windows: the folds run on duration profiles.
void exactTwoWindows(benchmark::State &state)
{
    costDelta<true>(state, true, true);
}
}  // namespace

BENCHMARK(inexactNoTimeWindows)->Arg(100)->Arg(1000);
BENCHMARK(inexactTimeWindows)->Arg(100)->Arg(1000);
BENCHMARK(exactNoTimeWindows)->Arg(100)->Arg(1000);
BENCHMARK(exactTimeWindows)->Arg(100)->Arg(1000);
BENCHMARK(exactTwoWindows)->Arg(100)->Arg(1000);

BENCHMARK_MAIN();
