/*
 * Checks how a Solution is built, from a random generator, from routes or from lists of visits,
 * and what it then reports. The tests build small problem data through the tiny helpers, construct
 * a solution from it, and compare routes, unplanned activities and totals with values worked out
 * by hand or pinned for a seed. Text forms such as "C1 C0" serve both as input, through route(),
 * and as expected output, through describe() and unplanned(). The random tests depend on the exact
 * sequence of draws, so a change to that sequence can alter their expected routes even when the
 * solutions stay valid.
 */
#include "random_number_generator.h"
#include "solution.h"
#include "tiny_instance.h"

#include <gtest/gtest.h>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

using tiny::Instance;
using tiny::Parcel;
using tiny::Vehicle;
using tiny::Visit;
using tiny::Visits;
using trova::Activity;
using trova::ClientGroup;
using trova::Cost;
using trova::Distance;
using trova::Duration;
using trova::ProblemData;
using trova::RandomNumberGenerator;
using trova::Route;
using trova::Solution;

namespace
{
// Works for any type with a stream output operator, so routes and whole solutions are compared
// through the text they print.
template <typename T> std::string str(T const &value)
{
    std::ostringstream out;
    out << value;
    return out.str();
}

// Splits the text at whitespace and builds one activity from each word, so "L1 U1" gives two. An
// empty text gives a route without activities, which the refusal tests rely on.
Route route(ProblemData const &data,
            std::string const &text,
            std::size_t type = 0)
{
    std::vector<Activity> activities;
    std::istringstream in(text);
    for (std::string word; in >> word;)
        activities.emplace_back(word);
    return {data, activities, type};
}

// Each route as its printed form and vehicle type.
using Described = std::vector<std::pair<std::string, std::size_t>>;

// Keeps the order in which the solution holds its routes. Comparing this result is therefore
// stricter than comparing solutions with ==, which ignores route order.
Described describe(Solution const &solution)
{
    Described out;
    for (auto const &route : solution.routes())
        out.emplace_back(str(route), route.vehicleType());
    return out;
}

std::string unplanned(Solution const &solution)
{
    std::ostringstream out;
    // Empty before the first activity and a space afterwards, so the text has no leading or
    // trailing blank and is empty when nothing is unplanned.
    char const *separator = "";
    for (auto const &activity : solution.unplanned())
    {
        out << separator << activity;
        separator = " ";
    }
    return out.str();
}

// n clients, all at location 1, without groups.
Instance clients(std::size_t n, bool required, std::size_t numVehicles)
{
    Instance inst;
    inst.clients.assign(n, Visit{.required = required});
    inst.vehicleTypes = {Vehicle{.numAvailable = numVehicles}};
    // A two by two matrix, row by row: location 0 and location 1 lie 1 apart.
    inst.distances = {0, 1, 1, 0};
    return inst;
}

TEST(Solution, RandomFromSeedWithRequiredClients)
{
    auto const data = clients(3, true, 2).build();
    RandomNumberGenerator rng(42);
    Solution const sol(data, rng);

    // Three clients over two vehicles give routes of two and one. Which client lands where, and in
    // what order, is pinned for seed 42.
    EXPECT_EQ(describe(sol), (Described{{"C1 C0", 0}, {"C2", 0}}));
    EXPECT_TRUE(sol.isComplete());
    EXPECT_TRUE(sol.unplanned().empty());
}

TEST(Solution, RandomFromSeedWithOptionalClients)
{
    auto const data = clients(5, false, 3).build();
    RandomNumberGenerator rng(42);
    Solution const sol(data, rng);

    // Optional clients may be left out: this seed plans two of the five. They go to two of the
    // three vehicles, one each, and the third vehicle gets no route instead of an empty one.
    EXPECT_EQ(describe(sol), (Described{{"C4", 0}, {"C1", 0}}));
    EXPECT_EQ(unplanned(sol), "C0 C2 C3");
    // Only required clients count as missing, so the three unplanned optional ones do not.
    EXPECT_EQ(sol.numMissingClients(), 0u);
}

TEST(Solution, RandomSpreadsActivitiesEvenlyOverVehicles)
{
    struct Case
    {
        std::size_t numVehicles;
        std::vector<std::size_t> routeSizes;
    };

    // Five clients on two vehicles split into 3 and 2. With ten vehicles each client gets its own
    // route, and the five vehicles left over do not appear.
    for (auto const &test : {Case{2, {3, 2}}, Case{10, {1, 1, 1, 1, 1}}})
    {
        auto const data = clients(5, true, test.numVehicles).build();
        RandomNumberGenerator rng(7);
        Solution const sol(data, rng);

        std::vector<std::size_t> sizes;
        for (auto const &route : sol.routes())
            sizes.push_back(route.numClients());
        EXPECT_EQ(sizes, test.routeSizes);
    }
}

// Client 0 and 4 required; 1 and 2 in required group 0; 3 optional; 5 in
// optional group 1; shipment 0 optional, 1 required; vehicle types of 2 and
// 1 vehicles.
ProblemData mixed()
{
    Instance inst;
    inst.clients = {Visit{},
                    Visit{.required = false, .group = 0},
                    Visit{.required = false, .group = 0},
                    Visit{.required = false},
                    Visit{},
                    Visit{.required = false, .group = 1}};
    inst.groups = {ClientGroup({1, 2}, true), ClientGroup({5}, false)};
    inst.shipments = {Parcel{.from = 1, .to = 1, .required = false},
                      Parcel{.from = 1, .to = 1}};
    inst.vehicleTypes
        = {Vehicle{.numAvailable = 2}, Vehicle{.numAvailable = 1}};
    inst.distances = {0, 1, 1, 0};
    return inst.build();
}

// Pins the outcome for three seeds on data that mixes all the kinds of choice, so that a change in
// the order of the draws shows up.
TEST(Solution, RandomDrawsGroupsClientsShipmentsAndVehiclesInOrder)
{
    auto const data = mixed();

    struct Case
    {
        std::uint32_t seed;
        Described routes;
        char const *unplanned;
    };

    // In these cases C2 stands for required group 0, which leaves C1 unplanned, and C3 is not
    // drawn. Six items remain, with a shipment counted once although it has a pickup and a
    // delivery, so three vehicles take two each. For seed 5 the last route holds both shipments,
    // one nested in the other. Type 0 appears twice and type 1 once, as many as are available.
    std::vector<Case> const cases = {
        {1, {{"L1 U1 C4", 1}, {"L0 C5 U0", 0}, {"C2 C0", 0}}, "C1 C3"},
        {5, {{"C0 C4", 1}, {"C5 C2", 0}, {"L0 L1 U1 U0", 0}}, "C1 C3"},
        {7, {{"C5 C4", 0}, {"C2 L0 U0", 0}, {"L1 U1 C0", 1}}, "C1 C3"},
    };

    for (auto const &test : cases)
    {
        // Adds the seed to failure messages, as the checks below are shared by all cases.
        SCOPED_TRACE(test.seed);
        RandomNumberGenerator rng(test.seed);
        Solution const sol(data, rng);
        EXPECT_EQ(describe(sol), test.routes);
        EXPECT_EQ(unplanned(sol), test.unplanned);
        EXPECT_TRUE(sol.isComplete());
    }
}

TEST(Solution, RandomShufflesTheVehiclesEvenWithoutActivities)
{
    Instance inst;
    inst.vehicleTypes
        = {Vehicle{.numAvailable = 2}, Vehicle{.numAvailable = 1}};
    auto const data = inst.build();

    RandomNumberGenerator rng(42);
    Solution const sol(data, rng);
    EXPECT_TRUE(sol.empty());

    // Shuffling three vehicles takes two draws.
    RandomNumberGenerator expected(42);
    expected();
    expected();
    EXPECT_EQ(rng.state(), expected.state());
}

TEST(Solution, SameSeedSameSolutionAndRouteOrderIsIgnored)
{
    auto const data = mixed();
    RandomNumberGenerator rng1(3);
    RandomNumberGenerator rng2(3);
    // Each solution needs its own generator, because constructing one advances the state and a
    // shared generator would give the second solution later draws.
    EXPECT_EQ(Solution(data, rng1), Solution(data, rng2));
    EXPECT_EQ(rng1.state(), rng2.state());

    auto const tiny = clients(3, true, 3).build();
    Solution const forward(tiny, Visits{{1, 0}, {2}});
    Solution const backward(tiny, Visits{{2}, {1, 0}});
    EXPECT_EQ(forward, backward);
    // Only the order of routes is ignored. The order of visits within a route, the split into
    // routes and the choice of planned clients still tell solutions apart, as these three checks
    // show.
    EXPECT_FALSE(forward == Solution(tiny, Visits{{0, 1}, {2}}));
    EXPECT_FALSE(forward == Solution(tiny, Visits{{1, 0, 2}}));
    EXPECT_FALSE(Solution(tiny, Visits{{0}, {1}})
                 == Solution(tiny, Visits{{1}, {2}}));
}

TEST(Solution, WithoutRoutesEverythingIsUnplanned)
{
    Instance inst;
    inst.clients = {Visit{.prize = 3},
                    Visit{.prize = 4, .required = false},
                    Visit{.required = false, .group = 0}};
    inst.groups = {ClientGroup({2}, true)};
    inst.shipments
        = {Parcel{.from = 1, .to = 1, .prize = 5, .required = false}};
    inst.distances = {0, 1, 1, 0};
    auto const data = inst.build();

    // Naming the vector type selects the constructor that takes routes, as a bare pair of braces
    // would not say whether routes or visits are meant.
    Solution const sol(data, std::vector<Route>{});
    EXPECT_TRUE(sol.empty());
    EXPECT_EQ(sol.numRoutes(), 0u);
    EXPECT_EQ(sol.numTrips(), 0u);
    EXPECT_EQ(unplanned(sol), "C0 C1 C2 L0 U0");
    // Only C0 counts here. C1 is optional, and C2 is covered by its required group, which is
    // counted on its own below.
    EXPECT_EQ(sol.numMissingClients(), 1u);
    EXPECT_EQ(sol.numMissingGroups(), 1u);
    EXPECT_EQ(sol.numMissingShipments(), 0u);
    // Prizes of unplanned clients and shipments add up: 3 + 4 + 5 = 12. The shipment's prize
    // counts once, though it is listed as two activities.
    EXPECT_EQ(sol.uncollectedPrizes(), Cost(12));
    EXPECT_FALSE(sol.isComplete());
    // No route breaks a limit here, yet a solution that is not complete is not feasible either.
    EXPECT_FALSE(sol.isFeasible());
    EXPECT_EQ(str(sol), "");

    // Visiting C0 and the group's client completes it; the optional
    // shipment stays unplanned as its pickup and its delivery.
    Solution const complete(data, Visits{{0, 2}});
    EXPECT_FALSE(complete.empty());
    EXPECT_TRUE(complete.isComplete());
    EXPECT_TRUE(complete.isFeasible());
    EXPECT_EQ(unplanned(complete), "C1 L0 U0");
    EXPECT_EQ(complete.prizes(), Cost(3));
    EXPECT_EQ(complete.uncollectedPrizes(), Cost(9));
}

TEST(Solution, RequiredShipmentsCountWhenMissing)
{
    Instance inst;
    inst.shipments = {Parcel{.from = 1, .to = 1}, Parcel{.from = 1, .to = 1}};
    inst.distances = {0, 1, 1, 0};
    auto const data = inst.build();

    // Plans shipment 1 and leaves shipment 0 out. Both counts below are per shipment, not per
    // pickup or delivery.
    Solution const sol(data, {route(data, "L1 U1")});
    EXPECT_EQ(sol.numShipments(), 1u);
    EXPECT_EQ(sol.numMissingShipments(), 1u);
    EXPECT_EQ(unplanned(sol), "L0 U0");
    EXPECT_FALSE(sol.isComplete());
}

// Breaks one rule after another and expects construction to throw with the message for that rule.
TEST(Solution, InvalidSolutionsAreRefused)
{
    Instance inst;
    inst.clients = {Visit{},
                    Visit{},
                    Visit{},
                    Visit{},
                    Visit{.required = false, .group = 0},
                    Visit{.required = false, .group = 0}};
    inst.groups = {ClientGroup({4, 5}, false)};
    inst.shipments = {Parcel{.from = 1, .to = 1}};
    inst.vehicleTypes = {Vehicle{.numAvailable = 2, .reloadDepots = {0}},
                         Vehicle{.numAvailable = 2}};
    inst.distances = {0, 1, 1, 0};
    auto const data = inst.build();

    // Shortens the table below by binding the data. Routes use vehicle type 0 unless a case names
    // another.
    auto const r = [&data](char const *text, std::size_t type = 0)
    {
        return route(data, text, type);
    };

    struct Case
    {
        char const *name;
        std::vector<Route> routes;
        char const *message;
    };

    // The first case also uses type 1 three times, so its message shows that the total is checked
    // before the count per type. The last two cases have three routes for four vehicles, which
    // passes the total and fails only per type. A route with just a reload counts as empty, and
    // even an optional group allows one visit at most.
    std::vector<Case> const cases = {
        {"more routes than vehicles",
         {r("C0"), r("C1"), r("C2", 1), r("C3", 1), r("C4", 1)},
         "Number of routes must not exceed number of vehicles."},
        {"empty route",
         {r("C0"), r("")},
         "Solution should not have empty routes."},
        {"reload only",
         {r("C0"), r("D0")},
         "Solution should not have empty routes."},
        {"client twice",
         {r("C3"), r("C1 C3", 1)},
         "Client 3 is visited more than once."},
        {"client twice in a route",
         {r("C2 C2")},
         "Client 2 is visited more than once."},
        {"shipment twice",
         {r("L0 U0"), r("L0 U0")},
         "Shipment 0 is visited more than once."},
        {"group twice",
         {r("C4"), r("C5")},
         "Group 0 is visited more than once."},
        {"too many of a type",
         {r("C0"), r("C1"), r("C2")},
         "Used more than 2 vehicles of type 0."},
        {"too many of the last type",
         {r("C0", 1), r("C1", 1), r("C2", 1)},
         "Used more than 2 vehicles of type 1."},
    };

    for (auto const &test : cases)
    {
        SCOPED_TRACE(test.name);
        tiny::expectThrows<std::runtime_error>(
            [&]
            {
                Solution(data, test.routes);
            },
            test.message);
    }

    tiny::expectThrows<std::runtime_error>(
        [&]
        {
            // One route with no visits: the constructor that takes visits refuses empty routes as
            // well.
            Solution(data, Visits{{}});
        },
        "Solution should not have empty routes.");

    // Routes of a larger instance would index past this one's records.
    auto const small = clients(2, true, 1).build();
    // The small data has one vehicle type and two clients, so the first route fails on its vehicle
    // type 1 and the second on client 5. The expected type is std::out_of_range, which does not
    // derive from the std::runtime_error used above.
    for (auto const &foreign : {r("C0", 1), r("C5")})
        tiny::expectThrows<std::out_of_range>(
            [&]
            {
                Solution(small, {foreign});
            },
            "Route does not belong to this problem data.");
}

// Uses two routes that break different limits, so each total can be traced to the route it comes
// from.
TEST(Solution, SumsTheFiguresOfItsRoutes)
{
    Instance inst;
    inst.depots = {tiny::Base{.service = 1}};
    inst.clients
        = {Visit{.location = 1, .delivery = {6}, .prize = 2},
           Visit{.location = 2, .twLate = 2, .delivery = {7}},
           Visit{.location = 3, .service = 5, .delivery = {5}, .prize = 4}};
    inst.vehicleTypes = {Vehicle{.numAvailable = 3,
                                 .capacity = {10},
                                 .fixedCost = 100,
                                 .shiftDuration = 10,
                                 .maxDistance = 5,
                                 .unitDistanceCost = 2,
                                 .unitDurationCost = 3,
                                 .reloadDepots = {0},
                                 .maxOvertime = 100,
                                 .unitOvertimeCost = 1}};
    // Location i lies at i on a line.
    inst.distances = {0, 1, 2, 3, 1, 0, 1, 2, 2, 1, 0, 1, 3, 2, 1, 0};
    auto const data = inst.build();

    // First route: distance 4, duration 5, time warp 1 at C1, load 13.
    // Second: distance 6 (1 too far), duration 13 (3 overtime), two trips.
    Solution const sol(data, {route(data, "C0 C1"), route(data, "C2 D0")});

    EXPECT_EQ(sol.numRoutes(), 2u);
    EXPECT_EQ(sol.numTrips(), 3u);
    EXPECT_EQ(sol.numClients(), 3u);
    EXPECT_EQ(sol.numShipments(), 0u);
    EXPECT_EQ(sol.distance(), Distance(10));
    EXPECT_EQ(sol.distanceCost(), Cost(20));
    // Limits apply per route: only the second, at 6, exceeds the maximum of 5.
    EXPECT_EQ(sol.excessDistance(), Distance(1));
    EXPECT_EQ(sol.duration(), Duration(18));
    EXPECT_EQ(sol.overtime(), Duration(3));
    // Each route's duration costs 3 per unit, and the 3 units of overtime cost 1 each on top.
    EXPECT_EQ(sol.durationCost(), Cost(5 * 3 + 13 * 3 + 3 * 1));
    EXPECT_EQ(sol.timeWarp(), Duration(1));
    EXPECT_EQ(sol.excessLoad(), tiny::loads({3}));
    // Two used vehicles at 100 each; the third available one costs nothing.
    EXPECT_EQ(sol.fixedVehicleCost(), Cost(200));
    EXPECT_EQ(sol.prizes(), Cost(6));
    EXPECT_EQ(sol.uncollectedPrizes(), Cost(0));
    EXPECT_TRUE(sol.hasExcessLoad());
    EXPECT_TRUE(sol.hasTimeWarp());
    EXPECT_TRUE(sol.hasExcessDistance());
    EXPECT_TRUE(sol.isComplete());
    EXPECT_FALSE(sol.isFeasible());
    // A reload prints as a bar, so the trailing bar marks the empty last trip.
    EXPECT_EQ(str(sol), "Route #1: C0 C1\nRoute #2: C2 |\n");
}
}  // namespace
