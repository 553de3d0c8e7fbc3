// Whole solves with breaks: every route of a type with breaks takes each of
// them once, where its reported times allow, and the search's costs are
// those of its routes evaluated afresh.

#include "break_rules.h"
#include "cost_evaluator.h"
#include "problem_data.h"
#include "random_number_generator.h"
#include "rich_instance.h"
#include "solution.h"
#include "solver/solver.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

using trova::ProblemData;
using trova::RandomNumberGenerator;
using trova::search::Solver;
using trova::search::SolverParams;

namespace
{
// NALTO_BREAK_SOLVES raises the count for a longer run by hand.
std::uint32_t numSolves()
{
    char const *given = std::getenv("NALTO_BREAK_SOLVES");
    return given ? static_cast<std::uint32_t>(std::stoul(given)) : 1000;
}
}  // namespace

// Rich instances (groups, optional stops, shipments, windows and release
// times, two vehicle types) with random breaks, solved for a few
// iterations from random seeds.
TEST(BreakSolves, BreaksAreTakenOnceWhereTheScheduleAllows)
{
    std::size_t numFeasible = 0;
    auto const total = numSolves();
    for (std::uint32_t seed = 1; seed <= total; ++seed)
    {
        RandomNumberGenerator rng(seed);
        auto const data = break_rules::withBreaks(
            rich::richInstance(seed % 40), rng, 700);
        ASSERT_TRUE(data.hasBreaks());

        SolverParams params;
        params.stop.maxIterations = 1 + seed % 4;
        Solver solver(data, params);
        RandomNumberGenerator solveRng(seed);
        auto const result = solver.solve(solveRng, std::nullopt, {});

        EXPECT_EQ(break_rules::breakFaults(data, result.best), "") << seed;
        EXPECT_EQ(rich::faults(data, result.best), "") << seed;

        // The routes priced afresh, breaks placed again, cost the same.
        std::vector<trova::Route> fresh;
        for (auto const &route : result.best.routes())
        {
            std::vector<trova::Activity> visits;
            for (std::size_t idx = 1; idx + 1 < route.size(); ++idx)
                visits.push_back(route[idx].activity());
            fresh.emplace_back(data, visits, route.vehicleType());
            EXPECT_EQ(fresh.back().breaks(), route.breaks()) << seed;
            EXPECT_EQ(fresh.back().duration(), route.duration()) << seed;
        }
        numFeasible += result.best.isFeasible();
    }
    EXPECT_GT(numFeasible, total / 4);
}
