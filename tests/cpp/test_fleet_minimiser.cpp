// The ejection pool empties routes for good: it finds a planted smaller
// fleet from a larger one, keeps every structural rule and feasibility
// through its ejections, hands over solutions that evaluate as the search
// holds them, and repeats itself for a seed.
#include "cost_evaluator.h"
#include "plans.h"
#include "rich_instance.h"
#include "search/local_search.h"
#include "search/neighbourhood.h"
#include "search/operator_set.h"
#include "search/perturbation.h"
#include "solver/fleet_minimiser.h"
#include "solver/ruin_recreate.h"
#include "solver/solver.h"
#include "tiny_instance.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

using trova::CostEvaluator;
using trova::RandomNumberGenerator;
using trova::search::FleetMinimiser;
using trova::search::LocalSearch;
using trova::search::RuinRecreate;

namespace
{
constexpr double BOUND = 1e6;  // above what any trip of these instances adds
constexpr double STEEP = 2 * BOUND;

struct World
{
    trova::ProblemData data;
    trova::search::PerturbationManager perturbation{
        trova::search::PerturbationParams(1, 5)};
    LocalSearch search;
    trova::search::OperatorSet operators;
    RuinRecreate ruin;
    FleetMinimiser minimiser;

    explicit World(trova::ProblemData instance)
        : data(std::move(instance)),
          search(data,
                 trova::search::computeNeighbours(
                     data, trova::search::NeighbourhoodParams(0.2, 8, true)),
                 perturbation),
          operators(data),
          ruin(data, search),
          minimiser(data, search, ruin, BOUND, STEEP)
    {
        operators.addTo(search);
    }

    // The solutions with fewer routes that a run hands over, in order.
    std::vector<trova::Solution> run(trova::Solution const &start,
                                     std::uint64_t rounds,
                                     std::uint32_t seed)
    {
        std::vector<trova::Solution> found;
        RandomNumberGenerator rng(seed);
        search.load(start);
        minimiser.run(
            rounds,
            rng,
            [&](trova::Solution const &fewer)
            {
                found.push_back(fewer);
            },
            nullptr);
        return found;
    }
};

// One route per client.
trova::Solution singles(trova::ProblemData const &data)
{
    std::vector<trova::Route> routes;
    for (std::size_t client = 0; client != data.numClients(); ++client)
        routes.emplace_back(
            data,
            std::vector<trova::Activity>{{trova::ActivityType::CLIENT, client}},
            0);
    return {data, std::move(routes)};
}

// Twelve clients on a line, in four blocks of three whose windows chain
// them: a vehicle serves one block after another only in that order, and
// with capacity 6 two blocks fill it. The optimum takes two routes; the
// start serves each block on its own.
trova::ProblemData chainedBlocks()
{
    tiny::Instance inst;
    std::vector<std::int64_t> xs{0}, ys{0};
    inst.clients.clear();
    for (std::size_t idx = 0; idx != 12; ++idx)
    {
        xs.push_back(static_cast<std::int64_t>(idx + 1));
        ys.push_back(0);
        auto const at = static_cast<std::int64_t>(10 * idx + 10);
        inst.clients.push_back(tiny::Visit{.location = idx + 1,
                                           .twEarly = at,
                                           .twLate = at + 2,
                                           .service = 5,
                                           .delivery = {1}});
    }
    inst.distances = tiny::manhattan(xs, ys);
    inst.vehicleTypes = {tiny::Vehicle{.numAvailable = 12,
                                       .capacity = {6},
                                       .fixedCost = 100'000,
                                       .unitDistanceCost = 1}};
    return inst.build();
}
}  // namespace

// From four routes where two suffice, and each block's clients could only
// join another block's in window order, the pool reaches two routes, each
// solution it hands over with fewer routes than the last, complete and
// feasible.
TEST(FleetMinimiser, FindsThePlantedSmallerFleet)
{
    World world(chainedBlocks());
    auto const &data = world.data;
    std::vector<trova::Route> blocks;
    for (std::size_t block = 0; block != 4; ++block)
    {
        std::vector<trova::Activity> stops;
        for (std::size_t idx = 0; idx != 3; ++idx)
            stops.push_back({trova::ActivityType::CLIENT, 3 * block + idx});
        blocks.emplace_back(data, stops, 0);
    }
    trova::Solution const start(data, std::move(blocks));
    ASSERT_TRUE(start.isFeasible());

    for (std::uint32_t seed = 1; seed <= 5; ++seed)
    {
        auto const found = world.run(start, 2'000, seed);
        ASSERT_FALSE(found.empty()) << "seed " << seed;
        auto routes = start.numRoutes();
        for (auto const &fewer : found)
        {
            EXPECT_LT(fewer.numRoutes(), routes) << "seed " << seed;
            routes = fewer.numRoutes();
            EXPECT_EQ(fewer.numClients(), 12u);
            EXPECT_TRUE(fewer.isFeasible());
        }
        EXPECT_EQ(routes, 2u) << "seed " << seed;
    }
}

// On random rich instances (windows, groups, optional stops, shipments,
// reloads, two vehicle types) from a feasible start, every solution handed
// over has fewer routes than the one before, keeps shipments whole and
// groups exclusive, is feasible, and prices as evaluation from scratch
// does. Between runs the held solution stays consistent.
TEST(FleetMinimiser, KeepsTheRulesAndFeasibilityOnRichInstances)
{
    CostEvaluator const steep({STEEP}, STEEP, STEEP, STEEP);
    std::size_t started = 0;
    std::size_t handed = 0;
    for (std::uint32_t seed = 1; seed <= 40; ++seed)
    {
        World world(rich::richInstance(seed));
        auto const &data = world.data;
        RandomNumberGenerator rng(seed);
        auto const start
            = world.search(trova::Solution(data, rng), steep, true);
        if (!start.isFeasible() || !rich::faults(data, start).empty())
            continue;

        ++started;
        auto routes = start.numRoutes();
        for (auto const &fewer : world.run(start, 300, seed))
        {
            ++handed;
            ASSERT_EQ(rich::faults(data, fewer), "") << "seed " << seed;
            EXPECT_TRUE(fewer.isFeasible()) << "seed " << seed;
            EXPECT_LT(fewer.numRoutes(), routes) << "seed " << seed;
            routes = fewer.numRoutes();
            EXPECT_EQ(steep.penalisedCost(
                          plans::solutionOf(data, plans::plansOf(fewer))),
                      steep.penalisedCost(fewer));
        }
    }

    // The instances must give the pool work, or the test shows nothing.
    EXPECT_GE(started, 10u);
    EXPECT_GE(handed, 3u);
}

// A seed repeats the run: the same rounds hand over the same solutions.
TEST(FleetMinimiser, RepeatsItselfForASeed)
{
    for (std::uint32_t seed = 1; seed <= 3; ++seed)
    {
        World first(chainedBlocks());
        World second(chainedBlocks());
        auto const start = singles(first.data);
        EXPECT_EQ(first.run(start, 500, seed), second.run(start, 500, seed));
    }
}

// Without a second route there is nothing to empty: the run does nothing.
TEST(FleetMinimiser, LeavesASingleRouteAlone)
{
    World world(chainedBlocks());
    std::vector<trova::Activity> all;
    for (std::size_t client = 0; client != 6; ++client)
        all.push_back({trova::ActivityType::CLIENT, client});
    std::vector<trova::Route> one;
    one.emplace_back(world.data, all, 0);
    trova::Solution const start(world.data, std::move(one));

    RandomNumberGenerator rng(1);
    world.search.load(start);
    EXPECT_EQ(world.minimiser.run(
                  100, rng, [](auto const &) {}, nullptr),
              0u);
    EXPECT_EQ(world.search.solution().unload(), start);
}

// Where vehicles come first the solver's fleet steps run the pool: on rich
// instances its results keep every rule, re-evaluate to the reported cost,
// and repeat for a seed and an iteration limit.
TEST(FleetMinimiser, SolvesWhereVehiclesComeFirstKeepTheRules)
{
    std::size_t feasible = 0;
    for (std::uint32_t seed = 1; seed <= 8; ++seed)
    {
        auto const data = rich::richInstance(seed, false, true);
        trova::search::SolverParams params;
        params.stop.maxIterations = 600;
        params.fleetInterval = 20;  // fleet steps early and often
        trova::search::Solver solver(data, params);

        RandomNumberGenerator rng(seed);
        auto const result = solver.solve(rng, std::nullopt);
        ASSERT_EQ(rich::faults(data, result.best), "") << "seed " << seed;
        auto const rebuilt
            = plans::solutionOf(data, plans::plansOf(result.best));
        EXPECT_EQ(rebuilt.isFeasible(), result.feasible);
        if (result.feasible)
        {
            ++feasible;
            CostEvaluator const any({1.0}, 1.0, 1.0, 1.0);
            EXPECT_EQ(any.penalisedCost(rebuilt), result.cost)
                << "seed " << seed;
        }

        RandomNumberGenerator again(seed);
        EXPECT_EQ(solver.solve(again, std::nullopt).best, result.best)
            << "seed " << seed;
    }
    EXPECT_GE(feasible, 6u);
}
