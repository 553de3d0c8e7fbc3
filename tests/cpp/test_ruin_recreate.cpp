// Ruin and recreate keeps every structural rule on rich instances, changes
// only a few stops, leaves what it changed to the local search, and the
// solver's fleet steps find the smaller fleet where vehicles come first.
#include "cost_evaluator.h"
#include "rich_instance.h"
#include "search/local_search.h"
#include "search/neighbourhood.h"
#include "search/operator_set.h"
#include "search/perturbation.h"
#include "solver/ruin_recreate.h"
#include "solver/solver.h"
#include "tiny_instance.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

using trova::CostEvaluator;
using trova::RandomNumberGenerator;
using trova::search::LocalSearch;
using trova::search::RuinRecreate;

namespace
{
struct World
{
    trova::ProblemData data;
    trova::search::PerturbationManager perturbation{
        trova::search::PerturbationParams(1, 5)};
    LocalSearch search;
    trova::search::OperatorSet operators;

    explicit World(trova::ProblemData instance)
        : data(std::move(instance)),
          search(data,
                 trova::search::computeNeighbours(
                     data, trova::search::NeighbourhoodParams(0.2, 8, true)),
                 perturbation),
          operators(data)
    {
        operators.addTo(search);
    }
};

// Clients whose successor differs between two solutions: how many of them
// there are tells how much a step changed.
std::size_t numMoved(trova::Solution const &before,
                     trova::Solution const &after,
                     trova::ProblemData const &data)
{
    auto const successors = [&](trova::Solution const &solution)
    {
        std::vector<long> out(data.numClients(), -2);
        for (auto const &route : solution.routes())
        {
            auto const &schedule = route.schedule();
            for (std::size_t idx = 1; idx + 1 < schedule.size(); ++idx)
            {
                auto const &next = schedule[idx + 1].activity();
                out[schedule[idx].activity().index]
                    = next.type == trova::ActivityType::CLIENT
                          ? static_cast<long>(next.index)
                          : -1;
            }
        }
        return out;
    };

    auto const lhs = successors(before);
    auto const rhs = successors(after);
    std::size_t moved = 0;
    for (std::size_t idx = 0; idx != lhs.size(); ++idx)
        moved += lhs[idx] != rhs[idx];
    return moved;
}

// Clients of demand 1 at random points around a central depot, Manhattan
// distances; the caller adds the fleet.
tiny::Instance scattered(std::size_t numClients, std::uint32_t seed)
{
    RandomNumberGenerator draws(seed);
    std::vector<std::int64_t> xs{50}, ys{50};
    tiny::Instance inst;
    inst.clients.clear();
    for (std::size_t idx = 0; idx != numClients; ++idx)
    {
        xs.push_back(tiny::draw(draws, 0, 100));
        ys.push_back(tiny::draw(draws, 0, 100));
        inst.clients.push_back(tiny::Visit{.location = idx + 1, .delivery = {1}});
    }
    inst.distances = tiny::manhattan(xs, ys);
    return inst;
}

// One route of vehicle type 0 per client.
trova::Solution oneRouteEach(trova::ProblemData const &data)
{
    std::vector<trova::Route> routes;
    for (std::size_t client = 0; client != data.numClients(); ++client)
        routes.emplace_back(
            data,
            std::vector<trova::Activity>{{trova::ActivityType::CLIENT, client}},
            0);
    return {data, std::move(routes)};
}
// Whether every node knows its route and place, and the compact sizes and
// the routed-stop count that scans read agree with the routes.
testing::AssertionResult consistent(trova::search::Solution const &solution)
{
    std::size_t stops = 0;
    for (std::size_t idx = 0; idx != solution.routes().size(); ++idx)
    {
        auto const &route = solution.routes()[idx];
        if (solution.bare(idx) != (route.size() == 2))
            return testing::AssertionFailure() << "route " << idx << " size";
        stops += route.size() - route.numTrips() - 1;
        for (std::size_t pos = 0; pos != route.size(); ++pos)
            if (route[pos]->route() != &route || route[pos]->idx() != pos)
                return testing::AssertionFailure()
                       << "route " << idx << " position " << pos;
    }

    if (solution.numRoutedStops() != stops)
        return testing::AssertionFailure() << "routed stops";
    return testing::AssertionSuccess();
}
}  // namespace

// On random rich instances (windows, groups, optional stops, shipments,
// reloads, two vehicle types), every ruin and recreate keeps the rules
// (shipments whole in one trip, groups exclusive, required stops routed),
// and the unloaded routes agree with a fresh evaluation. Each ruin removes
// at least one stop, which is then promising for the search.
TEST(RuinRecreate, KeepsTheRulesOnRichInstances)
{
    CostEvaluator const costEvaluator({12.0}, 3.0, 5.0);
    for (std::uint32_t seed = 1; seed <= 25; ++seed)
    {
        World world(rich::richInstance(seed));
        auto const &data = world.data;
        RandomNumberGenerator rng(seed);
        auto current = world.search(trova::Solution(data, rng), costEvaluator, true);
        RuinRecreate ruinRecreate(data, world.search);

        for (int step = 0; step != 20; ++step)
        {
            ruinRecreate(costEvaluator, rng);
            auto const ruined = world.search.solution().unload();
            ASSERT_EQ(rich::faults(data, ruined), "") << "seed " << seed;

            // The compact sizes that scans read follow every change.
            ASSERT_TRUE(consistent(world.search.solution())) << "seed " << seed;

            bool anyPromising = false;
            for (std::size_t client = 0; client != data.numClients(); ++client)
                anyPromising = anyPromising
                               || world.search.searchSpace().isPromising(
                                   {trova::ActivityType::CLIENT, client});
            for (std::size_t ship = 0; ship != data.numShipments(); ++ship)
                anyPromising = anyPromising
                               || world.search.searchSpace().isPromising(
                                   {trova::ActivityType::PICKUP, ship});
            EXPECT_TRUE(anyPromising) << "seed " << seed;

            current = world.search.improve(costEvaluator);
            ASSERT_EQ(rich::faults(data, current), "") << "seed " << seed;

            // What the search reports is what evaluation from scratch finds.
            std::vector<trova::Route> fresh;
            for (auto const &route : current.routes())
            {
                std::vector<trova::Activity> stops;
                for (auto const &visit : route)
                    if (&visit != &route.schedule().front()
                        && &visit != &route.schedule().back())
                        stops.push_back(visit.activity());
                fresh.emplace_back(data, stops, route.vehicleType());
            }
            trova::Solution const again(data, std::move(fresh));
            EXPECT_EQ(costEvaluator.penalisedCost(again),
                      costEvaluator.penalisedCost(current));
        }
    }
}

// A checkpoint undoes whatever follows it: ruins, recreates, perturbations
// and searches on rich instances leave, once restored, the very solution of
// the checkpoint, with caches that price it as before; the next step works
// from there.
TEST(RuinRecreate, RestoreUndoesEveryStepSinceTheCheckpoint)
{
    CostEvaluator const costEvaluator({12.0}, 3.0, 5.0);
    for (std::uint32_t seed = 1; seed <= 25; ++seed)
    {
        World world(rich::richInstance(seed));
        auto const &data = world.data;
        RandomNumberGenerator rng(seed);
        auto current
            = world.search(trova::Solution(data, rng), costEvaluator, true);
        RuinRecreate ruinRecreate(data, world.search);
        auto &held = world.search.solution();

        for (int step = 0; step != 20; ++step)
        {
            auto const before = held.unload();
            auto const cost = costEvaluator.penalisedCost(held);
            held.checkpoint();
            if (step % 3 == 0)
                world.search.rerunInPlace(costEvaluator, false);
            else
            {
                ruinRecreate(costEvaluator, rng);
                world.search.improveInPlace(costEvaluator);
            }

            bool const keep = step % 4 == 1;
            if (!keep)
                held.restore();

            auto const after = held.unload();
            ASSERT_EQ(rich::faults(data, after), "") << "seed " << seed;
            if (!keep)
            {
                ASSERT_EQ(after, before) << "seed " << seed << " step " << step;
                ASSERT_EQ(costEvaluator.penalisedCost(held), cost);
            }

            ASSERT_TRUE(consistent(held)) << "seed " << seed;
        }

        // Without a checkpoint there is nothing to undo, nor after one
        // that was ended.
        auto const last = held.unload();
        held.restore();
        EXPECT_EQ(held.unload(), last);

        held.checkpoint();
        ruinRecreate(costEvaluator, rng);
        held.endCheckpoint();
        auto const kept = held.unload();
        held.restore();
        EXPECT_EQ(held.unload(), kept);
    }
}

// A ruin changes a neighbourhood, not the whole solution: on 120 clients
// in 12 routes, most clients keep their successor.
TEST(RuinRecreate, ChangesAFewRoutes)
{
    auto inst = scattered(120, 7);
    inst.vehicleTypes = {tiny::Vehicle{
        .numAvailable = 20, .capacity = {10}, .unitDistanceCost = 1}};
    World world(inst.build());

    CostEvaluator const costEvaluator({100.0}, 1.0, 1.0);
    RandomNumberGenerator rng(3);
    auto const start
        = world.search(trova::Solution(world.data, rng), costEvaluator, true);
    RuinRecreate ruinRecreate(world.data, world.search);
    for (int step = 0; step != 10; ++step)
    {
        world.search.load(start);
        ruinRecreate(costEvaluator, rng);
        auto const after = world.search.solution().unload();
        EXPECT_EQ(after.numClients(), 120u);
        EXPECT_LE(numMoved(start, after, world.data), 60u);
    }
}

// Emptying a route places its stops in the routes that remain, and opens
// none: with room in the others, the solution has one route fewer.
TEST(RuinRecreate, RemoveRouteOpensNone)
{
    tiny::Instance inst;
    inst.distances = tiny::manhattan({0, 1, 2, 3, 4, 5, 6}, {0, 0, 0, 0, 0, 0, 0});
    inst.clients.clear();
    for (std::size_t loc = 1; loc <= 6; ++loc)
        inst.clients.push_back(tiny::Visit{.location = loc, .delivery = {1}});
    inst.vehicleTypes = {tiny::Vehicle{
        .numAvailable = 6, .capacity = {6}, .unitDistanceCost = 1}};
    World world(inst.build());

    world.search.load(oneRouteEach(world.data));

    CostEvaluator const costEvaluator({100.0}, 1.0, 1.0);
    RandomNumberGenerator rng(1);
    RuinRecreate ruinRecreate(world.data, world.search);
    for (std::size_t left = 5; left >= 1; --left)
    {
        ASSERT_TRUE(ruinRecreate.removeRoute(costEvaluator, rng));
        auto const after = world.search.solution().unload();
        EXPECT_EQ(after.numRoutes(), left);
        EXPECT_EQ(after.numClients(), 6u);
    }

    // The last route has nowhere to go: its stops stay out, for the search
    // to place again.
    ASSERT_TRUE(ruinRecreate.removeRoute(costEvaluator, rng));
    EXPECT_EQ(world.search.solution().unload().numClients(), 0u);
    auto const repaired = world.search.improve(costEvaluator);
    EXPECT_EQ(repaired.numClients(), 6u);
}

// Where every vehicle costs more than any trip, the solver ends on the
// fewest vehicles that fit: 12 clients of demand 1 on vehicles of capacity
// 4 need 3, from a start of one vehicle per client.
TEST(RuinRecreate, FleetStepsFindTheSmallerFleet)
{
    auto inst = scattered(12, 11);
    inst.vehicleTypes = {tiny::Vehicle{.numAvailable = 12,
                                       .capacity = {4},
                                       .fixedCost = 100'000,
                                       .unitDistanceCost = 1}};
    auto const data = inst.build();

    auto const start = oneRouteEach(data);

    trova::search::SolverParams params;
    params.stop.maxIterations = 2'000;
    params.fleetPhases = true;
    trova::search::Solver solver(data, params);
    RandomNumberGenerator rng(5);
    auto const result = solver.solve(rng, start);
    EXPECT_TRUE(result.feasible);
    EXPECT_EQ(result.best.numRoutes(), 3u);
}
