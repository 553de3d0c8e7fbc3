// Insertion of unrouted stops: every priced delta is what re-evaluation
// finds, and the structural rules hold for groups, optional clients,
// shipments and reloads.
#include "cost_evaluator.h"
#include "rich_instance.h"
#include "search/cost_delta.h"
#include "search/insertion.h"
#include "search/neighbourhood.h"
#include "search/search_space.h"
#include "search/solution.h"
#include "tiny_instance.h"

#include <gtest/gtest.h>

#include <vector>

using trova::Activity;
using trova::ActivityType;
using trova::Cost;
using trova::CostEvaluator;
using trova::ProblemData;
using trova::RandomNumberGenerator;
using trova::search::computeNeighbours;
using trova::search::Insertion;
using trova::search::NeighbourhoodParams;
using trova::search::Route;
using trova::search::SearchSpace;
using trova::search::Solution;

namespace
{
// Takes out about a third of the stops of every route, shipments whole.
void thin(Solution &solution, RandomNumberGenerator &rng)
{
    for (auto &route : solution.routes())
    {
        for (std::size_t idx = route.size() - 2; idx >= 1; --idx)
        {
            if (idx >= route.size() - 1)
                continue;
            auto *node = route[idx];
            if (node->isDepot() || node->isDelivery() || rng.rand() > 0.35)
                continue;

            if (node->isPickup())
            {
                auto *delivery = solution.deliveryNode(node->activity().index);
                route.remove(delivery->idx());
            }
            route.remove(node->idx());
        }
        route.update();
        if (route.empty())
            route.clear();
    }
}

// Unrouted clients and pickups.
std::vector<Route::Node *> unrouted(Solution &solution, ProblemData const &data)
{
    std::vector<Route::Node *> out;
    for (std::size_t client = 0; client != data.numClients(); ++client)
        if (!solution.clientNode(client)->route())
            out.push_back(solution.clientNode(client));
    for (std::size_t shipment = 0; shipment != data.numShipments(); ++shipment)
        if (!solution.pickupNode(shipment)->route())
            out.push_back(solution.pickupNode(shipment));
    return out;
}

// On 30 random rich instances, each with about a third of its stops taken
// out, calls visit(seed, data, solution, insertion, U) for every unrouted
// client and pickup U, with the insertion on the given neighbour lists.
template <typename Visit>
void forEachTakenOut(std::size_t numNeighbours, Visit const &visit)
{
    for (std::uint32_t seed = 1; seed <= 30; ++seed)
    {
        auto const data = rich::richInstance(seed);
        SearchSpace const space(
            data,
            computeNeighbours(data,
                              NeighbourhoodParams(0.2, numNeighbours, true)));
        Solution solution(data);
        RandomNumberGenerator rng(seed);
        solution.load(trova::Solution(data, rng));
        thin(solution, rng);

        Insertion insertion(data, solution, space);
        for (auto *U : unrouted(solution, data))
            visit(seed, data, solution, insertion, U);
    }
}

// Inserts U at place and expects the re-evaluated penalised cost to change
// by exactly the place's delta.
void expectDeltaOnApply(CostEvaluator const &costEvaluator,
                        Solution &solution,
                        Insertion &insertion,
                        Route::Node *U,
                        trova::search::InsertPlace const &place,
                        std::uint32_t seed)
{
    auto const before = costEvaluator.penalisedCost(solution.unload());
    insertion.apply(U, place)->update();
    auto const after = costEvaluator.penalisedCost(solution.unload());
    EXPECT_EQ(after - before, place.delta)
        << "seed " << seed << ", " << U->activity();
}
}  // namespace

// The oracle: on random rich instances (windows, release times, groups,
// optional clients and shipments, two vehicle types with reloads and a
// distance limit), each insertion, forced even where an optional stop's
// prize does not pay, changes the re-evaluated penalised cost
// by exactly its priced delta, the runner-up is never better, and the
// routes keep every structural rule.
TEST(Insertion, PricedDeltasMatchReEvaluation)
{
    CostEvaluator const costEvaluator({12.0}, 3.0, 5.0);
    std::size_t numChecked = 0, numReloads = 0, numShipments = 0;

    forEachTakenOut(
        6,
        [&](std::uint32_t seed,
            ProblemData const &data,
            Solution &solution,
            Insertion &insertion,
            Route::Node *U)
        {
            if (!insertion.allowed(U))
            {
                // Only a client whose group already has one routed.
                ASSERT_TRUE(U->isClient());
                return;
            }

            auto const choice = insertion.price(U, costEvaluator);
            ASSERT_FALSE(choice.best.empty());
            EXPECT_GE(choice.secondDelta, choice.best.delta);
            expectDeltaOnApply(
                costEvaluator, solution, insertion, U, choice.best, seed);

            auto const text = rich::faults(data, solution.unload());
            EXPECT_EQ(text.find("split"), std::string::npos) << text;

            ++numChecked;
            numReloads += choice.best.reloadDepot
                          != trova::search::InsertPlace::NO_RELOAD;
            numShipments += U->isPickup();
        });

    // The oracle saw every kind of place.
    EXPECT_GT(numChecked, 200u);
    EXPECT_GT(numShipments, 20u);
    EXPECT_GT(numReloads, 0u);
}

// A client at distance 10 from the depot costs 20 to visit: an optional one
// goes in only when its prize pays for that, a required one always; a
// client of a group only while no other client of its group is routed.
TEST(Insertion, PrizesAndGroupsDecide)
{
    using tiny::Visit;
    tiny::Instance inst;
    inst.distances = tiny::manhattan({0, 10, 10, 10}, {0, 0, 0, 0});
    inst.vehicleTypes
        = {tiny::Vehicle{.numAvailable = 3, .unitDistanceCost = 1}};
    inst.clients = {Visit{.location = 1, .prize = 15, .required = false},
                    Visit{.location = 2, .prize = 25, .required = false},
                    Visit{.location = 3, .required = false, .group = 0},
                    Visit{.location = 3, .required = false, .group = 0}};
    inst.groups = {trova::ClientGroup({2, 3}, true)};
    auto const data = inst.build();

    SearchSpace const space(
        data, computeNeighbours(data, NeighbourhoodParams(0.2, 3, true)));
    Solution solution(data);
    Insertion insertion(data, solution, space);
    CostEvaluator const costEvaluator({}, 1.0, 1.0);

    auto *poor = solution.clientNode(0);
    auto *rich = solution.clientNode(1);
    EXPECT_EQ(insertion.price(poor, costEvaluator).best.delta, Cost(20 - 15));
    EXPECT_EQ(insertion.insert(poor, costEvaluator, false), nullptr);
    EXPECT_FALSE(poor->route());

    auto *route = insertion.insert(rich, costEvaluator, false);
    ASSERT_NE(route, nullptr);
    route->update();

    // Next to the rich client, the poor one now costs nothing extra.
    route = insertion.insert(poor, costEvaluator, false);
    ASSERT_NE(route, nullptr);
    route->update();
    EXPECT_EQ(poor->route(), rich->route());

    auto *first = solution.clientNode(2);
    auto *mate = solution.clientNode(3);
    ASSERT_TRUE(insertion.allowed(mate));
    route = insertion.insert(first, costEvaluator, true);
    ASSERT_NE(route, nullptr);
    route->update();
    EXPECT_FALSE(insertion.allowed(mate));
    EXPECT_EQ(insertion.insert(mate, costEvaluator, true), nullptr);
}

// One vehicle that must reload to serve both clients: the insertion places
// the reload depot, and the shipment goes in whole, pickup first, delivery
// later in the same trip.
TEST(Insertion, ShipmentsStayInOneTrip)
{
    tiny::Instance inst;
    inst.distances = tiny::manhattan({0, 5, 9, 12, 3}, {0, 4, 1, 7, 8});
    inst.clients = {tiny::Visit{.location = 1, .delivery = {4}},
                    tiny::Visit{.location = 2, .delivery = {4}}};
    inst.shipments = {tiny::Parcel{.from = 3, .to = 4, .amounts = {1}}};
    inst.vehicleTypes = {tiny::Vehicle{.numAvailable = 1,
                                       .capacity = {5},
                                       .unitDistanceCost = 1,
                                       .reloadDepots = {0}}};
    auto const data = inst.build();

    SearchSpace const space(
        data, computeNeighbours(data, NeighbourhoodParams(0.2, 3, true)));
    Solution solution(data);
    Insertion insertion(data, solution, space);
    CostEvaluator const costEvaluator({100.0}, 1.0, 1.0);

    for (auto *U : {solution.clientNode(0),
                    solution.clientNode(1),
                    solution.pickupNode(0)})
    {
        auto *route = insertion.insert(U, costEvaluator, true);
        ASSERT_NE(route, nullptr);
        route->update();
    }

    auto const result = solution.unload();
    EXPECT_EQ(rich::faults(data, result), "");
    EXPECT_TRUE(result.isFeasible());  // two trips: the reload was placed
    EXPECT_EQ(result.numTrips(), 2u);
}

// Priced at every place of the routes near it, a stop never costs more than
// next to its neighbours only, often less, and the delta is still what
// re-evaluation finds.
TEST(Insertion, WholeRoutesFindEveryPlaceOfTheNearRoutes)
{
    CostEvaluator const costEvaluator({12.0}, 3.0, 5.0);
    std::size_t numChecked = 0, numCheaper = 0;

    forEachTakenOut(
        3,
        [&](std::uint32_t seed,
            ProblemData const &,
            Solution &solution,
            Insertion &insertion,
            Route::Node *U)
        {
            if (!insertion.allowed(U))
                return;

            auto const near = insertion.price(U, costEvaluator);
            insertion.setWholeRoutes(true);
            auto const whole = insertion.price(U, costEvaluator);
            insertion.setWholeRoutes(false);
            ASSERT_FALSE(whole.best.empty());
            EXPECT_LE(whole.best.delta, near.best.delta);
            numCheaper += whole.best.delta < near.best.delta;

            expectDeltaOnApply(
                costEvaluator, solution, insertion, U, whole.best, seed);
            ++numChecked;
        });

    EXPECT_GT(numChecked, 200u);
    EXPECT_GT(numCheaper, 10u);
}
