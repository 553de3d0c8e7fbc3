// The search on several threads: the same seed, thread count and iteration
// limit give the same solution; what it reports re-evaluates from scratch;
// every structural rule holds; a stop request ends every thread.

#include "cost_evaluator.h"
#include "plans.h"
#include "random_number_generator.h"
#include "rich_instance.h"
#include "solver/solver.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

using rich::faults;
using rich::richInstance;
using trova::CostEvaluator;
using trova::ProblemData;
using trova::RandomNumberGenerator;
using trova::search::Solver;
using trova::search::SolveResult;
using trova::search::SolverParams;
using trova::search::StopReason;

namespace
{
SolverParams threaded(std::size_t threads, std::uint64_t iterations)
{
    SolverParams params;
    params.numThreads = threads;
    params.epochIterations = 40;
    params.stop.maxIterations = iterations;
    return params;
}

SolveResult solveWith(ProblemData const &data, SolverParams const &params,
                      std::uint32_t seed, Solver::StopCallback const &stop = {})
{
    Solver solver(data, params);
    RandomNumberGenerator rng(seed);
    return solver.solve(rng, std::nullopt, stop);
}

CostEvaluator initialWeights(SolverParams const &params, ProblemData const &data)
{
    return CostEvaluator(std::vector<double>(data.numLoadDimensions(),
                                             params.initialLoadPenalty),
                         params.initialTimeWarpPenalty,
                         params.initialDistancePenalty);
}

// Keeps the other cores busy, so that the threads' timing varies.
class Load
{
    std::atomic<bool> done_ = false;
    std::vector<std::thread> threads_;

  public:
    Load()
    {
        for (int t = 0; t != 2; ++t)
            threads_.emplace_back(
                [this]
                {
                    volatile std::uint64_t x = 0;
                    while (!done_)
                        x = x + 1;
                });
    }

    ~Load()
    {
        done_ = true;
        for (auto &thread : threads_)
            thread.join();
    }
};
}  // namespace

TEST(ParallelSearch, SameSeedThreadsAndIterationsGiveTheSameSolution)
{
    for (std::uint32_t seed : {3u, 8u})
    {
        auto const data = richInstance(seed);
        auto const params = threaded(3, 200);
        auto const first = solveWith(data, params, seed);
        SolveResult second = [&]
        {
            Load load;
            return solveWith(data, params, seed);
        }();
        EXPECT_EQ(plans::textOf(plans::plansOf(first.best)),
                  plans::textOf(plans::plansOf(second.best)))
            << seed;
        EXPECT_EQ(first.cost, second.cost);
        EXPECT_EQ(first.reason, StopReason::ITERATIONS);
        // Each thread runs the iteration limit.
        EXPECT_EQ(first.iterations, 3u * 200u);
    }
}

TEST(ParallelSearch, ReportsWhatAReEvaluationFindsAndKeepsEveryRule)
{
    for (std::uint32_t seed : {2024u, 5u, 6u, 11u})
    {
        auto const data = richInstance(seed);
        auto const params = threaded(2, 240);
        auto const result = solveWith(data, params, seed);
        EXPECT_EQ(faults(data, result.best), "") << seed;
        auto const rebuilt = plans::solutionOf(data, plans::plansOf(result.best));
        EXPECT_EQ(initialWeights(params, data).penalisedCost(rebuilt), result.cost)
            << seed;
        EXPECT_EQ(rebuilt.isFeasible(), result.feasible) << seed;
        ASSERT_FALSE(result.history.empty());
        EXPECT_EQ(result.history.back().cost, result.cost);
    }
}

TEST(ParallelSearch, NoWorseThanOneThreadOfTheSameIterations)
{
    // Every epoch restarts all threads from the best of them, so the best
    // of two threads can only lose to one thread by chance; over several
    // seeds it wins more often than it loses.
    int wins = 0, losses = 0;
    for (std::uint32_t seed = 1; seed != 7; ++seed)
    {
        auto const data = richInstance(100 + seed);
        auto const one = solveWith(data, threaded(1, 400), seed);
        auto const two = solveWith(data, threaded(2, 400), seed);
        wins += two.cost < one.cost;
        losses += one.cost < two.cost;
    }
    EXPECT_GE(wins, losses);
}

TEST(ParallelSearch, AStopRequestEndsEveryThread)
{
    auto const data = richInstance(9);
    auto params = threaded(2, std::numeric_limits<std::uint64_t>::max());
    params.epochIterations = 1'000'000;  // no epoch ends by itself
    auto const started = std::chrono::steady_clock::now();
    auto const result = solveWith(
        data,
        params,
        9,
        [&] { return std::chrono::steady_clock::now() - started > std::chrono::milliseconds(300); });
    EXPECT_EQ(result.reason, StopReason::REQUESTED);
    EXPECT_EQ(faults(data, result.best), "");
    // Generous: the threads look at the flag every few stops.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
}

TEST(ParallelSearch, TheTimeLimitEndsEveryThread)
{
    auto const data = richInstance(10);
    auto params = threaded(2, std::numeric_limits<std::uint64_t>::max());
    params.stop.maxSeconds = 0.3;
    auto const result = solveWith(data, params, 10);
    EXPECT_EQ(result.reason, StopReason::TIME);
    EXPECT_LT(result.elapsed, 5.0);
}
