/*
 * Checks how a VehicleType is built, validated, copied with changes and compared. Most tests fill
 * a Fields value, change the few entries under test and call make(), which passes them to the
 * constructor where the validation runs. Failures are checked through expectMessage, which
 * compares the whole exception text, so the tests pin the wording of the checks as well as their
 * order. Later tests go through replace(), whose arguments follow the constructor's order, and
 * show that it validates and derives values again. No state is shared between tests apart from the
 * constants INF and ZERO.
 */
#include "vehicle_type.h"

#include <functional>
#include <gtest/gtest.h>
#include <stdexcept>
#include <string>
#include <vector>

using trova::Cost;
using trova::Distance;
using trova::Duration;
using trova::Load;
using trova::VehicleType;

namespace
{
Duration const INF(trova::UNBOUNDED);
Duration const ZERO(0);

// Takes plain numbers so that tests can also write invalid amounts such as -1; emplace_back
// constructs a Load from each one, and an empty list gives an empty vector.
std::vector<Load> loads(std::vector<long> values)
{
    std::vector<Load> out;
    for (auto value : values)
        out.emplace_back(value);
    return out;
}

// Builds a vehicle type from a few fields; the rest keep their defaults.
struct Fields
{
    // These defaults must pass validation together, because tests change one or two of them and
    // expect any error to come from that change alone.
    std::size_t numAvailable = 1;
    std::vector<Load> capacity = {};
    Duration twEarly = ZERO;
    Duration twLate = INF;
    Duration shiftDuration = INF;
    Distance maxDistance = Distance(trova::UNBOUNDED);
    Cost unitDistanceCost = Cost(0);
    Cost unitDurationCost = Cost(0);
    // Optional rather than a plain Duration, so that a test can tell "not given", which falls back
    // to twLate, from an explicit value.
    std::optional<Duration> startLate = std::nullopt;
    std::vector<Load> initialLoad = {};
    Duration maxOvertime = ZERO;
    Cost unitOvertimeCost = Cost(0);

    [[nodiscard]] VehicleType make() const
    {
        // The arguments are positional, so this list must follow the constructor's parameter
        // order. The bare zeros are the start depot, end depot and profile, Cost(0) is the fixed
        // cost and the empty braces are the reload depots. Invalid fields throw here, not when
        // they are assigned.
        return {numAvailable,
                capacity,
                0,
                0,
                Cost(0),
                twEarly,
                twLate,
                shiftDuration,
                maxDistance,
                unitDistanceCost,
                unitDurationCost,
                0,
                startLate,
                initialLoad,
                {},
                trova::UNLIMITED_RELOADS,
                maxOvertime,
                unitOvertimeCost};
    }
};

// Runs build and passes only if it throws std::invalid_argument with exactly msg. A build that
// returns normally is recorded as a failure without ending the test, so later expectations still
// run. Other exception types are not caught here and reach the test framework.
void expectMessage(std::function<void()> const &build, std::string const &msg)
{
    try
    {
        build();
        ADD_FAILURE() << "no exception, expected: " << msg;
    }
    catch (std::invalid_argument const &err)
    {
        EXPECT_EQ(std::string(err.what()), msg);
    }
}
}  // namespace

// Neighbouring arguments of the same type get different values, so swapping two of them would fail
// an expectation. Two results differ from what was passed in or are derived: the initial load {1}
// is padded to {1, 0} to match the two capacity dimensions, and maxDuration is 30 + 11 = 41.
TEST(VehicleType, StoresFieldsInConstructorOrder)
{
    VehicleType const veh(3,
                          loads({10, 20}),
                          1,
                          2,
                          Cost(4),
                          Duration(5),
                          Duration(50),
                          Duration(30),
                          Distance(60),
                          Cost(7),
                          Cost(8),
                          1,
                          Duration(9),
                          loads({1}),
                          {0, 2},
                          4,
                          Duration(11),
                          Cost(12),
                          "truck");
    EXPECT_EQ(veh.numAvailable, 3u);
    EXPECT_EQ(veh.capacity, loads({10, 20}));
    EXPECT_EQ(veh.startDepot, 1u);
    EXPECT_EQ(veh.endDepot, 2u);
    EXPECT_EQ(veh.fixedCost, Cost(4));
    EXPECT_EQ(veh.twEarly, Duration(5));
    EXPECT_EQ(veh.twLate, Duration(50));
    EXPECT_EQ(veh.shiftDuration, Duration(30));
    EXPECT_EQ(veh.maxDistance, Distance(60));
    EXPECT_EQ(veh.unitDistanceCost, Cost(7));
    EXPECT_EQ(veh.unitDurationCost, Cost(8));
    EXPECT_EQ(veh.profile, 1u);
    EXPECT_EQ(veh.startLate, Duration(9));
    EXPECT_EQ(veh.initialLoad, loads({1, 0}));
    EXPECT_EQ(veh.reloadDepots, (std::vector<std::size_t>{0, 2}));
    EXPECT_EQ(veh.maxReloads, 4u);
    EXPECT_EQ(veh.maxOvertime, Duration(11));
    EXPECT_EQ(veh.unitOvertimeCost, Cost(12));
    EXPECT_EQ(veh.maxDuration, Duration(41));
    EXPECT_EQ(veh.name, "truck");
}

// No start_late is given here, so its INF follows from the default twLate. Likewise maxDuration
// stays at INF because the shift duration is already unbounded.
TEST(VehicleType, DefaultsAreUnconstrained)
{
    VehicleType const veh;
    EXPECT_EQ(veh.numAvailable, 1u);
    EXPECT_TRUE(veh.capacity.empty());
    EXPECT_EQ(veh.twEarly, ZERO);
    EXPECT_EQ(veh.twLate, INF);
    EXPECT_EQ(veh.startLate, INF);
    EXPECT_EQ(veh.shiftDuration, INF);
    EXPECT_EQ(veh.maxDuration, INF);
    EXPECT_EQ(veh.maxDistance, Distance(trova::UNBOUNDED));
    EXPECT_EQ(veh.maxReloads, trova::UNLIMITED_RELOADS);
}

TEST(VehicleType, StartLateDefaultsToTwLate)
{
    Fields fields;
    fields.twLate = Duration(40);
    EXPECT_EQ(fields.make().startLate, Duration(40));
}

TEST(VehicleType, ChecksInOrder)
{
    // Each case breaks its own check and every later one, so it only passes
    // if the checks run in the listed order.
    struct Case
    {
        // The label only feeds SCOPED_TRACE, so that a failure inside the loop names the case it
        // came from.
        std::string label;
        std::function<void(Fields &)> breakIt;
        std::string message;
    };

    // The position in this list is the expected position of the check, so a new check has to be
    // inserted where it runs, not appended. Some cases write the same fields as others, which
    // matters for the order in which the loop applies them.
    std::vector<Case> const cases = {
        {"num_available",
         [](Fields &f)
         {
             f.numAvailable = 0;
         },
         "num_available must be > 0."},
        {"capacity",
         [](Fields &f)
         {
             f.capacity = loads({1, -1});
         },
         "capacity amounts must be >= 0."},
        {"crossed shift window",
         [](Fields &f)
         {
             // Without a start_late of its own this case relies on the fallback to tw_late, 5, so
             // 10 <= 5 fails. When the next case has also been applied, start_late is 7 and 10 <=
             // 7 fails with the same message.
             f.twEarly = Duration(10);
             f.twLate = Duration(5);
         },
         "tw_early must be <= start_late."},
        {"start_late after tw_late",
         [](Fields &f)
         {
             f.twLate = Duration(5);
             f.startLate = Duration(7);
         },
         "start_late must be <= tw_late."},
        {"tw_early",
         [](Fields &f)
         {
             f.twEarly = Duration(-1);
         },
         "tw_early must be >= 0."},
        {"shift_duration",
         [](Fields &f)
         {
             f.shiftDuration = Duration(-1);
         },
         "shift_duration must be >= 0."},
        {"max_distance",
         [](Fields &f)
         {
             f.maxDistance = Distance(-1);
         },
         "max_distance must be >= 0."},
        {"unit_distance_cost",
         [](Fields &f)
         {
             f.unitDistanceCost = Cost(-1);
         },
         "unit_distance_cost must be >= 0."},
        {"unit_duration_cost",
         [](Fields &f)
         {
             f.unitDurationCost = Cost(-1);
         },
         "unit_duration_cost must be >= 0."},
        {"initial load",
         [](Fields &f)
         {
             f.capacity = loads({5});
             f.initialLoad = loads({-1});
         },
         "initial load amounts must be >= 0."},
        {"initial load exceeds capacity",
         [](Fields &f)
         {
             // Amounts are compared per dimension: the first, 5 of 5, is allowed, and only the
             // second, 6 of 5, exceeds the capacity.
             f.capacity = loads({5, 5});
             f.initialLoad = loads({5, 6});
         },
         "initial load exceeds capacity."},
        {"padded capacity",
         [](Fields &f)
         {
             // Capacity stays empty here, so it is padded with a zero to match the one load
             // dimension, and 3 > 0 is reported as exceeding it.
             f.initialLoad = loads({3});
         },
         "initial load exceeds capacity."},
        {"max_overtime",
         [](Fields &f)
         {
             f.maxOvertime = Duration(-1);
         },
         "max_overtime must be >= 0."},
        {"unit_overtime_cost",
         [](Fields &f)
         {
             f.unitOvertimeCost = Cost(-1);
         },
         "unit_overtime_cost must be >= 0."},
    };

    for (std::size_t idx = 0; idx != cases.size(); ++idx)
    {
        SCOPED_TRACE(cases[idx].label);
        Fields fields;
        // Runs from the last case down to idx, so that case idx is applied last and its values win
        // where fields overlap. For the start_late case, twEarly is first set to -1 and kept, and
        // 7 > 5 is then reported before the negative tw_early. The comparison happens before the
        // decrement, so the unsigned counter also works for idx 0: the body sees 0 and then the
        // loop stops.
        for (std::size_t later = cases.size(); later-- > idx;)
            cases[later].breakIt(fields);

        expectMessage(
            [&]
            {
                (void)fields.make();
            },
            cases[idx].message);
    }
}

TEST(VehicleType, StartLateOutsideShiftWindow)
{
    // The crossed window is caught against start_late first: with tw_early
    // 10 any start_late below it fails check 3, even if tw_late is smaller.
    Fields fields;
    fields.twEarly = Duration(10);
    fields.twLate = Duration(5);
    fields.startLate = Duration(7);
    expectMessage(
        [&]
        {
            (void)fields.make();
        },
        "tw_early must be <= start_late.");

    // Now 10 <= 12 passes the first comparison, and 12 > 5 fails the second.
    fields.startLate = Duration(12);
    expectMessage(
        [&]
        {
            (void)fields.make();
        },
        "start_late must be <= tw_late.");

    // A start_late on either edge of the window is valid.
    fields.twLate = Duration(20);
    for (auto const startLate : {Duration(10), Duration(20)})
    {
        fields.startLate = startLate;
        EXPECT_EQ(fields.make().startLate, startLate);
    }
}

// The shorter of the two arrays is filled with zeros. An empty initial load becomes {0} for one
// capacity dimension, and {4} becomes {4, 0} for two.
TEST(VehicleType, LoadArraysArePadded)
{
    Fields fields;
    fields.capacity = loads({10});
    auto const veh = fields.make();
    EXPECT_EQ(veh.initialLoad, loads({0}));

    fields.capacity = loads({4, 3});
    fields.initialLoad = loads({4});
    EXPECT_EQ(fields.make().initialLoad, loads({4, 0}));
}

// maxDuration is shift plus overtime, capped at UNBOUNDED: 100 + 20 gives 120, while 1 + max stays
// at max instead of going past the largest value. The MAX_TIME row shows that large sums below the
// cap are still added exactly.
TEST(VehicleType, MaxDurationNeverOverflows)
{
    struct Case
    {
        std::int64_t shift;
        std::int64_t overtime;
        std::int64_t expected;
    };

    auto const max = trova::UNBOUNDED;
    for (auto const [shift, overtime, expected] : std::vector<Case>{
             {100, 20, 120},
             {0, 0, 0},
             {max, 0, max},
             {max, max, max},
             {trova::MAX_TIME, trova::MAX_TIME, 2 * trova::MAX_TIME},
             {1, max, max},
         })
    {
        SCOPED_TRACE(std::to_string(shift) + " + " + std::to_string(overtime));
        Fields fields;
        fields.shiftDuration = Duration(shift);
        fields.maxOvertime = Duration(overtime);
        EXPECT_EQ(fields.make().maxDuration, Duration(expected));
    }
}

// The trip count is one more than the number of reloads, but reloads only count when there is a
// depot to reload at. With no reload depots, a limit of 2 still gives one trip.
TEST(VehicleType, MaxTrips)
{
    VehicleType const noReloads;
    EXPECT_EQ(noReloads.maxTrips(), 1u);
    EXPECT_EQ(
        noReloads
            .replace(
                {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, 2)
            .maxTrips(),
        1u);

    // The reload depots are the fifteenth argument, hence fourteen empty ones before it. Empty
    // braces mean "keep the current value", so the vector type is spelled out to pass a real list
    // holding depot 0.
    auto const reloading = noReloads.replace({},
                                             {},
                                             {},
                                             {},
                                             {},
                                             {},
                                             {},
                                             {},
                                             {},
                                             {},
                                             {},
                                             {},
                                             {},
                                             {},
                                             std::vector<std::size_t>{0});
    // An unlimited count is returned unchanged; the extra trip is not added to it.
    EXPECT_EQ(reloading.maxTrips(), trova::UNLIMITED_RELOADS);

    auto const twoReloads = reloading.replace(
        {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, 2);
    // Two reloads plus the first trip make three. A limit of 0 below leaves just the first trip,
    // although a reload depot exists.
    EXPECT_EQ(twoReloads.maxTrips(), 3u);

    auto const noneAllowed = reloading.replace(
        {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, 0);
    EXPECT_EQ(noneAllowed.maxTrips(), 1u);
}

// Every constructor argument gets an explicit value, so that a field which replace() forgot to
// carry over would fall back to something else and break the equality below.
TEST(VehicleType, ReplaceKeepsAbsentValues)
{
    VehicleType const veh(2,
                          loads({10}),
                          0,
                          1,
                          Cost(3),
                          Duration(5),
                          Duration(50),
                          Duration(30),
                          Distance(60),
                          Cost(7),
                          Cost(8),
                          0,
                          Duration(20),
                          loads({2}),
                          {1},
                          3,
                          Duration(4),
                          Cost(2),
                          "van");

    EXPECT_EQ(veh.replace(), veh);

    auto const renamed = veh.replace({},
                                     {},
                                     {},
                                     {},
                                     {},
                                     {},
                                     {},
                                     {},
                                     {},
                                     {},
                                     {},
                                     {},
                                     {},
                                     {},
                                     {},
                                     {},
                                     {},
                                     {},
                                     "lorry");
    EXPECT_EQ(renamed.name, "lorry");
    // replace() returns a new object and leaves the one it was called on untouched.
    EXPECT_EQ(veh.name, "van");
    EXPECT_NE(renamed, veh);

    auto const larger = veh.replace(5, loads({20}));
    EXPECT_EQ(larger.numAvailable, 5u);
    EXPECT_EQ(larger.capacity, loads({20}));
    // The load {2} is carried over and still fits the new capacity of {20}.
    EXPECT_EQ(larger.initialLoad, loads({2}));
    EXPECT_EQ(larger.startLate, Duration(20));
    EXPECT_EQ(larger.reloadDepots, veh.reloadDepots);

    // maxDuration is recomputed from the new values.
    auto const longer = veh.replace({}, {}, {}, {}, {}, {}, {}, Duration(100));
    // The new shift of 100 plus the kept overtime of 4 gives 104; copying the old maxDuration
    // would have left 34.
    EXPECT_EQ(longer.maxDuration, Duration(104));
}

// replace() has to pass on the resolved start_late, 20, as an explicit value. With tw_late lowered
// to 10 it then fails, whereas falling back to the new tw_late would quietly accept the change.
TEST(VehicleType, ReplaceRunsChecksWithStoredStartLate)
{
    VehicleType const veh(1,
                          {},
                          0,
                          0,
                          Cost(0),
                          Duration(0),
                          Duration(50),
                          INF,
                          Distance(trova::UNBOUNDED),
                          Cost(0),
                          Cost(0),
                          0,
                          Duration(20));

    // The stored start_late (20) is kept, not reset to the new tw_late.
    expectMessage(
        [&]
        {
            (void)veh.replace({}, {}, {}, {}, {}, {}, Duration(10));
        },
        "start_late must be <= tw_late.");
    // Zero is a value that was given, not an absent one, so it reaches the check instead of
    // keeping the stored count of 1.
    expectMessage(
        [&]
        {
            (void)veh.replace(0);
        },
        "num_available must be > 0.");

    auto const moved = veh.replace({}, {}, {}, {}, {}, {}, Duration(30));
    EXPECT_EQ(moved.startLate, Duration(20));
    EXPECT_EQ(moved.twLate, Duration(30));
}

// Each step starts again from a fresh copy of base, so just one field differs per comparison. The
// fields are written directly, which bypasses the constructor, so nothing is padded or recomputed
// in between.
TEST(VehicleType, EqualityIgnoresNothingButMaxDuration)
{
    Fields fields;
    auto const base = fields.make();
    EXPECT_EQ(base, fields.make());

    auto other = base;
    other.name = "other";
    EXPECT_NE(base, other);

    other = base;
    // Even a zero amount makes the vehicles unequal, since the capacity vectors then differ in
    // length.
    other.capacity.push_back(Load(0));
    EXPECT_NE(base, other);

    other = base;
    other.reloadDepots.push_back(0);
    EXPECT_NE(base, other);

    other = base;
    other.startLate = Duration(5);
    EXPECT_NE(base, other);

    other = base;
    other.skills = {2};
    EXPECT_NE(base, other);

    other = base;
    other.maxStops = 4;
    EXPECT_NE(base, other);

    other = base;
    // maxDuration follows from the shift duration and overtime, which are compared themselves, so
    // a differing value here does not affect equality.
    other.maxDuration = Duration(5);
    EXPECT_EQ(base, other);
}

// Skills and the stop limit survive a replace that does not name them, and
// take the values one that does gives.
TEST(VehicleType, ReplaceKeepsOrChangesSkillsAndStopLimit)
{
    Fields fields;
    auto base = fields.make();
    // Set on the object after make(), because Fields has no entry for skills or the stop limit.
    base.skills = {3, 1};
    base.maxStops = 7;

    auto const kept = base.replace(std::nullopt, std::vector<Load>{Load(4)});
    EXPECT_EQ(kept.skills, base.skills);
    EXPECT_EQ(kept.maxStops, 7u);

    // Skills and the stop limit are the twentieth and twenty-first arguments, after the name, so
    // nineteen absent values come first. The given skills replace the old list {3, 1} and are not
    // merged with it.
    auto const changed = base.replace(std::nullopt,
                                      std::nullopt,
                                      std::nullopt,
                                      std::nullopt,
                                      std::nullopt,
                                      std::nullopt,
                                      std::nullopt,
                                      std::nullopt,
                                      std::nullopt,
                                      std::nullopt,
                                      std::nullopt,
                                      std::nullopt,
                                      std::nullopt,
                                      std::nullopt,
                                      std::nullopt,
                                      std::nullopt,
                                      std::nullopt,
                                      std::nullopt,
                                      std::nullopt,
                                      std::vector<std::size_t>{5},
                                      2);
    EXPECT_EQ(changed.skills, std::vector<std::size_t>{5});
    EXPECT_EQ(changed.maxStops, 2u);
    EXPECT_EQ(VehicleType().maxStops, trova::UNLIMITED_STOPS);
}
