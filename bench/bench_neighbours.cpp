// Time and memory of the granular neighbour computation on random Euclidean
// instances. Memory is measured by a replaced global operator new that keeps
// the number of live bytes and their high-water mark; the instance (whose
// matrices grow with the square of the number of clients) is built before
// the measurement, so the reported peak is the computation's own.

#include "euclidean.h"
#include "problem_data.h"
#include "random_number_generator.h"
#include "search/neighbourhood.h"

#include <atomic>
#include <benchmark/benchmark.h>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <memory>
#include <new>
#include <sys/resource.h>
#include <vector>

namespace
{
std::atomic<std::size_t> liveBytes{0};
std::atomic<std::size_t> peakBytes{0};

// Each block carries its size in a header of max_align_t size.
constexpr std::size_t HEADER = alignof(std::max_align_t);

void *allocate(std::size_t size)
{
    auto *block = static_cast<char *>(std::malloc(size + HEADER));
    if (block == nullptr)
        throw std::bad_alloc();

    *reinterpret_cast<std::size_t *>(block) = size;
    auto const live = liveBytes += size;
    auto peak = peakBytes.load();
    while (live > peak && !peakBytes.compare_exchange_weak(peak, live))
        ;

    return block + HEADER;
}

void release(void *ptr) noexcept
{
    if (ptr == nullptr)
        return;

    auto *block = static_cast<char *>(ptr) - HEADER;
    liveBytes -= *reinterpret_cast<std::size_t *>(block);
    std::free(block);
}

long maxRssKiB()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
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
void operator delete[](void *ptr) noexcept
{
    release(ptr);
}
void operator delete(void *ptr, std::size_t) noexcept
{
    release(ptr);
}
void operator delete[](void *ptr, std::size_t) noexcept
{
    release(ptr);
}

namespace
{
using namespace trova;

// A depot and numClients clients at random points of a 10,000 square,
// distances and durations the rounded Euclidean distance, one client in
// five with a time window.
ProblemData randomInstance(std::size_t numClients)
{
    RandomNumberGenerator rng(1);
    auto const numLocations = numClients + 1;

    std::vector<Location> locations;
    for (std::size_t idx = 0; idx != numLocations; ++idx)
        locations.emplace_back(Coordinate(rng.randBelow(10'000)),
                               Coordinate(rng.randBelow(10'000)));

    auto [distances, durations] = euclideanMatrices(locations);

    std::vector<Client> clients;
    for (std::size_t idx = 0; idx != numClients; ++idx)
    {
        Client client(idx + 1);
        if (rng.randBelow(5) == 0)
        {
            auto const early = std::int64_t(rng.randBelow(20'000));
            client = Client(idx + 1,
                            {},
                            {},
                            Duration(10),
                            Duration(early),
                            Duration(early + 2'000));
        }
        clients.push_back(client);
    }

    VehicleType const vehicleType(numClients / 10,
                                  {},
                                  0,
                                  0,
                                  Cost(0),
                                  Duration(0),
                                  Duration(UNBOUNDED),
                                  Duration(UNBOUNDED),
                                  Distance(UNBOUNDED),
                                  Cost(1),
                                  Cost(1));

    // Moved in, not listed in braces: an initialiser list would copy them.
    std::vector<Matrix<Distance>> distanceMatrices;
    distanceMatrices.push_back(std::move(distances));
    std::vector<Matrix<Duration>> durationMatrices;
    durationMatrices.push_back(std::move(durations));

    return {std::move(locations),
            std::move(clients),
            {Depot(0)},
            {vehicleType},
            std::move(distanceMatrices),
            std::move(durationMatrices)};
}

struct Measured
{
    std::unique_ptr<ProblemData> data;
    std::size_t bytes = 0;  // live heap bytes of the instance
    long rssGrowthKiB = 0;  // largest growth of peak RSS in a computation
};

Measured &instanceOf(std::size_t numClients)
{
    static std::map<std::size_t, Measured> cache;
    auto &entry = cache[numClients];
    if (!entry.data)
    {
        auto const before = liveBytes.load();
        entry.data = std::make_unique<ProblemData>(randomInstance(numClients));
        entry.bytes = liveBytes.load() - before;
    }
    return entry;
}

void BM_computeNeighbours(benchmark::State &state)
{
    auto const numClients = static_cast<std::size_t>(state.range(0));
    bool const symmetric = state.range(1) != 0;

    auto &instance = instanceOf(numClients);
    search::NeighbourhoodParams const params(0.2, 50, symmetric);
    std::size_t ownPeak = 0;
    std::size_t resultBytes = 0;

    for (auto _ : state)
    {
        auto const rssBefore = maxRssKiB();
        auto const before = liveBytes.load();
        peakBytes = before;

        auto neighbours = search::computeNeighbours(*instance.data, params);

        ownPeak = std::max(ownPeak, peakBytes.load() - before);
        resultBytes = liveBytes.load() - before;
        instance.rssGrowthKiB
            = std::max(instance.rssGrowthKiB, maxRssKiB() - rssBefore);
        benchmark::DoNotOptimize(neighbours);
    }

    // Peak RSS only grows, so its growth shows in the first computation of
    // the largest instance at most; the heap counters are exact every time.
    constexpr double MIB = 1024.0 * 1024.0;
    state.counters["instance_MiB"] = double(instance.bytes) / MIB;
    state.counters["peak_MiB"] = double(ownPeak) / MIB;
    state.counters["result_MiB"] = double(resultBytes) / MIB;
    state.counters["maxrss_growth_MiB"]
        = double(instance.rssGrowthKiB) / 1024.0;
}
}  // namespace

BENCHMARK(BM_computeNeighbours)
    ->ArgsProduct({{1'000, 5'000}, {1, 0}})
    ->ArgNames({"clients", "symmetric"})
    ->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
