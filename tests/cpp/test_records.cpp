/*
 * Pins down how the trova records Location, Client, Depot, Shipment and ClientGroup are built,
 * validated, compared and copied. Rejections run through a table: each FailCase holds a deferred
 * constructor call, and expectInvalid runs it and compares the exception text exactly. Many cases
 * break two rules at once, so the expected message also fixes which check comes first. Reordering
 * checks or rewording a message in the constructors therefore fails here. The small builders loads
 * and client keep the cases short, and no state is shared between tests.
 */
#include "client.h"
#include "client_group.h"
#include "depot.h"
#include "location.h"
#include "shipment.h"

#include <functional>
#include <gtest/gtest.h>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

using trova::Client;
using trova::ClientGroup;
using trova::Coordinate;
using trova::Cost;
using trova::Depot;
using trova::Duration;
using trova::Load;
using trova::Location;
using trova::Shipment;

namespace
{
using Step = Shipment::Step;

// The value expected as the default twLate of a Client and a Depot, and used wherever a window
// should have no effective end.
Duration const INF(trova::UNBOUNDED);

struct FailCase
{
    std::string label;
    // Holds the construction as a callable so that it throws inside the try block of expectInvalid
    // and not while the table is being filled.
    std::function<void()> build;
    std::string message;
};

// Every case must throw std::invalid_argument with exactly its message.
void expectInvalid(std::vector<FailCase> const &cases)
{
    for (auto const &tc : cases)
    {
        // Every mismatch is reported from the same source line below, so the label in the trace is
        // what identifies the failing case.
        SCOPED_TRACE(tc.label);
        try
        {
            tc.build();
            // Reached only if build returned normally. ADD_FAILURE is non-fatal, so the loop goes
            // on to the remaining cases; an exception of another type is not caught here and would
            // leave the function, skipping them.
            ADD_FAILURE() << "no exception";
        }
        catch (std::invalid_argument const &err)
        {
            EXPECT_EQ(std::string(err.what()), tc.message);
        }
    }
}

// Lets tests write loads({1, 2}) with plain numbers; emplace_back constructs a Load from each
// long, keeping order. An empty list gives an empty vector.
std::vector<Load> loads(std::vector<long> values)
{
    std::vector<Load> out;
    for (auto value : values)
        out.emplace_back(value);
    return out;
}

// Builds a Client at location 0 with no loads, for cases about time and prize only. The service
// duration comes before the window, as in the Client constructor, whereas Depot and Step take it
// last.
Client client(Duration serviceDuration,
              Duration twEarly,
              Duration twLate,
              Duration releaseTime = Duration(0),
              Cost prize = Cost(0))
{
    return {0, {}, {}, serviceDuration, twEarly, twLate, releaseTime, prize};
}
}  // namespace

TEST(Location, EqualityComparesCoordinatesAndName)
{
    Location const loc(Coordinate(1.5), Coordinate(-2), "a");
    EXPECT_EQ(loc.x, Coordinate(1.5));
    EXPECT_EQ(loc.name, "a");

    EXPECT_EQ(loc, Location(Coordinate(1.5), Coordinate(-2), "a"));
    EXPECT_NE(loc, Location(Coordinate(1.5), Coordinate(-2), "b"));
    EXPECT_NE(loc, Location(Coordinate(1.5), Coordinate(2), "a"));
    EXPECT_NE(loc, Location(Coordinate(1), Coordinate(-2), "a"));

    auto const nan = std::numeric_limits<double>::quiet_NaN();
    Location const withNan(Coordinate(nan), Coordinate(0));
    // NaN compares unequal to itself, and that must carry through to Location. Using the same
    // object on both sides also rules out an equality shortcut based on identity.
    EXPECT_NE(withNan, withNan);
    EXPECT_NE(Location(Coordinate(0), Coordinate(nan)),
              Location(Coordinate(0), Coordinate(nan)));
}

TEST(Client, StoresFieldsAndDefaults)
{
    // The numeric arguments differ from one another, so two swapped parameters or members would
    // show up as a wrong value.
    Client const full(3,
                      loads({4}),
                      loads({2}),
                      Duration(5),
                      Duration(10),
                      Duration(20),
                      Duration(7),
                      Cost(8),
                      false,
                      1,
                      "c3");
    EXPECT_EQ(full.location, 3u);
    EXPECT_EQ(full.delivery, loads({4}));
    EXPECT_EQ(full.pickup, loads({2}));
    EXPECT_EQ(full.serviceDuration, Duration(5));
    EXPECT_EQ(full.twEarly, Duration(10));
    EXPECT_EQ(full.twLate, Duration(20));
    EXPECT_EQ(full.releaseTime, Duration(7));
    EXPECT_EQ(full.prize, Cost(8));
    EXPECT_FALSE(full.required);
    EXPECT_EQ(full.group, std::optional<std::size_t>(1));
    EXPECT_EQ(full.name, "c3");

    Client const bare(2);
    // With neither load given there is no length to pad to, so both vectors stay empty.
    EXPECT_TRUE(bare.delivery.empty());
    EXPECT_TRUE(bare.pickup.empty());
    EXPECT_EQ(bare.twEarly, Duration(0));
    EXPECT_EQ(bare.twLate, INF);
    EXPECT_TRUE(bare.required);
    EXPECT_FALSE(bare.group.has_value());
    EXPECT_EQ(bare.name, "");
}

// Delivery and pickup end up with equal length, the longer one deciding it: {1, 2, 3} with {4}
// turns the pickup into {4, 0, 0}. Code that walks both by the same index relies on this.
TEST(Client, ShorterLoadArrayIsPaddedWithZeros)
{
    Client const onlyDelivery(0, loads({5}), {});
    EXPECT_EQ(onlyDelivery.delivery, loads({5}));
    EXPECT_EQ(onlyDelivery.pickup, loads({0}));

    Client const onlyPickup(0, {}, loads({1, 2}));
    EXPECT_EQ(onlyPickup.delivery, loads({0, 0}));
    EXPECT_EQ(onlyPickup.pickup, loads({1, 2}));

    Client const mixed(0, loads({1, 2, 3}), loads({4}));
    EXPECT_EQ(mixed.pickup, loads({4, 0, 0}));
}

// The doubly invalid cases fix this chain: delivery before pickup, pickup before service duration,
// service duration before a crossed window, and a crossed window before a negative twEarly. A
// negative release time is likewise reported before a negative prize.
TEST(Client, ChecksInOrder)
{
    Duration const zero(0);
    expectInvalid({
        {"negative delivery",
         []
         {
             // Both load arrays hold a negative amount, and the delivery one must be reported. Its
             // bad value sits in second place, so checking only the first element would miss it.
             Client(0, loads({1, -1}), loads({-1}));
         },
         "delivery amounts must be >= 0."},
        {"negative pickup",
         []
         {
             Client(0, loads({1}), loads({2, -1}), Duration(-1));
         },
         "pickup amounts must be >= 0."},
        {"negative service beats crossed window",
         []
         {
             client(Duration(-1), Duration(10), Duration(5));
         },
         "service_duration must be >= 0."},
        {"crossed window",
         []
         {
             client(Duration(0), Duration(10), Duration(5));
         },
         "tw_early must be <= tw_late."},
        {"crossed window beats negative tw_early",
         []
         {
             // The window runs from -1 to -2, so it is both crossed and negative; the crossing is
             // reported.
             client(Duration(0), Duration(-1), Duration(-2));
         },
         "tw_early must be <= tw_late."},
        {"negative tw_early",
         []
         {
             // Here -1 <= 5 holds, so the window is not crossed and the sign check is reached.
             client(Duration(0), Duration(-1), Duration(5));
         },
         "tw_early must be >= 0."},
        {"release time after tw_late",
         []
         {
             // One past the limit: 6 > 5 is refused, while a release time equal to twLate is
             // accepted in BoundaryValuesAreValid.
             client(Duration(0), Duration(0), Duration(5), Duration(6));
         },
         "release_time must be <= tw_late"},
        {"negative release time",
         [zero]
         {
             // A negative release time can never also exceed twLate, which is at least 0 by this
             // point, so the second fault is placed in the prize instead.
             client(zero, zero, Duration(5), Duration(-1), Cost(-1));
         },
         "release_time must be >= 0."},
        {"negative prize",
         [zero]
         {
             client(zero, zero, Duration(5), zero, Cost(-1));
         },
         "prize must be >= 0."},
    });
}

TEST(Client, BoundaryValuesAreValid)
{
    // Release time equal to tw_late, and a window closed to a single point.
    EXPECT_NO_THROW(client(Duration(0), Duration(5), Duration(5), Duration(5)));
    // MAX_TIME must not exceed UNBOUNDED for this to pass, since the release time is checked
    // against twLate.
    EXPECT_NO_THROW(client(Duration(0), Duration(0), INF, Duration(trova::MAX_TIME)));
    EXPECT_NO_THROW(Client(0, loads({0}), loads({0})));
}

TEST(Client, EqualityComparesEveryMember)
{
    Client const base(1,
                      loads({2}),
                      loads({3}),
                      Duration(4),
                      Duration(5),
                      Duration(6),
                      Duration(6),
                      Cost(7),
                      false,
                      2,
                      "x");
    EXPECT_EQ(base, Client(base));

    // Each variation starts again from base, so exactly one member differs and an inequality can
    // only come from that member.
    auto modified = base;
    modified.group = std::nullopt;
    EXPECT_NE(base, modified);

    modified = base;
    modified.group = 3;
    EXPECT_NE(base, modified);

    modified = base;
    // The pickup becomes {3, 0}. A trailing zero counts as a difference: equality compares the
    // vectors as they are and does not pad them first.
    modified.pickup.push_back(Load(0));
    EXPECT_NE(base, modified);

    modified = base;
    modified.name = "y";
    EXPECT_NE(base, modified);

    modified = base;
    modified.releaseTime = Duration(5);
    EXPECT_NE(base, modified);
}

TEST(Depot, StoresFieldsInMemberOrder)
{
    // The window comes before the service duration here, the reverse of Client. The values 1, 9
    // and 2 are distinct, so mixing up the orders would be noticed.
    Depot const depot(4, Duration(1), Duration(9), Duration(2), "d");
    EXPECT_EQ(depot.location, 4u);
    EXPECT_EQ(depot.twEarly, Duration(1));
    EXPECT_EQ(depot.twLate, Duration(9));
    EXPECT_EQ(depot.serviceDuration, Duration(2));
    EXPECT_EQ(depot.name, "d");

    EXPECT_EQ(Depot(0).twLate, INF);
    EXPECT_EQ(depot, Depot(4, Duration(1), Duration(9), Duration(2), "d"));
    EXPECT_NE(depot, Depot(4, Duration(1), Duration(9), Duration(3), "d"));
    EXPECT_NE(depot, Depot(4, Duration(1), Duration(9), Duration(2), ""));
}

TEST(DepotAndStep, ChecksInOrder)
{
    // Depot(location, twEarly, twLate, serviceDuration) and
    // Step(location, twEarly, twLate, serviceDuration) share their checks.
    using Make = std::function<void(Duration, Duration, Duration)>;
    // Wraps both constructors in one signature so a single case table covers them. The arguments
    // are window start, window end, then service duration.
    std::vector<std::pair<std::string, Make>> const makers = {
        {"depot",
         [](Duration e, Duration l, Duration s)
         {
             Depot(0, e, l, s);
         }},
        {"step",
         [](Duration e, Duration l, Duration s)
         {
             Step(0, e, l, s);
         }},
    };

    for (auto const &[kind, make] : makers)
    {
        // Nests with the label trace in expectInvalid, so a failure names both the record kind and
        // the case.
        SCOPED_TRACE(kind);
        // The lambdas capture make by reference, which is sound because expectInvalid runs them
        // before this loop iteration ends.
        expectInvalid({
            {"negative service beats crossed window",
             [&]
             {
                 make(Duration(10), Duration(5), Duration(-1));
             },
             "service_duration must be >= 0."},
            {"crossed window beats negative tw_early",
             [&]
             {
                 make(Duration(-1), Duration(-2), Duration(0));
             },
             "tw_early must be <= tw_late."},
            {"negative tw_early",
             [&]
             {
                 make(Duration(-1), Duration(5), Duration(0));
             },
             "tw_early must be >= 0."},
        });
        // A window closed to the single point 5 is valid, as twEarly may equal twLate.
        EXPECT_NO_THROW(make(Duration(5), Duration(5), Duration(0)));
    }
}

TEST(Shipment, FlatConstructorBuildsSteps)
{
    Shipment const shipment(1,
                            2,
                            Duration(3),
                            Duration(40),
                            Duration(5),
                            Duration(6),
                            Duration(70),
                            Duration(8),
                            loads({9}),
                            Cost(10),
                            false,
                            "s");
    // The first three durations belong to the pickup and the next three to the delivery, each in
    // the order start, end, service.
    EXPECT_EQ(shipment.pickup, Step(1, Duration(3), Duration(40), Duration(5)));
    EXPECT_EQ(shipment.delivery,
              Step(2, Duration(6), Duration(70), Duration(8)));
    EXPECT_EQ(shipment.amounts, loads({9}));
    EXPECT_EQ(shipment.prize, Cost(10));
    EXPECT_FALSE(shipment.required);
    EXPECT_EQ(shipment.name, "s");

    // The step constructor gives the same record.
    Shipment const fromSteps(Step(1, Duration(3), Duration(40), Duration(5)),
                             Step(2, Duration(6), Duration(70), Duration(8)),
                             loads({9}),
                             Cost(10),
                             false,
                             "s");
    EXPECT_EQ(shipment, fromSteps);
    EXPECT_NE(shipment, Shipment(1, 2));
}

TEST(Shipment, ChecksInOrder)
{
    Duration const z(0);
    expectInvalid({
        {"pickup step first",
         [z]
         {
             Shipment(0, 1, z, INF, Duration(-1), z, INF, Duration(-1));
         },
         "service_duration must be >= 0."},
        {"pickup window",
         [z]
         {
             // The pickup window 5 to 4 is crossed and the delivery service is -1. The window
             // message shows that the pickup step is validated completely before the delivery
             // step.
             Shipment(0, 1, Duration(5), Duration(4), z, z, INF, Duration(-1));
         },
         "tw_early must be <= tw_late."},
        {"delivery step",
         [z]
         {
             // A bad delivery step is reported ahead of the negative amount, so both steps are
             // checked before the shipment's own rules.
             Shipment(0, 1, z, INF, z, Duration(-1), INF, z, loads({-1}));
         },
         "tw_early must be >= 0."},
        {"delivery closes before pickup opens",
         [z]
         {
             // Each window is valid alone, but the delivery closes at 9, before the pickup opens
             // at 10. This check across the two steps precedes those on amounts and prize.
             Shipment(0,
                      1,
                      Duration(10),
                      INF,
                      z,
                      z,
                      Duration(9),
                      z,
                      loads({-1}),
                      Cost(-1));
         },
         "delivery_tw_late must be >= pickup_tw_early."},
        {"negative amount",
         [z]
         {
             // The negative amount is in second place, so every element has to be examined, and it
             // is reported before the prize.
             Shipment(0, 1, z, INF, z, z, INF, z, loads({0, -1}), Cost(-1));
         },
         "shipment amounts must be >= 0."},
        {"negative prize",
         [z]
         {
             Shipment(0, 1, z, INF, z, z, INF, z, loads({1}), Cost(-1));
         },
         "prize must be >= 0."},
    });

    // Delivery closing exactly when pickup opens is fine.
    EXPECT_NO_THROW(Shipment(
        0, 1, Duration(10), INF, Duration(0), Duration(0), Duration(10)));
}

// Only the flat constructor applies the rules that span the shipment. This one takes a delivery
// closing at 5 before a pickup opening at 10, an amount of -3 and a prize of -1, and stores them
// unchanged. Callers using it must ensure those rules themselves.
TEST(Shipment, StepConstructorDoesNotCheckShipment)
{
    Shipment const shipment(Step(0, Duration(10), INF, Duration(0)),
                            Step(1, Duration(0), Duration(5), Duration(0)),
                            loads({-3}),
                            Cost(-1));
    EXPECT_EQ(shipment.amounts, loads({-3}));
    EXPECT_EQ(shipment.prize, Cost(-1));
}

TEST(ClientGroup, AddsClientsInOrderWithoutDuplicates)
{
    // The list 3, 1 is deliberately unsorted, to show that insertion order is kept. Exclusivity is
    // not passed, so the expectation below checks its default.
    ClientGroup group({3, 1}, false, "g");
    EXPECT_FALSE(group.required);
    EXPECT_TRUE(group.mutuallyExclusive);
    EXPECT_EQ(group.name, "g");
    EXPECT_EQ(group.size(), 2u);
    EXPECT_FALSE(group.empty());

    group.addClient(2);
    EXPECT_EQ(group.clients(), (std::vector<std::size_t>{3, 1, 2}));

    try
    {
        group.addClient(1);
        ADD_FAILURE() << "duplicate accepted";
    }
    catch (std::invalid_argument const &err)
    {
        EXPECT_STREQ(err.what(), "Client already in group.");
    }
    // The refused add must leave the group as it was, so a caller may catch the exception and
    // carry on using it.
    EXPECT_EQ(group.clients(), (std::vector<std::size_t>{3, 1, 2}));

    std::vector<std::size_t> iterated(group.begin(), group.end());
    EXPECT_EQ(iterated, group.clients());

    ClientGroup const empty;
    EXPECT_TRUE(empty.empty());
    EXPECT_TRUE(empty.required);
}

TEST(ClientGroup, ConstructorRefusesDuplicates)
{
    expectInvalid({{"duplicate in list",
                    []
                    {
                        // The third entry repeats the first, not its neighbour, so comparing
                        // adjacent entries alone would not catch it.
                        ClientGroup({1, 2, 1});
                    },
                    "Client already in group."}});
}

TEST(ClientGroup, EqualityComparesEveryMember)
{
    ClientGroup const group({1, 2}, true, "g");
    EXPECT_EQ(group, ClientGroup({1, 2}, true, "g"));
    // The same clients in another order make a different group, so equality is that of a sequence
    // and not of a set.
    EXPECT_NE(group, ClientGroup({2, 1}, true, "g"));
    EXPECT_NE(group, ClientGroup({1, 2}, false, "g"));
    EXPECT_NE(group, ClientGroup({1, 2}, true, "h"));

    auto other = group;
    // Set on a copy so that this flag is the only difference from group.
    other.mutuallyExclusive = false;
    EXPECT_NE(group, other);
}

TEST(Records, CopiesAreDeep)
{
    Client const original(0,
                          loads({1}),
                          {},
                          Duration(0),
                          Duration(0),
                          INF,
                          Duration(0),
                          Cost(0),
                          true,
                          std::nullopt,
                          "orig");
    auto copy = original;
    // Writes into the copy's elements in place instead of assigning new values, because only that
    // would reach the original if the two shared storage.
    copy.delivery[0] = Load(9);
    copy.name[0] = 'X';
    EXPECT_EQ(original.delivery, loads({1}));
    EXPECT_EQ(original.name, "orig");
}
