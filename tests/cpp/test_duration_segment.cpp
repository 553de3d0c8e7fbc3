#include "duration_segment.h"
#include "random_number_generator.h"

#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <vector>

using trova::Client;
using trova::Depot;
using trova::Duration;
using trova::DurationSegment;
using trova::RandomNumberGenerator;
using trova::Shipment;
using trova::UNBOUNDED;
using trova::VehicleType;

namespace trova
{
// Readable failure messages for measures.
template <MeasureType Type, typename T>
void PrintTo(Measure<Type, T> const &value, std::ostream *out)
{
    *out << value.get();
}
}  // namespace trova

namespace
{
constexpr Duration D(std::int64_t value)
{
    return Duration(value);
}

constexpr Duration UNB = Duration(UNBOUNDED);

// Single stop without service: time window [early, late], optional release.
DurationSegment stop(std::int64_t early,
                     std::int64_t late,
                     std::int64_t service = 0,
                     std::int64_t release = 0)
{
    return {D(service), D(0), D(early), D(late), D(release)};
}

std::string toText(DurationSegment const &segment)
{
    std::ostringstream out;
    out << segment;
    return out.str();
}

void expectSameFigures(DurationSegment const &lhs, DurationSegment const &rhs)
{
    EXPECT_EQ(lhs.duration(), rhs.duration());
    EXPECT_EQ(lhs.timeWarp(), rhs.timeWarp());
    EXPECT_EQ(lhs.timeWarp(D(50)), rhs.timeWarp(D(50)));
    EXPECT_EQ(lhs.startEarly(), rhs.startEarly());
    EXPECT_EQ(lhs.startLate(), rhs.startLate());
    EXPECT_EQ(lhs.releaseTime(), rhs.releaseTime());
    EXPECT_EQ(lhs.prevEndLate(), rhs.prevEndLate());
    EXPECT_EQ(lhs.slack(), rhs.slack());
    EXPECT_EQ(lhs, rhs);  // and every stored member
}
}  // namespace

TEST(DurationSegment, IsPlainValueOfEightWords)
{
    static_assert(sizeof(DurationSegment) == 8 * sizeof(std::int64_t));
    static_assert(std::is_trivially_copyable_v<DurationSegment>);
}

TEST(DurationSegment, ConstructorsFromRecords)
{
    Client const client(
        1, {}, {}, D(5), D(10), D(20), D(3));  // service, window, release
    DurationSegment const fromClient(client);
    EXPECT_EQ(fromClient, DurationSegment(D(5), D(0), D(10), D(20), D(3)));

    Depot const depot(0, D(7), D(70), D(4));  // window, service
    EXPECT_EQ(DurationSegment(depot, D(2)),
              DurationSegment(D(2), D(0), D(7), D(70), D(0)));

    Shipment::Step const step(2, D(11), D(22), D(6));
    EXPECT_EQ(DurationSegment(step),
              DurationSegment(D(6), D(0), D(11), D(22), D(0)));

    VehicleType const vehicleType(1, {}, 0, 0, trova::Cost(0), D(8), D(90));
    EXPECT_EQ(DurationSegment(vehicleType, D(40)),
              DurationSegment(D(0), D(0), D(8), D(40), D(0)));

    // Fresh segments carry no earlier trips.
    for (auto const &segment : {fromClient, DurationSegment(step)})
    {
        EXPECT_EQ(segment.cumDuration(), D(0));
        EXPECT_EQ(segment.cumTimeWarp(), D(0));
        EXPECT_EQ(segment.prevEndLate(), UNB);
        EXPECT_EQ(segment.timeWarp(), D(0));
    }
}

TEST(DurationSegment, DerivedValuesTakeReleaseTimeIntoAccount)
{
    // Window [10, 20], release 30: the release falls after the latest start.
    DurationSegment const late = stop(10, 20, 5, 30);
    EXPECT_EQ(late.startEarly(), D(30));
    EXPECT_EQ(late.startLate(), D(30));
    EXPECT_EQ(late.rawStartEarly(), D(10));
    EXPECT_EQ(late.rawStartLate(), D(20));
    EXPECT_EQ(late.timeWarp(), D(10));
    EXPECT_EQ(late.slack(), D(0));

    DurationSegment const early = stop(10, 20, 5, 15);
    EXPECT_EQ(early.startEarly(), D(15));
    EXPECT_EQ(early.startLate(), D(20));
    EXPECT_EQ(early.timeWarp(), D(0));
    EXPECT_EQ(early.slack(), D(5));  // startLate() - startEarly()
}

TEST(DurationSegment, TimeWarpCountsDurationBeyondMaximum)
{
    DurationSegment const segment(D(130), D(4), D(0), D(100), D(0));
    EXPECT_EQ(segment.timeWarp(), D(4));
    EXPECT_EQ(segment.timeWarp(D(126)), D(4));   // 130 - 4 - 126 = 0
    EXPECT_EQ(segment.timeWarp(D(120)), D(10));  // 4 + (126 - 120)
    EXPECT_EQ(segment.timeWarp(D(100)), D(30));  // 4 + (126 - 100)

    // More time warp than duration: the last term must not overflow.
    DurationSegment const warped(D(5), D(10), D(0), D(0), D(0));
    EXPECT_EQ(warped.timeWarp(), D(10));
}

TEST(DurationSegment, SingleTripDurationHasNoInterTripWait)
{
    DurationSegment const farOut(D(7), D(0), D(UNBOUNDED - 10), UNB, D(0));
    EXPECT_EQ(farOut.duration(), D(7));
    EXPECT_EQ(farOut.slack(), D(10));
}

TEST(DurationSegment, MergeWorkedCases)
{
    // Second reached at 20 at the earliest, but closes at 10.
    auto const warp = DurationSegment::merge(D(20), stop(0, 10), stop(0, 10));
    EXPECT_EQ(warp.timeWarp(), D(10));
    EXPECT_EQ(warp.startEarly(), D(0));
    EXPECT_EQ(warp.startLate(), D(0));
    EXPECT_EQ(warp.duration(), D(20));

    // Second opens at 100: 85 of waiting when leaving at 10.
    auto const wait = DurationSegment::merge(D(5), stop(0, 10), stop(100, 200));
    EXPECT_EQ(wait.duration(), D(90));
    EXPECT_EQ(wait.timeWarp(), D(0));
    EXPECT_EQ(wait.startEarly(), D(10));
    EXPECT_EQ(wait.startLate(), D(10));

    // Release times and earlier-trip figures combine; prevEndLate is first's.
    DurationSegment const first(
        D(1), D(0), D(0), D(50), D(4), D(10), D(2), D(9));
    DurationSegment const second(
        D(1), D(0), D(0), D(50), D(8), D(20), D(3), D(99));
    auto const merged = DurationSegment::merge(D(0), first, second);
    EXPECT_EQ(merged.releaseTime(), D(8));
    EXPECT_EQ(merged.cumDuration(), D(30));
    EXPECT_EQ(merged.cumTimeWarp(), D(5));
    EXPECT_EQ(merged.prevEndLate(), D(9));
}

TEST(DurationSegment, MergeKeepsUnconstrainedLatestStart)
{
    // a = duration - time warp + edge = 5 - 10 + 0 < 0: the latest start of
    // the second part must stay unconstrained rather than overflow.
    DurationSegment const warped(D(5), D(10), D(0), D(30), D(0));
    auto const merged
        = DurationSegment::merge(D(0), warped, stop(0, UNBOUNDED));
    EXPECT_EQ(merged.startLate(), D(30));
    EXPECT_EQ(merged.timeWarp(), D(10));

    // Both unconstrained, with a = 0 and with a < 0.
    auto const open
        = DurationSegment::merge(D(0), stop(0, UNBOUNDED), stop(0, UNBOUNDED));
    EXPECT_EQ(open.startLate(), UNB);

    DurationSegment const warpedOpen(D(5), D(10), D(0), UNB, D(0));
    auto const openWarped
        = DurationSegment::merge(D(0), warpedOpen, stop(0, UNBOUNDED));
    EXPECT_EQ(openWarped.startLate(), UNB);
    EXPECT_EQ(openWarped.startEarly(), D(5));  // max(0 - a, 0)

    // An unconstrained first part followed by a travel leg and a stop that
    // opens early: no spurious waiting from overflow.
    auto const travel
        = DurationSegment::merge(D(10), stop(0, UNBOUNDED), stop(0, UNBOUNDED));
    EXPECT_EQ(travel.duration(), D(10));
    EXPECT_EQ(travel.startLate(), D(UNBOUNDED - 10));
}

TEST(DurationSegment, EmptySegmentIsNeutral)
{
    DurationSegment const empty;
    for (auto const &segment :
         {stop(10, 20, 5, 3), DurationSegment(D(9), D(2), D(4), D(8), D(0))})
    {
        EXPECT_EQ(DurationSegment::merge(D(0), empty, segment), segment);
        EXPECT_EQ(DurationSegment::merge(D(0), segment, empty), segment);
    }
}

TEST(DurationSegment, FinaliseFront)
{
    // Release after the latest start: pushed to the release, 10 more warp.
    DurationSegment const late(
        D(5), D(2), D(10), D(20), D(30), D(7), D(1), D(4));
    auto const lateFront = late.finaliseFront();
    EXPECT_EQ(lateFront, DurationSegment(D(5), D(12), D(30), D(30), D(0)));
    EXPECT_EQ(lateFront.timeWarp(), D(12));  // release no longer counted twice

    // Release inside the window: only the earliest start moves.
    DurationSegment const inside(
        D(5), D(2), D(10), D(20), D(15), D(7), D(1), D(4));
    EXPECT_EQ(inside.finaliseFront(),
              DurationSegment(D(5), D(2), D(15), D(20), D(0)));
}

TEST(DurationSegment, FinaliseBackWorkedExample)
{
    DurationSegment const trip(D(10), D(2), D(5), D(20), D(0), D(7), D(1), UNB);
    auto const closed = trip.finaliseBack();
    EXPECT_EQ(
        closed,
        DurationSegment(D(0), D(0), D(13), UNB, D(13), D(17), D(3), D(28)));

    // Leaving the reload depot: its service follows the closed trip.
    DurationSegment const service(D(3), D(0), D(0), UNB, D(0));
    auto const reload = DurationSegment::merge(D(0), closed, service);
    EXPECT_EQ(
        reload,
        DurationSegment(D(3), D(0), D(13), UNB, D(13), D(17), D(3), D(28)));

    // The next stop is reached no earlier than 13 + 3 + travel, and the
    // finished trip counts in the route's duration.
    auto const next = DurationSegment::merge(D(4), reload, stop(0, UNBOUNDED));
    EXPECT_EQ(next.startEarly(), D(13));
    EXPECT_EQ(next.duration(), D(3 + 4 + 17));
    EXPECT_EQ(next.timeWarp(), D(3));
}

TEST(DurationSegment, FinaliseBackUsesReleaseAndPreviousTrips)
{
    // Release 30 beyond latest start 20 (10 warp), previous trip may end by
    // 25: 5 of idle time before this trip starts at 30.
    DurationSegment const trip(
        D(6), D(1), D(10), D(20), D(30), D(40), D(2), D(25));
    auto const closed = trip.finaliseBack();

    EXPECT_EQ(closed.rawDuration(), D(0));
    EXPECT_EQ(closed.rawTimeWarp(), D(0));
    EXPECT_EQ(closed.startEarly(), D(25));  // 30 + 6 - 11
    EXPECT_EQ(closed.releaseTime(), D(25));
    EXPECT_EQ(closed.rawStartLate(), UNB);
    EXPECT_EQ(closed.cumDuration(), D(40 + 6 + 5));
    EXPECT_EQ(closed.cumTimeWarp(), D(2 + 11));
    EXPECT_EQ(closed.prevEndLate(), D(30 - 5));  // min(30, max(25, 30)) - 5

    // An unconstrained trip end saturates instead of overflowing.
    DurationSegment const open(D(10), D(0), D(0), UNB, D(0));
    EXPECT_EQ(open.finaliseBack().prevEndLate(), UNB);
}

TEST(DurationSegment, MultiTripRouteFromTheBack)
{
    // Depot (service 3) at location 0, client 0 at 1 and client 1 (release
    // 100) at 2; travel 0->1: 10, 1->0: 10, 0->2: 15, 2->0: 10. Route
    // depot, C0, reload depot, C1, depot, summarised from the back.
    Depot const depot(0, D(0), D(1000), D(3));
    Client const c0(1, {}, {}, D(5), D(0), D(1000), D(0));
    Client const c1(2, {}, {}, D(5), D(0), D(1000), D(100));
    VehicleType const vehicleType(1, {}, 0, 0, trova::Cost(0), D(0), D(1000));

    using trova::DurationSegment;
    auto segment
        = DurationSegment::merge(D(0),
                                 DurationSegment(depot, D(0)),
                                 DurationSegment(vehicleType, D(1000)));
    segment = DurationSegment::merge(D(10), DurationSegment(c1), segment);
    segment = DurationSegment::merge(
        D(15), DurationSegment(depot, depot.serviceDuration), segment);
    EXPECT_EQ(segment.releaseTime(), D(100));
    segment = segment.finaliseFront();
    segment = DurationSegment::merge(D(10), DurationSegment(c0), segment);
    segment = DurationSegment::merge(
        D(10), DurationSegment(depot, depot.serviceDuration), segment);
    segment = DurationSegment::merge(
        D(0), DurationSegment(vehicleType, vehicleType.startLate), segment);

    EXPECT_EQ(segment.releaseTime(), D(0));
    EXPECT_EQ(segment.duration(), D(61));
    EXPECT_EQ(segment.startEarly(), D(72));
    EXPECT_EQ(segment.timeWarp(), D(0));
}

TEST(DurationSegment, Printing)
{
    Client const client(0, {}, {}, D(5), D(10), D(20), D(0));
    EXPECT_EQ(toText(DurationSegment(client)),
              "duration=5, time_warp=0, start_early=10, start_late=20, "
              "release_time=0, prev_end_late=9223372036854775807");

    // Derived figures are printed: release 30 moves the window.
    EXPECT_EQ(toText(stop(10, 20, 5, 30)),
              "duration=5, time_warp=10, start_early=30, start_late=30, "
              "release_time=30, prev_end_late=9223372036854775807");
}

TEST(DurationSegment, MergeIsAssociativeOnSingleTrips)
{
    RandomNumberGenerator rng(20240611);

    auto randomStop = [&]()
    {
        auto const early = static_cast<std::int64_t>(rng.randBelow(300));
        auto const late
            = rng.randBelow(5) == 0
                  ? UNBOUNDED
                  : early + static_cast<std::int64_t>(rng.randBelow(150));
        auto const service = static_cast<std::int64_t>(rng.randBelow(30));
        auto const release = rng.randBelow(4) == 0
                                 ? static_cast<std::int64_t>(rng.randBelow(200))
                                 : 0;
        return stop(early, late, service, release);
    };

    auto randomEdge = [&]()
    {
        return D(static_cast<std::int64_t>(rng.randBelow(60)));
    };

    // A short chain of stops, so parts carry time warp and waiting too.
    auto randomPart = [&]()
    {
        auto part = randomStop();
        for (auto n = rng.randBelow(3); n != 0; --n)
            part = DurationSegment::merge(randomEdge(), part, randomStop());
        return part;
    };

    for (int iter = 0; iter != 400; ++iter)
    {
        auto const a = randomPart();
        auto const b = randomPart();
        auto const c = randomPart();
        auto const e1 = randomEdge();
        auto const e2 = randomEdge();

        auto const leftFirst
            = DurationSegment::merge(e2, DurationSegment::merge(e1, a, b), c);
        auto const rightFirst
            = DurationSegment::merge(e1, a, DurationSegment::merge(e2, b, c));

        SCOPED_TRACE(::testing::Message() << "iteration " << iter << ": " << a
                                          << " | " << b << " | " << c);
        expectSameFigures(leftFirst, rightFirst);
        if (::testing::Test::HasFailure())
            break;
    }
}
