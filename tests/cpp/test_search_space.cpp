/*
 * Checks the state that SearchSpace keeps for a search: neighbour lists per client and pickup,
 * marks for promising activities, and the visiting orders of stops and vehicle types. Most tests
 * build a small problem, construct a space with one list per required key, change it, and compare
 * the result with short text such as "C0 L1". In that notation C is a client, L a pickup, U the
 * delivery of the same shipment and D a depot. Tests of the random orders run a second generator
 * with the same seed, or fixed seeds, so that results are repeatable.
 */
#include "search/search_space.h"
#include "search_helpers.h"
#include "tiny_instance.h"

#include <algorithm>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

using tiny::Instance;
using tiny::Parcel;
using tiny::Vehicle;
using tiny::Visit;
using trova::Activity;
using trova::ActivityType;
using trova::ProblemData;
using trova::RandomNumberGenerator;
using trova::search::Neighbours;
using trova::search::Route;
using trova::search::SearchSpace;

using search_helpers::acts;
using search_helpers::lists;

namespace
{
// Five clients, two shipments, vehicle types with 2, 3 and 1 vehicles; the
// first may reload at the depot.
ProblemData instance()
{
    Instance instance;
    instance.distances = {0, 1, 1, 1, 0, 1, 1, 1, 0};
    // The clients alternate between locations 1 and 2, giving 1, 2, 1, 2, 1; location 0 is left to
    // the depot.
    for (std::size_t idx = 0; idx != 5; ++idx)
        instance.clients.push_back(Visit{.location = 1 + idx % 2});
    instance.shipments = {Parcel{}, Parcel{}};
    instance.vehicleTypes = {Vehicle{.numAvailable = 2, .reloadDepots = {0}},
                             Vehicle{.numAvailable = 3},
                             Vehicle{.numAvailable = 1}};
    return instance.build();
}

// Seven keys, one for each of the five clients and two pickups of instance(). The list of C2
// deliberately holds a delivery, a depot and a client that does not exist, the latter twice.
std::string const valid = "C0: C1 L0; C1: C0; C2: U1 D0 C9 C9; C3: C4;"
                          "C4: C3; L0: U1; L1: L0 U0";

// The promising activities among all clients and both ends of shipments.
std::string marked(SearchSpace const &space)
{
    std::string out;
    // The names are asked in a fixed order, so the result does not depend on the order in which
    // marks were set.
    for (auto const &activity : acts("C0 C1 C2 C3 C4 L0 L1 U0 U1"))
        if (space.isPromising(activity))
        {
            std::ostringstream text;
            text << (out.empty() ? "" : " ") << activity;
            out += text.str();
        }
    return out;
}
}  // namespace

TEST(SearchSpace, RefusesBadNeighbourLists)
{
    auto const data = instance();

    struct Case
    {
        std::string lists;
        std::string constructorMessage;  // empty: accepted
        std::string setterMessage;
    };

    // The first case has six keys where seven are needed. The others have seven, so they get past
    // the size check and fail on a key of the wrong type or on a list that contains its own key.
    // The size message differs between constructor and setter; the other messages are shared.
    std::vector<Case> const cases = {
        {"C0: C1; C1: C0; C2: C0; C3: C4; C4: C3; L0: U1",
         "Neighbourhood dimension does not match problem dimension.",
         "Neighbourhood dimensions do not match."},
        {"C0: C1; C1: C0; C2: C0; C3: C4; C4: C3; L0: U1; U0: C1",
         "Expected neighbourhoods for clients and pickups, not U0.",
         "Expected neighbourhoods for clients and pickups, not U0."},
        {"C0: C1; C1: C0; C2: C0; C3: C4; C4: C3; L0: U1; D0: C1",
         "Expected neighbourhoods for clients and pickups, not D0.",
         "Expected neighbourhoods for clients and pickups, not D0."},
        {"C0: C1; C1: C0; C2: C0; C3: C4 C3; C4: C3; L0: U1; L1: C0",
         "Neighbourhood of C3 contains itself.",
         "Neighbourhood of C3 contains itself."},
        {"C0: C1; C1: C0; C2: C0; C3: C4; C4: C3; L0: U1; L1: L1",
         "Neighbourhood of L1 contains itself.",
         "Neighbourhood of L1 contains itself."},
    };

    for (auto const &test : cases)
    {
        SCOPED_TRACE(test.lists);
        tiny::expectThrows<std::runtime_error>(
            [&]
            {
                SearchSpace(data, lists(test.lists));
            },
            test.constructorMessage);

        // A fresh space with accepted lists, so that the setter is tested apart from the
        // constructor and has something to preserve.
        SearchSpace space(data, lists(valid));
        tiny::expectThrows<std::runtime_error>(
            [&]
            {
                space.setNeighbours(lists(test.lists));
            },
            test.setterMessage);
        EXPECT_EQ(space.neighbours(), lists(valid));  // kept on failure
    }
}

TEST(SearchSpace, StoresListsUnchecked)
{
    auto const data = instance();
    SearchSpace space(data, lists(valid));

    // Depots, foreign and repeated entries are stored as given.
    EXPECT_EQ(space.neighbours(), lists(valid));
    EXPECT_EQ(space.neighboursOf(Activity("C2")), acts("U1 D0 C9 C9"));

    // Empty lists are fine as long as all seven keys are present; the new lists replace the old
    // ones entirely.
    space.setNeighbours(lists("C0:; C1:; C2:; C3:; C4:; L0:; L1: C0"));
    EXPECT_EQ(space.neighboursOf(Activity("L1")), acts("C0"));
    EXPECT_TRUE(space.neighboursOf(Activity("C0")).empty());

    // None of these is a key: a delivery, a client past the last one, and a depot. The expected
    // text is the standard library's own, so the lookup has to throw rather than return an empty
    // list.
    for (auto const *missing : {"U0", "C5", "D0"})
        tiny::expectThrows<std::out_of_range>(
            [&]
            {
                (void)space.neighboursOf(Activity(missing));
            },
            "unordered_map::at");
}

TEST(SearchSpace, EmptyInstanceAcceptsAnyLaterLists)
{
    // Without keys there is nothing to compare the size against.
    Instance instance;
    auto const data = instance.build();
    // Zero clients and shipments call for zero keys, so the constructor accepts an empty map.
    SearchSpace space(data, {});
    EXPECT_TRUE(space.activityOrder().empty());

    space.setNeighbours(lists("C0: C1"));
    EXPECT_EQ(space.neighboursOf(Activity("C0")), acts("C1"));
}

TEST(SearchSpace, ShipmentsShareOneBitCountedFromTheTop)
{
    auto const data = instance();
    SearchSpace space(data, lists(valid));
    EXPECT_EQ(marked(space), "");

    space.markPromising(Activity("L0"));
    // There are seven bits, for five clients and two shipments. Clients count up from 0 and
    // shipments count down from the last bit, so shipment 0 has bit 7 - 1 - 0 = 6 and shipment 1
    // has bit 5.
    EXPECT_TRUE(space.promising()[6]);
    EXPECT_EQ(marked(space), "L0 U0");

    // Clearing first ensures that bit 6 is set by the delivery and not left over from the pickup.
    space.unmarkAllPromising();
    space.markPromising(Activity("U0"));
    EXPECT_TRUE(space.promising()[6]);
    EXPECT_EQ(marked(space), "L0 U0");

    space.markPromising(Activity("L1"));
    EXPECT_TRUE(space.promising()[5]);
    space.markPromising(Activity("C3"));
    EXPECT_TRUE(space.promising()[3]);
    // Three bits show up as five names below, because each shipment's bit answers for both its
    // pickup and its delivery.
    EXPECT_EQ(space.promising().count(), 3u);
    EXPECT_EQ(marked(space), "C3 L0 L1 U0 U1");

    space.unmarkAllPromising();
    EXPECT_EQ(marked(space), "");
    space.markAllPromising();
    EXPECT_EQ(marked(space), "C0 C1 C2 C3 C4 L0 L1 U0 U1");
}

TEST(SearchSpace, MarksRoutedNodeAndItsStopNeighbours)
{
    auto const data = instance();

    // depot C0 | C1 L0 depot, where | is a reload at the depot.
    std::vector<Route::Node> stops;
    for (auto const *name : {"C0", "C1", "L0", "D0"})
        stops.emplace_back(Activity(name));

    Route route(data, 0);
    // The route is given pointers into the vector, so all nodes must exist before the first
    // address is taken; adding to the vector later could move them.
    route.push_back(&stops[0]);
    route.push_back(&stops[3]);
    route.push_back(&stops[1]);
    route.push_back(&stops[2]);
    // Four pushed nodes plus the start and end depots. The assertion is fatal because the cases
    // below index up to position 5.
    ASSERT_EQ(route.size(), 6u);

    struct Case
    {
        std::size_t position;
        std::string expected;
    };

    // Depots have no mark of their own, so they never appear in the expected text. U0 appears
    // although it is not in the route, since it shares the bit of L0.
    std::vector<Case> const cases = {
        {0, "C0"},        // start depot: only the stop after it
        {1, "C0"},        // between start depot and reload depot
        {2, "C0 C1"},     // reload depot: the stops on both sides
        {3, "C1 L0 U0"},  // between a reload depot and a pickup
        {4, "C1 L0 U0"},  // before the end depot
        {5, "L0 U0"},     // end depot: only the stop before it
    };

    for (auto const &test : cases)
    {
        SCOPED_TRACE("position " + std::to_string(test.position));
        // A new space for each position, as marks would otherwise add up from case to case.
        SearchSpace space(data, lists(valid));
        space.markPromising(route[test.position]);
        EXPECT_EQ(marked(space), test.expected);
    }

    // The reference overload does the same.
    SearchSpace space(data, lists(valid));
    space.markPromising(*route[1]);
    EXPECT_EQ(marked(space), "C0");
}

TEST(SearchSpace, InitialOrders)
{
    auto const data = instance();
    SearchSpace const space(data, lists(valid));

    EXPECT_EQ(space.activityOrder(), acts("C0 C1 C2 C3 C4 L0 L1"));
    using Entries = std::vector<SearchSpace::VehTypeEntry>;
    // The second number is the count of vehicles in the types before it: 0, then 2, then 2 + 3 =
    // 5.
    EXPECT_EQ(space.vehTypeOrder(), (Entries{{0, 0}, {1, 2}, {2, 5}}));
}

TEST(SearchSpace, ShuffleActivitiesThenVehicleTypes)
{
    auto const data = instance();
    SearchSpace space(data, lists(valid));

    auto activities = space.activityOrder();
    auto vehTypes = space.vehTypeOrder();
    // Replays the expected draws on copies of both orders. Swapping the two shuffles would hand
    // each order different draws, and the final state comparison also catches extra draws that
    // leave the orders intact.
    RandomNumberGenerator expected(7);
    expected.shuffle(activities.begin(), activities.end());
    expected.shuffle(vehTypes.begin(), vehTypes.end());

    RandomNumberGenerator rng(7);
    space.shuffle(rng);
    EXPECT_EQ(space.activityOrder(), activities);
    EXPECT_EQ(space.vehTypeOrder(), vehTypes);
    EXPECT_EQ(rng.state(), expected.state());
}

// Beyond FULL_SHUFFLE_SIZE stops the order changes by that many random
// exchanges: still every stop once, a bounded share of them moved, and the
// same draws give the same order.
TEST(SearchSpace, LongOrdersChangeByBoundedExchanges)
{
    constexpr auto numClients = 3 * SearchSpace::FULL_SHUFFLE_SIZE;
    Instance instance;
    instance.distances = {0, 1, 1, 0};
    instance.clients.assign(numClients, Visit{});
    auto const data = instance.build();
    Neighbours neighbours;
    for (std::size_t client = 0; client != numClients; ++client)
        neighbours[{ActivityType::CLIENT, client}] = {};

    SearchSpace space(data, neighbours);
    SearchSpace again(data, neighbours);
    // Must be a copy, since the shuffle below changes the order of the space itself.
    auto const before = space.activityOrder();
    RandomNumberGenerator rng(5);
    RandomNumberGenerator same(5);
    space.shuffle(rng);
    again.shuffle(same);

    auto const &after = space.activityOrder();
    EXPECT_EQ(after, again.activityOrder());
    EXPECT_TRUE(std::is_permutation(after.begin(), after.end(), before.begin()));

    std::size_t moved = 0;
    for (std::size_t idx = 0; idx != numClients; ++idx)
        moved += after[idx] != before[idx];
    // One exchange moves at most two positions, which gives the upper bound. Exchanges may hit the
    // same position again, so the lower bound is not guaranteed for any draws, but the fixed seed
    // makes the outcome repeatable.
    EXPECT_GT(moved, SearchSpace::FULL_SHUFFLE_SIZE);
    EXPECT_LE(moved, 2 * SearchSpace::FULL_SHUFFLE_SIZE);
}

// The positions a sweep visits are exactly those of the promising stops,
// through marks, shuffles of short and long orders, and marking all.
TEST(SearchSpace, NextPromisingFindsExactlyTheMarkedPositions)
{
    // The two shipments add two stops to each order, giving 7 and 72 stops for the first two
    // sizes. The last size is beyond the full shuffle limit, so its order changes by exchanges.
    for (std::size_t numClients : {std::size_t(5), std::size_t(70),
                                   3 * SearchSpace::FULL_SHUFFLE_SIZE + 7})
    {
        Instance instance;
        instance.distances = {0, 1, 1, 0};
        instance.clients.assign(numClients, Visit{});
        instance.shipments = {Parcel{.to = 1}, Parcel{.to = 1}};
        auto const data = instance.build();
        Neighbours neighbours;
        for (std::size_t client = 0; client != numClients; ++client)
            neighbours[{ActivityType::CLIENT, client}] = {};
        for (std::size_t shipment = 0; shipment != 2; ++shipment)
            neighbours[{ActivityType::PICKUP, shipment}] = {};
        SearchSpace space(data, neighbours);

        // Compares a plain scan of the whole order with hops through nextPromising, which returns
        // the order's size when nothing is left. The hop after a marked last stop starts at that
        // size, so this start must be valid too.
        auto const check = [&]
        {
            auto const &order = space.activityOrder();
            std::vector<std::size_t> expected;
            for (std::size_t pos = 0; pos != order.size(); ++pos)
                if (space.isPromising(order[pos]))
                    expected.push_back(pos);

            std::vector<std::size_t> found;
            for (auto pos = space.nextPromising(0); pos < order.size();
                 pos = space.nextPromising(pos + 1))
                found.push_back(pos);
            // A failure here leaves only the lambda; the rounds of the test go on.
            ASSERT_EQ(found, expected) << numClients << " clients";
            EXPECT_EQ(space.nextPromising(order.size()), order.size());
        };

        RandomNumberGenerator rng(11);
        for (int round = 0; round != 6; ++round)
        {
            for (int mark = 0; mark != 9; ++mark)
            {
                // Draws past the clients become deliveries: with five clients, 5 gives U0 and 6
                // gives U1. The order lists only pickups, so these marks must be found at the
                // pickup's position.
                auto const idx = rng.randBelow(numClients + 2);
                space.markPromising(idx < numClients
                                        ? Activity(ActivityType::CLIENT, idx)
                                        : Activity(ActivityType::DELIVERY,
                                                   idx - numClients));
            }
            check();
            // Marks belong to activities while nextPromising answers in positions, so a shuffle
            // must keep the two in step. Marks are kept between rounds and pile up until round 3
            // clears them; the last two rounds start again from none.
            space.shuffle(rng);
            check();
            if (round == 3)
            {
                space.markAllPromising();
                check();
                space.unmarkAllPromising();
                check();
            }
        }
    }
}

TEST(SearchSpace, ShuffleOfSingletonsDrawsNothing)
{
    Instance instance;
    instance.distances = {0, 1, 1, 0};
    instance.clients = {Visit{}};
    auto const data = instance.build();
    SearchSpace space(data, lists("C0:"));

    RandomNumberGenerator rng(3);
    auto const before = rng.state();
    space.shuffle(rng);
    // Comparing the generator's state reveals a wasted draw, which the order of a single stop
    // could never show.
    EXPECT_EQ(rng.state(), before);
    EXPECT_EQ(space.activityOrder(), acts("C0"));
}
