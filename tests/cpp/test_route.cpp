/*
 * Checks Route on hand-computed examples: its schedule, time warp, distance, loads, prizes and
 * costs, and the errors for sequences it must refuse. A test fills a small Instance, builds the
 * problem data from it and constructs a Route from activities written as text. The expected
 * figures follow from the few travel times and windows set in the test, so changing one of these
 * means working out the figures again. Some tests alter and rebuild the same Instance several
 * times, so later blocks inherit what earlier ones set.
 */
#include "route.h"
#include "tiny_instance.h"

#include <gtest/gtest.h>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

using tiny::Base;
using tiny::Instance;
using tiny::Parcel;
using tiny::Vehicle;
using tiny::Visit;
using trova::Activity;
using trova::ActivityType;
using trova::Cost;
using trova::Distance;
using trova::Duration;
using trova::ProblemData;
using trova::Route;

namespace
{
// Activities from their text forms separated by spaces, e.g. "C1 D0 C2".
std::vector<Activity> acts(std::string const &text)
{
    // Empty text gives no activities. A depot written here is a reload between trips; the start
    // and end depot are not part of the text, as Route adds them itself, so "C0 C1" makes a
    // schedule of four entries.
    std::vector<Activity> out;
    std::istringstream in(text);
    for (std::string word; in >> word;)
        out.emplace_back(word);
    return out;
}

// Goes through the stream operator, so comparing the result also checks the printed form.
template <typename T> std::string str(T const &value)
{
    std::ostringstream out;
    out << value;
    return out.str();
}

// One expected row of the schedule, in plain numbers to keep the tables short. The duration has no
// column because it must equal end minus start.
struct Entry
{
    char const *activity;
    // Counts from 0. A depot carries the number of the trip it opens, so the end depot has one
    // more than the last trip.
    std::size_t trip;
    std::int64_t start;
    std::int64_t end;
    // Time spent before start, and thus outside the span from start to end.
    std::int64_t wait;
    // How far the arrival lies behind the close of the window; start is then set back to that
    // close.
    std::int64_t timeWarp;
};

void expectSchedule(Route const &route, std::vector<Entry> const &expected)
{
    // Stops this helper before it reads past the shorter list. The calling test still goes on, as
    // a fatal failure only leaves the function it occurs in.
    ASSERT_EQ(route.size(), expected.size());
    for (std::size_t idx = 0; idx != expected.size(); ++idx)
    {
        SCOPED_TRACE("schedule entry " + std::to_string(idx));
        auto const &entry = route[idx];
        auto const &want = expected[idx];
        EXPECT_EQ(str(entry.activity()), want.activity);
        EXPECT_EQ(entry.trip(), want.trip);
        EXPECT_EQ(entry.startTime(), Duration(want.start));
        EXPECT_EQ(entry.endTime(), Duration(want.end));
        EXPECT_EQ(entry.duration(), Duration(want.end - want.start));
        EXPECT_EQ(entry.waitDuration(), Duration(want.wait));
        EXPECT_EQ(entry.timeWarp(), Duration(want.timeWarp));
    }
}

// Travel durations 0->1: 10, 1->2: 5, 2->0: 10, 1->0: 10, 0->2: 15.
std::vector<std::int64_t> const TRIANGLE = {0, 10, 15, 10, 0, 5, 10, 5, 0};

// The single-trip worked example; client 1's window is a parameter.
ProblemData singleTrip(std::int64_t c1Early, std::int64_t c1Late)
{
    Instance inst;
    inst.depots = {Base{.twLate = 1000}};
    inst.clients = {
        Visit{.location = 1, .twEarly = 20, .twLate = 30, .service = 5},
        Visit{
            .location = 2, .twEarly = c1Early, .twLate = c1Late, .service = 5}};
    inst.vehicleTypes = {Vehicle{.twLate = 1000}};
    // Only distances are set, yet the tests expect these same numbers as travel durations. The
    // matrix is not symmetric: 0 to 2 takes 15, but 2 to 0 takes 10.
    inst.distances = TRIANGLE;
    return inst.build();
}

TEST(Route, SingleTripExampleWithTimeWarp)
{
    auto const data = singleTrip(0, 25);
    Route const route(data, acts("C0 C1"), 0);

    // 25 of travel and 10 of service. Time warp counts in the duration but not on the clock, so
    // the route ends at 10 + 35 - 5 = 40.
    EXPECT_EQ(route.duration(), Duration(35));
    EXPECT_EQ(route.timeWarp(), Duration(5));
    // C0 opens at 20 and is 10 away. Leaving before 10 would only add waiting, and leaving later
    // would only add time warp at C1.
    EXPECT_EQ(route.startTime(), Duration(10));
    EXPECT_EQ(route.endTime(), Duration(40));
    EXPECT_EQ(route.travelDuration(), Duration(25));
    EXPECT_EQ(route.serviceDuration(), Duration(10));
    EXPECT_EQ(route.waitDuration(), Duration(0));
    EXPECT_TRUE(route.hasTimeWarp());
    EXPECT_FALSE(route.isFeasible());

    // C1's window has closed on arrival: it starts at the window's end.
    expectSchedule(route,
                   {{"D0", 0, 10, 10, 0, 0},
                    {"C0", 0, 20, 25, 0, 0},
                    {"C1", 0, 25, 30, 0, 5},
                    {"D0", 1, 40, 40, 0, 0}});
}

TEST(Route, SingleTripExampleWithWaiting)
{
    auto const data = singleTrip(50, 60);
    Route const route(data, acts("C0 C1"), 0);

    EXPECT_EQ(route.duration(), Duration(45));
    EXPECT_EQ(route.timeWarp(), Duration(0));
    // The latest start that still reaches C0 by its close at 30. It keeps the wait at C1 down to
    // 10: C0 is done at 35, C1 is reached at 40 and opens at 50.
    EXPECT_EQ(route.startTime(), Duration(20));
    EXPECT_EQ(route.endTime(), Duration(65));
    EXPECT_EQ(route.waitDuration(), Duration(10));
    EXPECT_TRUE(route.isFeasible());

    expectSchedule(route,
                   {{"D0", 0, 20, 20, 0, 0},
                    {"C0", 0, 30, 35, 0, 0},
                    {"C1", 0, 50, 55, 10, 0},
                    {"D0", 1, 65, 65, 0, 0}});
}

TEST(Route, MultiTripExampleLeavesAtTheReleaseTime)
{
    Instance inst;
    inst.depots = {Base{.twLate = 1000, .service = 3}};
    inst.clients
        = {Visit{.location = 1, .twLate = 1000, .service = 5},
           Visit{.location = 2, .twLate = 1000, .service = 5, .release = 100}};
    inst.vehicleTypes = {Vehicle{.twLate = 1000, .reloadDepots = {0}}};
    inst.distances = TRIANGLE;
    auto const data = inst.build();

    Route const route(data, acts("C0 D0 C1"), 0);

    // 45 of travel and 16 of service. The service is 3 at each of the two depots that open a trip
    // and 5 at each client; the end depot adds none.
    EXPECT_EQ(route.duration(), Duration(61));
    // Counted back from the release at 100: the first trip takes 3 + 10 + 5 + 10 = 28, so leaving
    // at 72 brings the vehicle to the reload just in time, with no waiting.
    EXPECT_EQ(route.startTime(), Duration(72));
    EXPECT_EQ(route.endTime(), Duration(133));
    EXPECT_EQ(route.timeWarp(), Duration(0));
    EXPECT_EQ(route.travelDuration(), Duration(45));
    EXPECT_EQ(route.serviceDuration(), Duration(16));
    EXPECT_EQ(route.waitDuration(), Duration(0));
    EXPECT_EQ(route.releaseTime(), Duration(0));  // of the first trip only
    EXPECT_EQ(route.numTrips(), 2u);

    expectSchedule(route,
                   {{"D0", 0, 72, 75, 0, 0},
                    {"C0", 0, 85, 90, 0, 0},
                    {"D0", 1, 100, 103, 0, 0},
                    {"C1", 1, 118, 123, 0, 0},
                    {"D0", 2, 133, 133, 0, 0}});
}

TEST(Route, StartIsBoundedByReleaseTimeAndStartLate)
{
    Instance inst;
    inst.clients = {Visit{.twEarly = 50, .twLate = 60}};
    inst.distances = {0, 10, 10, 0};

    {
        // The vehicle must leave at 0, so it waits 40 at the client.
        inst.vehicleTypes = {Vehicle{.startLate = 0}};
        Route const route(inst.build(), acts("C0"), 0);
        EXPECT_EQ(route.startTime(), Duration(0));
        EXPECT_EQ(route.duration(), Duration(60));
        EXPECT_EQ(route.waitDuration(), Duration(40));
        expectSchedule(route,
                       {{"D0", 0, 0, 0, 0, 0},
                        {"C0", 0, 50, 50, 40, 0},
                        {"D0", 1, 60, 60, 0, 0}});
    }
    {
        // Released at 55, the client is reached at 65: 5 time warp.
        inst.clients = {Visit{.twEarly = 50, .twLate = 60, .release = 55}};
        inst.vehicleTypes = {Vehicle{}};
        Route const route(inst.build(), acts("C0"), 0);
        EXPECT_EQ(route.releaseTime(), Duration(55));
        // The release wins over the window: leaving by 50 would have been on time, but the goods
        // are not there before 55.
        EXPECT_EQ(route.startTime(), Duration(55));
        EXPECT_EQ(route.timeWarp(), Duration(5));
        expectSchedule(route,
                       {{"D0", 0, 55, 55, 0, 0},
                        {"C0", 0, 60, 60, 0, 5},
                        {"D0", 1, 70, 70, 0, 0}});
    }
    {
        // Window [20, 50] reached after 10: start anywhere in [10, 40].
        inst.clients = {Visit{.twEarly = 20, .twLate = 50}};
        // The vehicle is still the default one from the block above, so only the client's window
        // limits the start.
        Route const route(inst.build(), acts("C0"), 0);
        EXPECT_EQ(route.slack(), Duration(30));
    }
}

TEST(Route, OvertimeAndShiftLimitsBecomeCostsAndTimeWarp)
{
    Instance inst;
    inst.clients = {Visit{.service = 110}};
    inst.distances = {0, 10, 10, 0};
    inst.vehicleTypes = {Vehicle{.shiftDuration = 100,
                                 .unitDurationCost = 2,
                                 .maxOvertime = 20,
                                 .unitOvertimeCost = 3}};

    Route const route(inst.build(), acts("C0"), 0);
    EXPECT_EQ(route.duration(), Duration(130));
    // The duration is 110 of service plus 20 of travel, 30 beyond the shift of 100. Overtime is
    // not capped at the permitted 20: all 30 are charged, and the 10 above the maximum are time
    // warp as well.
    EXPECT_EQ(route.overtime(), Duration(30));
    EXPECT_EQ(route.durationCost(), Cost(130 * 2 + 30 * 3));
    EXPECT_EQ(route.timeWarp(), Duration(10));  // beyond the 120 maximum
    EXPECT_EQ(route.schedule().back().timeWarp(), Duration(0));

    // A vehicle that must be back at 100: the shortfall is time warp of the
    // route, but not of the end depot's entry.
    inst.vehicleTypes = {Vehicle{.twLate = 100}};
    Route const late(inst.build(), acts("C0"), 0);
    EXPECT_EQ(late.timeWarp(), Duration(30));
    EXPECT_EQ(late.overtime(), Duration(0));
    EXPECT_EQ(late.schedule().back().timeWarp(), Duration(0));
    // Unlike a client reached too late, the end depot is not set back to its limit: the entry
    // keeps the real arrival at 130.
    EXPECT_EQ(late.schedule().back().startTime(), Duration(130));
}

// Depots 0 (location 0) and 1 (location 2); distances and durations differ.
Instance twoDepots()
{
    Instance inst;
    inst.depots = {Base{.location = 0}, Base{.location = 2}};
    inst.clients = {Visit{.location = 1, .prize = 7}, Visit{.location = 2}};
    inst.shipments = {Parcel{.from = 1, .to = 2, .prize = 11}};
    inst.vehicleTypes = {Vehicle{.endDepot = 1,
                                 .fixedCost = 13,
                                 .maxDistance = 10,
                                 .unitDistanceCost = 2}};
    // The two directions between locations 0 and 2 differ in both matrices, and the matrices
    // differ from each other, so a swapped direction or matrix shows up in the totals.
    inst.distances = {0, 4, 9, 4, 0, 3, 8, 3, 0};
    inst.durations = {0, 10, 15, 10, 0, 5, 20, 5, 0};
    return inst;
}

TEST(Route, EmptySequenceDrivesFromStartToEndDepot)
{
    auto const data = twoDepots().build();
    // The element type is spelled out because Route can also be built from a list of client
    // indices, and bare braces would not say which is meant.
    Route const route(data, std::vector<Activity>{}, 0);

    EXPECT_EQ(route.size(), 2u);
    // Driving straight from start to end still counts as one trip, with its distance and travel
    // time, although the route is empty.
    EXPECT_EQ(route.numTrips(), 1u);
    EXPECT_EQ(route.numDepots(), 2u);
    EXPECT_EQ(route.numClients(), 0u);
    EXPECT_TRUE(route.empty());
    EXPECT_EQ(route.distance(), Distance(9));
    EXPECT_EQ(route.travelDuration(), Duration(15));
    EXPECT_EQ(route.startDepot(), 0u);
    EXPECT_EQ(route.endDepot(), 1u);
    EXPECT_EQ(route[1].trip(), 1u);
    EXPECT_EQ(str(route), "");
}

TEST(Route, DistancePrizesAndCounts)
{
    auto const data = twoDepots().build();
    Route const route(data, acts("C0 L0 U0"), 0);

    // Legs 0->1, 1->1, 1->2, 2->2.
    EXPECT_EQ(route.distance(), Distance(7));
    // Distance 4 + 0 + 3 + 0 = 7 at a unit cost of 2.
    EXPECT_EQ(route.distanceCost(), Cost(14));
    EXPECT_EQ(route.excessDistance(), Distance(0));
    EXPECT_EQ(route.travelDuration(), Duration(15));
    // 7 for C0 and 11 for the shipment, which counts once although it has two stops.
    EXPECT_EQ(route.prizes(), Cost(18));
    EXPECT_EQ(route.fixedVehicleCost(), Cost(13));
    EXPECT_EQ(route.numShipments(), 1u);
    EXPECT_EQ(route.numClients(), 1u);
    EXPECT_EQ(route.size(), 5u);
    EXPECT_FALSE(route.empty());
    EXPECT_EQ(route.vehicleType(), 0u);
    EXPECT_EQ(str(route), "C0 L0 U0");

    // Legs 0->2, 2->1, 1->2: 9 + 3 + 3 = 15, 5 above the limit.
    Route const far(data, acts("C1 C0"), 0);
    EXPECT_EQ(far.distance(), Distance(15));
    EXPECT_EQ(far.excessDistance(), Distance(5));
    EXPECT_TRUE(far.hasExcessDistance());
    EXPECT_FALSE(far.isFeasible());
}

TEST(Route, TripsAreNumberedFromTheStartDepot)
{
    Instance inst;
    inst.clients = {Visit{}, Visit{}, Visit{}};
    inst.distances = {0, 1, 1, 0};
    inst.vehicleTypes = {Vehicle{.reloadDepots = {0}, .maxReloads = 1}};
    auto const data = inst.build();

    Route const route(data, acts("C1 D0 C2"), 0);
    std::vector<std::size_t> trips;
    for (auto const &entry : route)
        trips.push_back(entry.trip());

    // The entries are D0 C1 D0 C2 D0. The reload already belongs to the second trip, and the end
    // depot takes the number after that.
    EXPECT_EQ(trips, (std::vector<std::size_t>{0, 0, 1, 1, 2}));
    EXPECT_EQ(route.numTrips(), 2u);
    EXPECT_EQ(route.numDepots(), 3u);
    EXPECT_EQ(route.numClients(), 2u);
    // A reload is printed as a bar, and the start and end depot are left out.
    EXPECT_EQ(str(route), "C1 | C2");

    // A route that only reloads serves nobody.
    EXPECT_TRUE(Route(data, acts("D0"), 0).empty());
}

TEST(Route, LoadsPerDimensionAndPerTrip)
{
    Instance inst;
    inst.clients = {Visit{.delivery = {6, 1}},
                    Visit{.delivery = {5, 0}, .pickup = {0, 7}}};
    inst.shipments = {Parcel{.from = 1, .to = 1, .amounts = {12, 0}}};
    inst.distances = {0, 1, 1, 0};
    inst.vehicleTypes = {Vehicle{
        .capacity = {10, 5}, .initialLoad = {3, 0}, .reloadDepots = {0}}};
    auto const data = inst.build();

    using Loads = std::vector<trova::Load>;

    Route const single(data, acts("C0 C1"), 0);
    EXPECT_EQ(single.delivery(), tiny::loads({11, 1}));
    EXPECT_EQ(single.pickup(), tiny::loads({3, 7}));  // with the initial load
    // In the first dimension the vehicle leaves with 3 + 6 + 5 = 14 against a capacity of 10. In
    // the second it leaves with 1, which C0 takes, and then picks up 7 against 5.
    EXPECT_EQ(single.excessLoad(), tiny::loads({4, 2}));
    EXPECT_TRUE(single.hasExcessLoad());

    // The reload empties the vehicle; the initial load is on the first trip.
    Route const reloaded(data, acts("C0 D0 C1"), 0);
    EXPECT_EQ(reloaded.delivery(), tiny::loads({11, 1}));
    // The first trip now leaves with 3 + 6 = 9 and the second with 5, so both fit. The 7 picked up
    // on the second trip are still 2 too many.
    EXPECT_EQ(reloaded.excessLoad(), tiny::loads({0, 2}));

    // Shipment amounts count against capacity but not as client amounts.
    Route const shipment(data, acts("L0 U0"), 0);
    // Round brackets are needed here: they make two zero loads, one per dimension.
    EXPECT_EQ(shipment.delivery(), Loads(2, trova::Load(0)));
    EXPECT_EQ(shipment.pickup(), tiny::loads({3, 0}));
    // The shipment's 12 join the initial load of 3, which stays on board: 15 against 10.
    EXPECT_EQ(shipment.excessLoad(), tiny::loads({5, 0}));
}

TEST(Route, VisitsConstructorAndEquality)
{
    Instance inst;
    inst.clients = {Visit{}, Visit{.location = 2}};
    inst.distances = TRIANGLE;
    inst.vehicleTypes = {Vehicle{}, Vehicle{}};
    auto const data = inst.build();

    Route const fromVisits(data, std::vector<std::size_t>{0, 1}, 0);
    Route const fromActivities(data, acts("C0 C1"), 0);
    EXPECT_EQ(fromVisits, fromActivities);

    EXPECT_FALSE(fromVisits == Route(data, acts("C1 C0"), 0));
    // Both vehicle types are alike, so this shows that the type's index itself takes part in the
    // comparison.
    EXPECT_FALSE(fromVisits == Route(data, acts("C0 C1"), 1));
    EXPECT_FALSE(fromVisits == Route(data, acts("C0"), 0));
}

TEST(Route, IndexIsChecked)
{
    auto const data = singleTrip(0, 25);
    Route const route(data, acts("C0 C1"), 0);

    // Index 3 is the end depot, the last entry; the next index must throw.
    EXPECT_EQ(str(route[3].activity()), "D0");
    tiny::expectThrows<std::out_of_range>(
        [&]
        {
            (void)route[4];
        },
        "Index out of range.");
}

TEST(Route, InvalidSequencesAreRefused)
{
    Instance inst;
    inst.clients = {Visit{}, Visit{}, Visit{}};
    inst.shipments = {Parcel{.from = 1, .to = 1}, Parcel{.from = 1, .to = 1}};
    inst.distances = {0, 1, 1, 0};
    // Type 0 may reload once and so make two trips; type 1 has no reload depot and makes one. The
    // cases with too many trips rely on this.
    inst.vehicleTypes
        = {Vehicle{.reloadDepots = {0}, .maxReloads = 1}, Vehicle{}};
    auto const data = inst.build();

    struct Case
    {
        char const *activities;
        std::size_t vehicleType;
        char const *message;
    };

    // Where several faults are present, the message tells which check comes first: "L2 U2" names
    // the pickup, and "L1 L0 U1" names shipment 0, the one without a delivery.
    std::vector<Case> const cases = {
        {"D7", 0, "Depot D7 is not understood."},
        {"C3", 0, "Client C3 is not understood."},
        {"L2 U2", 0, "Shipment L2 is not understood."},
        {"U5", 0, "Shipment U5 is not understood."},
        {"L0 L0 U0", 0, "Pickup L0 visited more than once."},
        {"U0 L0", 0, "Delivery U0 must follow after pickup."},
        {"L0 U0 U0", 0, "Delivery U0 visited more than once."},
        {"L0", 0, "Shipment 0 has unpaired pickup and delivery."},
        {"L1 L0 U1", 0, "Shipment 0 has unpaired pickup and delivery."},
        {"L0 L1 U0", 0, "Shipment 1 has unpaired pickup and delivery."},
        {"L0 D0 U0", 0, "A shipment must be fully serviced in the same trip."},
        {"C1 D0 C2", 1, "Vehicle cannot perform this many trips."},
        {"C1 D0 C2 D0", 0, "Vehicle cannot perform this many trips."},
        // The walk stops at the first fault.
        {"C0 C9 D7", 0, "Client C9 is not understood."},
    };

    for (auto const &test : cases)
    {
        SCOPED_TRACE(test.activities);
        tiny::expectThrows<std::invalid_argument>(
            [&]
            {
                Route(data, acts(test.activities), test.vehicleType);
            },
            test.message);
    }

    // Valid sequences of the same shapes.
    EXPECT_EQ(Route(data, acts("L0 U0"), 0).numShipments(), 1u);
    // Repeated clients are left to the solution.
    EXPECT_EQ(Route(data, acts("C0 C0"), 0).numClients(), 2u);
    EXPECT_EQ(Route(data, acts("C1 D0 C2"), 0).numTrips(), 2u);

    tiny::expectThrows<std::invalid_argument>(
        [&]
        {
            // Built directly rather than from text, since the cast makes a type value that Route
            // does not know.
            Route(data,
                  std::vector<Activity>{{static_cast<ActivityType>(4), 0}},
                  0);
        },
        "Activity type not understood.");
}

TEST(Route, VehicleTypeIndexIsCheckedFirst)
{
    // There is one vehicle type, so 1 is the first index past the end. The second value wraps
    // round to the largest index, where a check that adds one before comparing would overflow to 0
    // and let it through.
    auto const data = singleTrip(0, 25);

    // Even an invalid sequence reports the vehicle type.
    for (std::size_t const type : {std::size_t(1), std::size_t(-1)})
        tiny::expectThrows<std::out_of_range>(
            [&]
            {
                Route(data, acts("D7"), type);
            },
            "Vehicle type index out of range.");

    tiny::expectThrows<std::out_of_range>(
        [&]
        {
            // The constructor that takes client indices must make the same check, here with a
            // client that exists.
            Route(data, std::vector<std::size_t>{0}, 1);
        },
        "Vehicle type index out of range.");
}
}  // namespace
