// Whole solves with skills and stop limits: the best solution keeps every
// stop on a type that may serve it, counted from its own routes, and stop
// limits are reported, priced and, where the fleet allows, kept.

#include "cost_evaluator.h"
#include "problem_data.h"
#include "random_number_generator.h"
#include "rich_instance.h"
#include "skill_rules.h"
#include "solution.h"
#include "solver/solver.h"
#include "tiny_instance.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

using skill_rules::excessStopsOf;
using skill_rules::skillFaults;
using trova::Cost;
using trova::CostEvaluator;
using trova::ProblemData;
using trova::RandomNumberGenerator;
using trova::search::Solver;
using trova::search::SolverParams;

namespace
{
trova::search::SolveResult solve(ProblemData const &data,
                                 std::uint64_t iterations,
                                 std::uint32_t seed)
{
    SolverParams params;
    params.stop.maxIterations = iterations;
    Solver solver(data, params);
    RandomNumberGenerator rng(seed);
    return solver.solve(rng, std::nullopt, {});
}

// Clients on a line, one vehicle type with room for all of them but a
// limit of maxStops stops, and numVehicles vehicles.
ProblemData lineWithLimit(std::size_t numClients,
                          std::size_t numVehicles,
                          std::size_t maxStops)
{
    std::vector<std::int64_t> xs{0}, ys{0};
    tiny::Instance inst;
    inst.clients.clear();
    for (std::size_t idx = 0; idx != numClients; ++idx)
    {
        xs.push_back(static_cast<std::int64_t>(3 * idx + 1));
        ys.push_back(0);
        inst.clients.push_back(tiny::Visit{.location = idx + 1});
    }
    inst.distances = tiny::manhattan(xs, ys);
    inst.vehicleTypes = {tiny::Vehicle{
        .numAvailable = numVehicles, .fixedCost = 1, .unitDistanceCost = 1}};
    inst.vehicleTypes.front().maxStops = maxStops;
    return inst.build();
}
}  // namespace

// Thousands of short solves of rich instances (groups, optional stops,
// shipments, reloads, windows) with skills and stop limits.
TEST(SkillSolves, SkillsAreNeverViolated)
{
    std::size_t numRestricted = 0;
    for (std::uint32_t seed = 1; seed <= 2000; ++seed)
    {
        RandomNumberGenerator rng(seed);
        auto const data = skill_rules::withSkills(
            rich::richInstance(seed % 40), rng, 3, 0.7, {8, 12});
        auto const result = solve(data, 1 + seed % 4, seed);

        EXPECT_EQ(skillFaults(data, result.best), "") << seed;
        EXPECT_EQ(rich::faults(data, result.best), "") << seed;
        numRestricted += !data.hasSkills() ? 0 : 1;
    }
    EXPECT_EQ(numRestricted, 2000u);
}

// Beyond 64 vehicle types the routes keep no words of serving types, and
// tails and segments are checked stop by stop.
TEST(SkillSolves, ManyVehicleTypesKeepToSkills)
{
    for (std::uint32_t seed = 1; seed <= 40; ++seed)
    {
        auto const rich = rich::richInstance(seed);
        std::vector<trova::VehicleType> types;
        for (std::size_t copy = 0; copy != 35; ++copy)
            for (auto const &vehType : rich.vehicleTypes())
                types.push_back(vehType.replace(1));

        RandomNumberGenerator rng(seed);
        auto const data = skill_rules::withSkills(
            rich.replace(std::nullopt, std::nullopt, std::nullopt, types),
            rng,
            3,
            0.8);
        ASSERT_EQ(data.numVehicleTypes(), 70u);

        auto const result = solve(data, 1 + seed % 3, seed);
        EXPECT_EQ(skillFaults(data, result.best), "") << seed;
        EXPECT_EQ(rich::faults(data, result.best), "") << seed;
    }
}

// Where the fleet suffices, the limit holds; where it does not, the excess
// is reported in the routes and the solution, penalised at its weight, and
// the solution is infeasible. Shipments count twice, reloads not at all.
TEST(SkillSolves, StopLimitsAreHonouredReportedAndPriced)
{
    struct Case
    {
        std::size_t numClients;
        std::size_t numVehicles;
        std::size_t maxStops;
        std::size_t excess;  // the least any solution has
    };
    for (auto const &test : {Case{12, 5, 3, 0},
                             Case{9, 3, 3, 0},
                             Case{8, 1, 5, 3},
                             Case{7, 2, 2, 3}})
    {
        auto const data
            = lineWithLimit(test.numClients, test.numVehicles, test.maxStops);
        auto const result = solve(data, 300, 1);
        auto const &best = result.best;

        std::size_t excess = 0;
        for (auto const &route : best.routes())
        {
            EXPECT_EQ(route.excessStops(), excessStopsOf(data, route));
            excess += excessStopsOf(data, route);
        }
        EXPECT_EQ(excess, test.excess) << test.numClients;
        EXPECT_EQ(best.excessStops(), test.excess);
        EXPECT_EQ(best.isFeasible(), test.excess == 0);
        EXPECT_TRUE(best.isComplete());

        CostEvaluator const free({}, 0, 0, 0);
        CostEvaluator const priced({}, 0, 0, 7);
        EXPECT_EQ(priced.penalisedCost(best) - free.penalisedCost(best),
                  Cost(7 * static_cast<std::int64_t>(test.excess)));
    }

    // Two clients, a shipment and a reload depot: four stops.
    tiny::Instance inst;
    inst.distances = tiny::manhattan({0, 1, 2, 3, 4}, {0, 0, 0, 0, 0});
    inst.clients = {tiny::Visit{.location = 1}, tiny::Visit{.location = 2}};
    inst.shipments = {tiny::Parcel{.from = 3, .to = 4}};
    inst.vehicleTypes = {tiny::Vehicle{.reloadDepots = {0}}};
    inst.vehicleTypes.front().maxStops = 3;
    auto const data = inst.build();
    trova::Route const route(data,
                             {trova::Activity("C0"),
                              trova::Activity("D0"),
                              trova::Activity("L0"),
                              trova::Activity("U0"),
                              trova::Activity("C1")},
                             0);
    EXPECT_EQ(route.excessStops(), 1u);
    EXPECT_FALSE(route.isFeasible());
}
