// Construction from nothing: feasible on instances that have an easy
// feasible solution, whatever the method, and complete even when a solve
// is stopped while preparing.
#include "cost_evaluator.h"
#include "rich_instance.h"
#include "skill_rules.h"
#include "search/local_search.h"
#include "search/neighbourhood.h"
#include "search/perturbation.h"
#include "solver/construction.h"
#include "solver/savings.h"
#include "solver/solver.h"
#include "tiny_instance.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <vector>

using trova::ProblemData;
using trova::RandomNumberGenerator;
using trova::search::ConstructionMethod;
using trova::search::StopReason;
using tiny::draw;

namespace
{
// Planted routes from the depot: each visits a few clients and one
// shipment, leaving when its clients are released, with windows around the
// planted arrivals, and loads, trip lengths and fleets that fit them with
// room to spare. One client per route also has a decoy in its group. Two
// vehicle types with different costs; the second may reload.
ProblemData planted(std::uint32_t seed)
{
    RandomNumberGenerator rng(seed);
    std::size_t const numRoutes = 4;

    std::vector<std::int64_t> xs{50}, ys{50};
    auto const place = [&]
    {
        xs.push_back(draw(rng, 0, 100));
        ys.push_back(draw(rng, 0, 100));
        return xs.size() - 1;
    };

    tiny::Instance inst;
    inst.depots = {tiny::Base{.twLate = 3000}};
    inst.clients.clear();
    std::vector<std::vector<std::size_t>> paths;  // locations per route
    std::vector<std::int64_t> departures;
    for (std::size_t route = 0; route != numRoutes; ++route)
    {
        std::vector<std::size_t> path;
        for (int stop = 0; stop != 5; ++stop)
            path.push_back(place());
        paths.push_back(path);
        departures.push_back(draw(rng, 0, 60));
    }

    auto const distances = tiny::manhattan(xs, ys);
    auto const numLocs = xs.size();
    auto const dist = [&](std::size_t from, std::size_t to)
    { return distances[from * numLocs + to]; };

    std::size_t group = 0;
    for (std::size_t route = 0; route != numRoutes; ++route)
    {
        auto const &path = paths[route];
        std::int64_t time = departures[route];
        std::size_t at = 0;  // the depot's location
        std::vector<std::int64_t> arrivals;
        for (auto const loc : path)
        {
            time += dist(at, loc);
            arrivals.push_back(time);
            time += 5;  // service
            at = loc;
        }

        // Stops 0, 1 and 3 are clients (1 with a decoy in its group), 2
        // picks up what 4 delivers.
        for (std::size_t idx : {0u, 1u, 3u})
        {
            tiny::Visit client{.location = path[idx],
                               .twEarly = std::max<std::int64_t>(
                                   arrivals[idx] - 80, 0),
                               .twLate = arrivals[idx] + 80,
                               .service = 5,
                               .release = draw(rng, 0, departures[route]),
                               .delivery = {draw(rng, 1, 6)}};
            if (idx == 1)
            {
                client.required = false;
                client.group = group;
                auto decoy = client;
                decoy.twLate = decoy.twEarly + 400;
                inst.clients.push_back(client);
                inst.clients.push_back(decoy);
                auto const last = inst.clients.size() - 1;
                inst.groups.emplace_back(
                    std::vector<std::size_t>{last - 1, last}, true);
                ++group;
                continue;
            }
            inst.clients.push_back(client);
        }

        inst.shipments.emplace_back(path[2],
                                    path[4],
                                    trova::Duration(
                                        std::max<std::int64_t>(arrivals[2] - 80, 0)),
                                    trova::Duration(arrivals[2] + 80),
                                    trova::Duration(5),
                                    trova::Duration(
                                        std::max<std::int64_t>(arrivals[4] - 80, 0)),
                                    trova::Duration(arrivals[4] + 80),
                                    trova::Duration(5),
                                    tiny::loads({draw(rng, 1, 6)}),
                                    trova::Cost(0),
                                    true);
    }

    inst.distances = distances;
    // Every planted route holds at most 3 * 6 + 6 = 24 and runs at most
    // 8 * 100 + 100; one vehicle per stop is to spare.
    inst.vehicleTypes = {tiny::Vehicle{.numAvailable = 8,
                                       .capacity = {25},
                                       .fixedCost = 100,
                                       .twLate = 3000,
                                       .maxDistance = 1000,
                                       .unitDistanceCost = 1},
                         tiny::Vehicle{.numAvailable = 8,
                                       .capacity = {30},
                                       .fixedCost = 40,
                                       .twLate = 3000,
                                       .unitDistanceCost = 2,
                                       .reloadDepots = {0},
                                       .maxReloads = 1}};
    return inst.build();
}

// The planted instance where the stops of planted route r need skill
// r % 2, which only vehicle type r % 2 has, and each type makes at most
// the five stops of a planted route.
ProblemData plantedWithSkills(std::uint32_t seed)
{
    auto const data = planted(seed);
    auto clients = data.clients();
    for (std::size_t idx = 0; idx != clients.size(); ++idx)
        clients[idx].skills = {(idx / 4) % 2};  // four clients per route

    auto shipments = data.shipments();
    for (std::size_t idx = 0; idx != shipments.size(); ++idx)
        shipments[idx].skills = {idx % 2};

    auto types = data.vehicleTypes();
    for (std::size_t type = 0; type != types.size(); ++type)
    {
        types[type].skills = {type};
        types[type].maxStops = 5;
    }
    return data.replace(std::nullopt,
                        clients,
                        std::nullopt,
                        types,
                        std::nullopt,
                        std::nullopt,
                        std::nullopt,
                        shipments);
}

// The solution a construction builds; a stop callback that answers true
// asks it to stop from its first ask on.
trova::Solution constructed(ProblemData const &data,
                            ConstructionMethod method,
                            RandomNumberGenerator &rng,
                            std::function<bool()> const &shouldStop = {})
{
    trova::search::PerturbationManager perturbation(
        trova::search::PerturbationParams(1, 5));
    trova::search::LocalSearch search(
        data,
        trova::search::computeNeighbours(
            data, trova::search::NeighbourhoodParams(0.2, 8, true)),
        perturbation);
    trova::CostEvaluator const steep({1e6}, 1e6, 1e6, 1e6);
    EXPECT_EQ(trova::search::construct(search, steep, method, rng, shouldStop),
              !shouldStop);
    return search.solution().unload();
}

trova::Solution constructed(ProblemData const &data,
                            ConstructionMethod method,
                            std::uint32_t seed)
{
    RandomNumberGenerator rng(seed);
    return constructed(data, method, rng);
}

// Every method constructs a feasible solution that keeps the structural
// rules, and passes check.
void expectFeasibleByEveryMethod(
    ProblemData const &data,
    std::uint32_t seed,
    std::function<void(trova::Solution const &)> const &check = {})
{
    for (auto const method : {ConstructionMethod::SWEEP,
                              ConstructionMethod::REGRET,
                              ConstructionMethod::SAVINGS})
    {
        auto const solution = constructed(data, method, seed);
        EXPECT_EQ(rich::faults(data, solution), "") << seed;
        EXPECT_TRUE(solution.isFeasible())
            << "seed " << seed << ", method " << static_cast<int>(method)
            << "\n"
            << solution;
        if (check)
            check(solution);
    }
}
}  // namespace

TEST(Construction, FeasibleWhereAPlantedSolutionIs)
{
    for (std::uint32_t seed = 1; seed <= 25; ++seed)
        expectFeasibleByEveryMethod(planted(seed), seed);
}

TEST(Construction, FeasibleWhereAPlantedSolutionKeepsSkillsAndStopLimits)
{
    for (std::uint32_t seed = 1; seed <= 25; ++seed)
    {
        auto const data = plantedWithSkills(seed);
        expectFeasibleByEveryMethod(
            data,
            seed,
            [&](trova::Solution const &solution)
            {
                EXPECT_EQ(skill_rules::skillFaults(data, solution), "")
                    << seed;
            });
    }
}

// The same with a break for each type without reloads, due after the
// planted routes are back (between 2000 and 3000, the depot's close): the
// planted solution stays feasible, and so must the constructed one.
TEST(Construction, FeasibleWhereAPlantedSolutionTakesItsBreaks)
{
    for (std::uint32_t seed = 1; seed <= 25; ++seed)
    {
        auto const base = planted(seed);
        auto types = base.vehicleTypes();
        for (auto &type : types)
            if (type.reloadDepots.empty())
                type.breaks = {{trova::Duration(2000),
                                trova::Duration(2900),
                                trova::Duration(30)}};
        auto const data = base.replace(
            std::nullopt, std::nullopt, std::nullopt, types);
        ASSERT_TRUE(data.hasBreaks());

        expectFeasibleByEveryMethod(
            data,
            seed,
            [&](trova::Solution const &solution)
            {
                for (auto const &route : solution.routes())
                    EXPECT_EQ(
                        route.breaks().size(),
                        data.vehicleType(route.vehicleType()).breaks.size());
            });
    }
}

// Savings join routes while their totals fit: feasible on a capacitated
// instance, and not longer than the sweep.
TEST(Construction, SavingsJoinRoutesThatFit)
{
    for (std::uint32_t seed = 1; seed <= 10; ++seed)
    {
        RandomNumberGenerator rng(seed);
        std::vector<std::int64_t> xs{50}, ys{50};
        tiny::Instance inst;
        inst.clients.clear();
        for (std::size_t idx = 0; idx != 60; ++idx)
        {
            xs.push_back(draw(rng, 0, 100));
            ys.push_back(draw(rng, 0, 100));
            inst.clients.push_back(tiny::Visit{.location = idx + 1,
                                               .delivery = {draw(rng, 1, 9)}});
        }
        inst.distances = tiny::manhattan(xs, ys);
        inst.vehicleTypes = {tiny::Vehicle{
            .numAvailable = 60, .capacity = {40}, .unitDistanceCost = 1}};
        auto const data = inst.build();
        ASSERT_TRUE(trova::search::savingsApply(data));

        auto const savings = constructed(data, ConstructionMethod::SAVINGS, 1);
        auto const sweep = constructed(data, ConstructionMethod::SWEEP, 1);
        EXPECT_TRUE(savings.isFeasible());
        EXPECT_EQ(rich::faults(data, savings), "");
        EXPECT_LE(10 * savings.distance().get(), 11 * sweep.distance().get())
            << seed;
    }
}

// A stop asked for while the neighbour lists are computed, or while regret
// insertion runs, or a time limit of zero: the solve still returns a
// complete constructed solution, without iterations.
TEST(Construction, StoppedSolvesReturnAConstructedSolution)
{
    auto const data = planted(3);
    for (std::size_t stopAt : {1u, 2u, 3u})
    {
        trova::search::Solver solver(data, trova::search::SolverParams{});
        RandomNumberGenerator rng(1);
        std::size_t numCalls = 0;
        auto const result
            = solver.solve(rng, std::nullopt, [&] { return ++numCalls >= stopAt; });
        EXPECT_EQ(result.reason, StopReason::REQUESTED) << stopAt;
        EXPECT_EQ(result.iterations, 0u);
        EXPECT_EQ(rich::faults(data, result.best), "") << stopAt;
        ASSERT_FALSE(result.history.empty());
    }

    trova::search::SolverParams params;
    params.stop.maxSeconds = 0;
    trova::search::Solver solver(data, params);
    RandomNumberGenerator rng(1);
    auto const result = solver.solve(rng, std::nullopt);
    EXPECT_EQ(result.reason, StopReason::TIME);
    EXPECT_EQ(rich::faults(data, result.best), "");
}

// Asked to stop from the first ask on, every method still routes each
// required stop once, whole shipments in one trip and one client per
// required group, within the fleet.
TEST(Construction, AStopRoutesEveryRequiredStopWithoutPricing)
{
    for (std::uint32_t seed : {1u, 2u})
    {
        auto const data = planted(seed);
        for (auto const method : {ConstructionMethod::SWEEP,
                                  ConstructionMethod::REGRET,
                                  ConstructionMethod::SAVINGS})
        {
            RandomNumberGenerator rng(seed);
            auto const solution
                = constructed(data, method, rng, [] { return true; });
            EXPECT_EQ(rich::faults(data, solution), "") << seed;
        }
    }
}

// Once stopped, the stops left go to empty routes while there are any, then
// at the ends of the routes in turn.
TEST(Construction, AStopFillsEmptyRoutesFirst)
{
    RandomNumberGenerator rng(3);
    std::size_t const numClients = 60;
    std::vector<std::int64_t> xs{50}, ys{50};
    tiny::Instance inst;
    inst.clients.clear();
    for (std::size_t idx = 0; idx != numClients; ++idx)
    {
        xs.push_back(draw(rng, 0, 100));
        ys.push_back(draw(rng, 0, 100));
        inst.clients.push_back(
            tiny::Visit{.location = idx + 1, .delivery = {1}});
    }
    inst.distances = tiny::manhattan(xs, ys);

    for (std::size_t fleet : {40u, 5u})
    {
        inst.vehicleTypes
            = {tiny::Vehicle{.numAvailable = fleet, .capacity = {1000}}};
        auto const data = inst.build();
        auto const solution = constructed(
            data, ConstructionMethod::SWEEP, rng, [] { return true; });

        // The sweep placed 15 stops before the first ask; 45 remain.
        EXPECT_EQ(rich::faults(data, solution), "");
        EXPECT_EQ(solution.numRoutes(), fleet);
        EXPECT_TRUE(solution.isComplete());
    }
}
