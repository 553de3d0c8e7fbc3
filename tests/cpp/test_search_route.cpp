/*
 * Exercises the search route by building small routes from caller-owned nodes, changing them and
 * comparing positions, trips and statistics with hand-computed values. Client and shipment nodes
 * join a route by address, while a depot node is copied into it, so one depot node can be inserted
 * repeatedly or into several routes. Structural changes such as push_back, insert, remove and swap
 * show at once in idx(), trip() and route(), whereas the tests call update() after such changes
 * before reading distance, load or duration. The final test replaces hand-computed values with
 * random edits, checked against a freshly built trova::Route.
 */
#include "duration_segment.h"
#include "random_number_generator.h"
#include "route.h"
#include "search/route.h"
#include "tiny_instance.h"

#include <gtest/gtest.h>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

using tiny::Base;
using tiny::INF;
using tiny::Instance;
using tiny::Parcel;
using tiny::Vehicle;
using tiny::Visit;
using trova::ActivityType;
using trova::Distance;
using trova::Duration;
using trova::DurationSegment;
using trova::Load;
using trova::ProblemData;
using trova::search::Route;

namespace
{
using Node = Route::Node;

// Goes through the type's stream operator, so the same helper prints a whole route and a single
// node.
template <typename T> std::string str(T const &value)
{
    std::ostringstream out;
    out << value;
    return out.str();
}

// Checks every node's position and route, and the trips in order.
void expectTrips(Route const &route, std::vector<std::size_t> const &trips)
{
    // A fatal assertion returns from this helper only, which keeps the loop from reading past the
    // end of trips on a size mismatch; the calling test still continues.
    ASSERT_EQ(route.size(), trips.size());
    for (std::size_t idx = 0; idx != route.size(); ++idx)
    {
        SCOPED_TRACE("position " + std::to_string(idx));
        EXPECT_EQ(route[idx]->idx(), idx);
        EXPECT_EQ(route[idx]->trip(), trips[idx]);
        // Compares addresses, so callers must pass the very route that holds the nodes, not a copy
        // of it.
        EXPECT_EQ(route[idx]->route(), &route);
    }
}

// Depot 0 at location 0; depot 1 (a reload depot) at location 3; clients
// at locations 1, 2 and 4 delivering 8 each; one shipment from 1 to 2.
ProblemData fiveLocations(std::size_t maxReloads = trova::UNLIMITED_RELOADS,
                          std::vector<std::size_t> reloadDepots = {0, 1})
{
    Instance inst;
    inst.depots = {Base{.location = 0, .service = 2}, Base{.location = 3}};
    inst.clients = {Visit{.location = 1, .delivery = {8}},
                    Visit{.location = 2, .delivery = {8}},
                    Visit{.location = 4, .delivery = {8}}};
    inst.shipments = {Parcel{.from = 1, .to = 2, .amounts = {4}}};
    // With a capacity of 10 and 8 delivered per client, one client fits on a trip and two exceed
    // it by 6; the load test relies on this.
    inst.vehicleTypes = {Vehicle{.capacity = {10},
                                 .reloadDepots = reloadDepots,
                                 .maxReloads = maxReloads}};
    // Distance from i to j is 10 * i + j (i != j).
    inst.distances = {0,  1,  2,  3,  4,   //
                      10, 0,  12, 13, 14,  //
                      20, 21, 0,  23, 24,  //
                      30, 31, 32, 0,  34,  //
                      40, 41, 42, 43, 0};
    return inst.build();
}
}  // namespace

TEST(SearchRoute, NewRouteHasOnlyItsDepots)
{
    auto const data = fiveLocations();
    Route route(data, 0);

    // A depot after the start carries the number of the trip that would follow it. The end depot
    // of a single-trip route therefore has trip 1 while numTrips() is also 1.
    expectTrips(route, {0, 1});
    EXPECT_TRUE(route.empty());
    EXPECT_EQ(route.numTrips(), 1U);
    EXPECT_EQ(route.numClients(), 0U);
    EXPECT_EQ(route.vehicleType(), 0U);
    // Compares addresses: the route hands out a reference into the problem data, so the data must
    // outlive the route.
    EXPECT_EQ(&route.vehicleTypeData(), &data.vehicleType(0));
    EXPECT_EQ(route[0], route.startDepot());
    EXPECT_EQ(route[1], route.endDepot());
    EXPECT_TRUE(route[0]->isStartDepot());
    EXPECT_TRUE(route[1]->isEndDepot());
    EXPECT_FALSE(route[0]->isReloadDepot());

    // Same start and end location: no distance; the start depot's service
    // is part of the route.
    EXPECT_EQ(route.distance(), Distance(0));
    EXPECT_EQ(route.duration(), Duration(2));
    EXPECT_EQ(str(route), "");

    // The instance has a single vehicle type, so index 1 is the first one out of range.
    EXPECT_THROW(Route(data, 1), std::out_of_range);
}

TEST(SearchRoute, ReloadDepotsSplitTrips)
{
    auto const data = fiveLocations();
    Route route(data, 0);
    Node c1(ActivityType::CLIENT, 0);
    Node c2(ActivityType::CLIENT, 1);
    route.push_back(&c1);
    route.push_back(&c2);
    // push_back places a node before the end depot, which stays last: start, C0, C1, end.
    expectTrips(route, {0, 0, 0, 1});

    Node depot(ActivityType::DEPOT, 1);
    // Position 2 lies between the clients, giving start, C0, reload, C1, end. The reload depot
    // already counts towards the trip it opens, so it and C1 both get trip 1 and the end depot
    // moves to 2.
    route.insert(2, &depot);
    expectTrips(route, {0, 0, 1, 1, 2});
    EXPECT_EQ(route.numTrips(), 2U);

    // The route holds its own copy; the caller's node is untouched.
    EXPECT_NE(route[2], &depot);
    EXPECT_EQ(depot.route(), nullptr);
    EXPECT_TRUE(depot.isReloadDepot());
    EXPECT_TRUE(route[2]->isReloadDepot());
    EXPECT_EQ(route[2]->activity().index, 1U);

    // More depots: the owned copies move in memory, the sequence follows.
    route.insert(1, &depot);
    // After the previous insertion the end depot sits at position 5, so this adds a reload
    // directly before it. The first and last trips of the route then hold no clients, which prints
    // as a leading and a trailing bar.
    route.insert(5, &depot);
    expectTrips(route, {0, 1, 1, 2, 2, 3, 4});
    EXPECT_EQ(str(route), "| C0 | C1 |");
    EXPECT_EQ(route[0], route.startDepot());
    EXPECT_EQ(route[6], route.endDepot());

    // Removes the later position first. Removing position 1 first would shift the last reload
    // depot to position 4 and leave the end depot at 5.
    route.remove(5);
    route.remove(1);
    expectTrips(route, {0, 0, 1, 1, 2});
    EXPECT_EQ(route[2]->activity().index, 1U);

    route.remove(2);
    expectTrips(route, {0, 0, 0, 1});
    EXPECT_EQ(route.numTrips(), 1U);
    route.update();
    // The legs are 0 to 1, 1 to 2 and 2 to 0, or 33 in total, with no trace of the removed detours
    // through location 3.
    EXPECT_EQ(route.distance(), Distance(1 + 12 + 20));
}

TEST(SearchRoute, TripLimitIsEnforcedAndLeavesRouteUnchanged)
{
    struct Case
    {
        std::vector<std::size_t> reloadDepots;
        std::size_t maxReloads;
        std::size_t allowedDepots;
    };

    // Three ways to reach the limit: no reload depot to use, a depot but zero reloads, and two
    // reloads that are both spent before the failing insertion.
    std::vector<Case> const cases
        = {{{}, trova::UNLIMITED_RELOADS, 0}, {{1}, 0, 0}, {{1}, 2, 2}};

    for (auto const &[reloadDepots, maxReloads, allowedDepots] : cases)
    {
        SCOPED_TRACE("allowed depots " + std::to_string(allowedDepots));
        auto const data = fiveLocations(maxReloads, reloadDepots);
        Route route(data, 0);
        Node client(ActivityType::CLIENT, 0);
        route.push_back(&client);

        Node depot(ActivityType::DEPOT, 1);
        // Fills the route up to its limit, so that the next insertion is exactly one too many.
        for (std::size_t count = 0; count != allowedDepots; ++count)
            route.push_back(&depot);

        auto const *start = route.startDepot();
        tiny::expectThrows<std::invalid_argument>(
            [&]
            {
                route.insert(1, &depot);
            },
            "Vehicle cannot perform this many trips.");

        // The 3 stands for the start depot, the client and the end depot. A failed insertion must
        // leave no extra node behind and must not renumber the trips.
        EXPECT_EQ(route.size(), 3 + allowedDepots);
        EXPECT_EQ(route.numTrips(), 1 + allowedDepots);
        EXPECT_EQ(route.startDepot(), start);
        EXPECT_EQ(route[1], &client);
        EXPECT_EQ(route.endDepot(), route[route.size() - 1]);
    }
}

TEST(SearchRoute, RemoveUnassignsAndClearResets)
{
    auto const data = fiveLocations();
    Route route(data, 0);
    Node c1(ActivityType::CLIENT, 0);
    Node c2(ActivityType::CLIENT, 1);
    Node depot(ActivityType::DEPOT, 0);
    route.push_back(&c1);
    route.push_back(&depot);
    route.push_back(&c2);

    // Taking out the only client of the first trip keeps the reload depot, so an empty trip 0
    // remains and C1 stays on trip 1. The removed node's index and trip go back to zero.
    route.remove(1);
    EXPECT_EQ(c1.route(), nullptr);
    EXPECT_EQ(c1.idx(), 0U);
    EXPECT_EQ(c1.trip(), 0U);
    expectTrips(route, {0, 1, 1, 2});

    route.update();
    EXPECT_FALSE(route.empty());
    // Drops the reload depot as well as the client, leaving one trip between the two depots.
    route.clear();
    expectTrips(route, {0, 1});
    EXPECT_EQ(route.numTrips(), 1U);
    EXPECT_EQ(c2.route(), nullptr);
    EXPECT_TRUE(route.empty());  // updated by clear()

    // Clearing an empty route changes nothing: the depot nodes stay put.
    auto const *start = route.startDepot();
    route.clear();
    EXPECT_EQ(route.startDepot(), start);
    EXPECT_EQ(route[0], start);
}

TEST(SearchRoute, SwapExchangesPlacesWithoutUpdating)
{
    auto const data = fiveLocations();
    Route first(data, 0);
    Route second(data, 0);
    Node c0(ActivityType::CLIENT, 0);
    Node c1(ActivityType::CLIENT, 1);
    Node c2(ActivityType::CLIENT, 2);
    Node depot(ActivityType::DEPOT, 1);
    first.push_back(&c0);
    first.push_back(&depot);
    first.push_back(&c1);
    second.push_back(&c2);
    first.update();
    second.update();
    auto const distance = first.distance();

    // The nodes trade route, index and trip. C2 takes position 3 of the first route, behind the
    // reload depot, and so joins trip 1, while C1 lands on trip 0 of the second.
    Route::swap(&c1, &c2);
    EXPECT_EQ(first[3], &c2);
    EXPECT_EQ(second[1], &c1);
    EXPECT_EQ(c2.route(), &first);
    EXPECT_EQ(c2.idx(), 3U);
    EXPECT_EQ(c2.trip(), 1U);
    EXPECT_EQ(c1.route(), &second);
    EXPECT_EQ(c1.idx(), 1U);
    EXPECT_EQ(c1.trip(), 0U);
    // The distance is still the one from the last update: 1 + 13 + 32 + 20 = 66 for C0 | C1,
    // although the route now visits C2 in place of C1.
    EXPECT_EQ(first.distance(), distance);

    // In one route, and with an unassigned node.
    Route::swap(&c0, &c2);
    EXPECT_EQ(str(first), "C2 | C0");
    Node loose(ActivityType::CLIENT, 1);
    // Swapping with an unassigned node works as a replacement: the loose node takes the place in
    // the route and C1 becomes unassigned.
    Route::swap(&c1, &loose);
    EXPECT_EQ(second[1], &loose);
    EXPECT_EQ(c1.route(), nullptr);

    first.update();
    // The route is now C2 | C0, visiting locations 0, 4, 3, 1, 0. The middle two legs pass through
    // the reload depot at location 3.
    EXPECT_EQ(first.distance(), Distance(4 + 43 + 31 + 10));
}

TEST(SearchRoute, PrintingAndEquality)
{
    auto const data = fiveLocations();
    Route route(data, 0);
    Route other(data, 0);
    EXPECT_FALSE(route == other);  // each has its own depot nodes

    Node c0(ActivityType::CLIENT, 0);
    Node c1(ActivityType::CLIENT, 1);
    Node c2(ActivityType::CLIENT, 2);
    Node depot(ActivityType::DEPOT, 0);
    for (auto *node : {&c0, &c2, &depot, &c1})
        route.push_back(node);

    EXPECT_EQ(str(route), "C0 C2 | C1");
    EXPECT_EQ(str(c2), "C2");
    route.update();

    EXPECT_TRUE(route == route);

    // Same statistics but other nodes (by identity) are not equal.
    Node d0(ActivityType::CLIENT, 0);
    Node d1(ActivityType::CLIENT, 1);
    Node d2(ActivityType::CLIENT, 2);
    // Reuses the depot node that the first route was built with, which works because each route
    // stores its own copy. The clients need fresh nodes, since a client node belongs to one route
    // at a time.
    for (auto *node : {&d0, &d2, &depot, &d1})
        other.push_back(node);
    other.update();
    EXPECT_EQ(route.distance(), other.distance());
    EXPECT_FALSE(route == other);
}

TEST(SearchRoute, CountsAndEmptiness)
{
    auto const data = fiveLocations();
    Route route(data, 0);
    Node pickup(ActivityType::PICKUP, 0);
    Node delivery(ActivityType::DELIVERY, 0);
    Node client(ActivityType::CLIENT, 2);
    route.push_back(&pickup);
    route.update();
    EXPECT_FALSE(route.empty());  // a pickup alone makes it non-empty

    route.push_back(&delivery);
    route.push_back(&client);
    route.update();
    EXPECT_EQ(route.numPickups(), 1U);
    EXPECT_EQ(route.numDeliveries(), 1U);
    EXPECT_EQ(route.numClients(), 1U);
    EXPECT_EQ(route.cumPickups(1), 1U);
    // Cumulative counts include the position asked for: the pickup at position 1 counts there
    // already, the delivery only from position 2 on.
    EXPECT_EQ(route.cumDeliveries(1), 0U);
    EXPECT_EQ(route.cumDeliveries(2), 1U);
    EXPECT_EQ(route.visit(1), 1U);
    EXPECT_EQ(route.visit(2), 2U);
    EXPECT_EQ(route.cumDist(3), Distance(1 + 12 + 24));
}

TEST(SearchRoute, LoadIsMeasuredPerTrip)
{
    auto const data = fiveLocations();
    Route route(data, 0);
    Node c0(ActivityType::CLIENT, 0);
    Node c1(ActivityType::CLIENT, 1);
    route.push_back(&c0);
    route.push_back(&c1);
    route.update();
    // Both clients share one trip, so 8 + 8 = 16 is carried against a capacity of 10.
    EXPECT_EQ(route.excessLoad(0), Load(6));
    EXPECT_EQ(route.load(0), Load(16));

    Node depot(ActivityType::DEPOT, 1);
    route.insert(2, &depot);
    route.update();
    // Each trip now carries 8, within the capacity of 10, so the excess vanishes while load()
    // still sums over both trips.
    EXPECT_EQ(route.excessLoad(0), Load(0));
    EXPECT_EQ(route.load(0), Load(16));  // 8 on each trip
}

// A trip closed at a reload depot: the next trip starts from the earliest
// end of the first, after the depot's service, and the route's duration
// counts the finished trip in its cumulative part.
TEST(SearchRoute, ReloadClosesTheTripBehindIt)
{
    // The closing of a trip itself: duration 10, time warp 2, window
    // [5, 20], cumulative 7 and 1, then a service of 3.
    DurationSegment const trip(Duration(10),
                               Duration(2),
                               Duration(5),
                               Duration(20),
                               Duration(0),
                               Duration(7),
                               Duration(1));
    DurationSegment const service(
        Duration(3), Duration(0), Duration(0), Duration(INF), Duration(0));
    // Closing the trip moves its duration and time warp into the cumulative part: 7 + 10 = 17 and
    // 1 + 2 = 3. The next trip can start no earlier than 5 + 10 - 2 = 13, and the latest end of
    // the closed one is 20 + 10 - 2 = 28. Only the service of 3 remains as current duration.
    auto const closed
        = DurationSegment::merge(Duration(0), trip.finaliseBack(), service);
    EXPECT_EQ(closed,
              DurationSegment(Duration(3),
                              Duration(0),
                              Duration(13),
                              Duration(INF),
                              Duration(13),
                              Duration(17),
                              Duration(3),
                              Duration(28)));

    Instance inst;
    inst.depots = {Base{.location = 0}, Base{.location = 2, .service = 3}};
    inst.clients
        = {Visit{.location = 1, .twEarly = 10, .twLate = 20, .service = 5},
           Visit{.location = 3}};
    inst.vehicleTypes = {Vehicle{.reloadDepots = {1}}};
    // One row per origin. The route uses just the legs 0 to 1 (5), 1 to 2 (4), 2 to 3 (6) and 3 to
    // 0 (7), and the expected times below read these same numbers as durations.
    inst.distances = {0,
                      5,
                      0,
                      0,  //
                      0,
                      0,
                      4,
                      0,  //
                      0,
                      0,
                      0,
                      6,  //
                      7,
                      0,
                      0,
                      0};
    auto const data = inst.build();

    Route route(data, 0);
    Node c0(ActivityType::CLIENT, 0);
    Node c1(ActivityType::CLIENT, 1);
    Node depot(ActivityType::DEPOT, 1);
    for (auto *node : {&c0, &depot, &c1})
        route.push_back(node);
    route.update();

    // First trip: leave at 5, serve 10-15, reach the depot at 19, at the
    // latest at 29. Second: serve the depot 19-22, reach C1 at 28.
    auto const &before = route.before(3).duration();
    EXPECT_EQ(before.startEarly(), Duration(19));
    EXPECT_EQ(before.cumDuration(), Duration(14));
    EXPECT_EQ(before.prevEndLate(), Duration(29));
    // The finished trip's 14 plus 3 of depot service and 6 of travel to C1; the leg of 7 back to
    // the start location makes the 30 of the whole route.
    EXPECT_EQ(before.duration(), Duration(23));
    EXPECT_EQ(route.duration(), Duration(30));
    EXPECT_EQ(route.timeWarp(), Duration(0));

    // A between segment starting at the reload depot includes its service;
    // a single stop is its own segment.
    auto const &durMat = data.durationMatrix(0);
    EXPECT_EQ(route.between(2, 3).duration(durMat).duration(), Duration(9));
    EXPECT_EQ(route.between(2, 2).duration(durMat), route.durAt(2));
}

// Where durations cost nothing the caches are filled only when read; what
// is read then must equal the full evaluation of the same visits, after
// every change, whatever the release times, services and reloads.
TEST(SearchRoute, DurationsReadLateEqualTheFullEvaluation)
{
    // A fixed seed keeps the instance and the sequence of edits the same from run to run.
    trova::RandomNumberGenerator rng(7);
    Instance inst;
    inst.depots = {Base{.location = 0, .service = 4}, Base{.location = 1}};
    std::vector<std::int64_t> xs, ys;
    for (std::size_t loc = 0; loc != 9; ++loc)
    {
        xs.push_back(tiny::draw(rng, 0, 30));
        ys.push_back(tiny::draw(rng, 0, 30));
    }
    inst.distances = tiny::manhattan(xs, ys);
    for (std::size_t loc = 2; loc != 9; ++loc)
        inst.clients.push_back(Visit{.location = loc,
                                     .service = tiny::draw(rng, 0, 9),
                                     .release = tiny::draw(rng, 0, 60),
                                     .delivery = {tiny::draw(rng, 1, 6)}});
    // No duration term; overtime priced but not allowed; reloads; and one
    // type whose durations cost, which keeps its caches current.
    inst.vehicleTypes = {Vehicle{.capacity = {12}},
                         Vehicle{.capacity = {12}, .unitOvertimeCost = 3},
                         Vehicle{.capacity = {8}, .reloadDepots = {1}},
                         Vehicle{.capacity = {12}, .unitDurationCost = 2}};
    auto const data = inst.build();

    for (std::size_t type = 0; type != data.numVehicleTypes(); ++type)
    {
        SCOPED_TRACE("vehicle type " + std::to_string(type));
        Route route(data, type);
        // Filled completely before any node enters the route: the route keeps node addresses, and
        // a growing vector would move its elements.
        std::vector<Node> clients;
        for (std::size_t client = 0; client != data.numClients(); ++client)
            clients.emplace_back(ActivityType::CLIENT, client);
        Node reload(ActivityType::DEPOT, 1);

        for (int step = 0; step != 30; ++step)
        {
            // Each step toggles one random client, so the route both grows and shrinks. The
            // insertion position ranges from 1 to size() - 1, which is after the start depot and
            // at the latest directly before the end depot.
            auto &node = clients[rng.randBelow(clients.size())];
            if (node.route())
                route.remove(node.idx());
            else
                route.insert(1 + rng.randBelow(route.size() - 1), &node);
            // Only type 2 has a reload depot. Steps 3, 10, 17 and 24 each add one, and none is
            // removed again, so later steps also cover consecutive and empty trips where they
            // arise.
            if (type == 2 && step % 7 == 3)
                route.insert(1 + rng.randBelow(route.size() - 1), &reload);
            route.update();

            std::vector<trova::Activity> visits;
            for (std::size_t idx = 1; idx + 1 < route.size(); ++idx)
                visits.push_back(route[idx]->activity());
            // Built from scratch from the activities between the outer depots, reload depots
            // included, so it shares no cached state with the edited route.
            trova::Route const full(data, visits, type);
            EXPECT_EQ(route.timeWarp(), full.timeWarp());
            EXPECT_EQ(route.durationCost(), full.durationCost());
            EXPECT_EQ(route.duration(), full.duration());
            // The segment up to and including the end depot must cover the whole route, which
            // checks the per-position values as well as the totals.
            EXPECT_EQ(route.before(route.size() - 1).duration().duration(),
                      full.duration());
        }
    }
}
