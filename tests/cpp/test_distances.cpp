/*
 * Checks the matrices of distances and durations built from coordinates: their values under each
 * metric, rounding and scale, the buffers they share, and the errors that bad input raises.
 * Location k is the pair of x[k] and y[k], and the constant vectors xs and ys hold four points
 * that several tests reuse. Durations follow the distance rule with the scale divided by the
 * speed, so they are compared with distances built at that scale. Small cases use hand-computed
 * numbers, while larger ones compare against a direct formula or against two-point matrices. The
 * last test covers the stop callback. No test depends on another having run.
 */
#include "distances.h"
#include "failures.h"

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <utility>
#include <vector>

using trova::CoordinateError;
using trova::coordinateMatrices;
using trova::distanceMatrix;
using trova::Matrix;
using trova::MatrixRule;
using trova::Metric;
using trova::Rounding;

namespace
{
// A (0, 0), B (3, 4), C (1, 2), D (0, 0.25): |AB| = 5, |AC| = sqrt 5 =
// 2.2360..., |AD| = 0.25, |BC| = sqrt 8 = 2.8284...
std::vector<double> const xs = {0, 3, 1, 0};
std::vector<double> const ys = {0, 4, 2, 0.25};

// Unwraps a distance to its plain integer, so that entries compare directly with the std::int64_t
// literals in the tests.
std::int64_t at(Matrix<trova::Distance> const &m, std::size_t i, std::size_t j)
{
    return m(i, j).get();
}

// The error's location indices and message, or nothing when none is thrown.
struct Refusal
{
    // The defaults are also what refusal() returns when nothing was thrown: both indices 0 and an
    // empty message.
    std::size_t from = 0;
    std::size_t to = 0;
    std::string message;
};

// Turns the expected CoordinateError into values that can be compared field by field. Only that
// type is caught; another exception leaves the helper and fails the calling test.
Refusal refusal(std::vector<double> const &x,
                std::vector<double> const &y,
                MatrixRule rule)
{
    try
    {
        (void)distanceMatrix(x, y, rule);
    }
    catch (CoordinateError const &error)
    {
        // The text is copied into a std::string here, because the pointer from what() must not
        // outlive the exception.
        return {error.from(), error.to(), error.what()};
    }
    // ADD_FAILURE records the failure without ending the test, so the caller still goes on to
    // compare the empty result returned below.
    ADD_FAILURE() << "no CoordinateError";
    return {};
}
}  // namespace

TEST(Distances, EuclideanEntriesFollowEachRoundingRule)
{
    struct Case
    {
        Rounding rounding;
        double scale;
        // Expected entries for the pairs (0, 1), (0, 2), (0, 3) and (1, 2).
        std::int64_t ab, ac, ad, bc;
    };
    Case const cases[] = {
        {Rounding::NEAREST, 1, 5, 2, 0, 3},       // nint(2.236), nint(0.25),
                                                  // nint(2.828)
        {Rounding::NEAREST, 2, 10, 4, 1, 6},      // 4.47 -> 4, 0.5 -> 1 (halves
                                                  // up), 5.66 -> 6
        {Rounding::TRUNCATE, 1, 5, 2, 0, 2},      // 2.828 -> 2
        {Rounding::TRUNCATE, 10, 50, 22, 2, 28},  // floor(10 d), 2.5 -> 2
        {Rounding::NEAREST, 1000, 5000, 2236, 250, 2828},
    };
    for (auto const &c : cases)
    {
        auto const m
            = distanceMatrix(xs, ys, {Metric::EUCLIDEAN, c.rounding, c.scale});
        SCOPED_TRACE(c.scale);
        EXPECT_EQ(at(m, 0, 1), c.ab);
        EXPECT_EQ(at(m, 0, 2), c.ac);
        EXPECT_EQ(at(m, 0, 3), c.ad);
        EXPECT_EQ(at(m, 1, 2), c.bc);
        // Under each rule the diagonal is zero and both directions of a pair agree.
        for (std::size_t i = 0; i != xs.size(); ++i)
        {
            EXPECT_EQ(at(m, i, i), 0);
            for (std::size_t j = 0; j != xs.size(); ++j)
                EXPECT_EQ(m(i, j), m(j, i));
        }
    }
}

TEST(Distances, ScaledWholeDistancesSurviveTruncation)
{
    // |(0.008, 0.015)| = 0.017 and |(2.7, 12)| = 12.3: the root of the scaled
    // square gives exactly 17 and 123, where the scaled root of the square
    // truncates to 16 and 122.
    std::vector<double> const x = {0, 0.008, 2.7};
    std::vector<double> const y = {0, 0.015, 12};
    // The squares sum to 0.000289; times 1000 squared that is 289, whose root is 17. A root
    // slightly below 17 would lose a whole unit to truncation.
    auto const milli
        = distanceMatrix(x, y, {Metric::EUCLIDEAN, Rounding::TRUNCATE, 1000});
    EXPECT_EQ(at(milli, 0, 1), 17);
    // Here 7.29 + 144 = 151.29, times 100 is 15129, the square of 123.
    auto const tenths
        = distanceMatrix(x, y, {Metric::EUCLIDEAN, Rounding::TRUNCATE, 10});
    EXPECT_EQ(at(tenths, 0, 2), 123);
}

TEST(Distances, NoRoundingKeepsWholeValuesAndRefusesOthers)
{
    // The points lie on one line in steps of (3, 4), so the pairs are 5, 10 and 5 apart and pass
    // without rounding.
    std::vector<double> const x = {0, 3, 6};
    std::vector<double> const y = {0, 4, 8};
    auto const m = distanceMatrix(x, y, {Metric::EUCLIDEAN, Rounding::NONE, 1});
    EXPECT_EQ(at(m, 0, 2), 10);
    EXPECT_EQ(at(m, 1, 2), 5);

    // In row order |AB| = 5 is whole and passes, which makes |AC| = 2.236... the first pair to be
    // refused.
    auto const r = refusal(xs, ys, {Metric::EUCLIDEAN, Rounding::NONE, 1});
    EXPECT_EQ(r.from, 0U);
    EXPECT_EQ(r.to, 2U);
    EXPECT_EQ(r.message,
              "The distance from location 0 to location 2 is not a whole "
              "number after scaling; "
              "round it or change the scale.");
}

TEST(Distances, DurationsAreDistancesOverSpeedWithTheSameRule)
{
    // Scale 10 over speed 2 gives durations an effective scale of 5: |AB| becomes 25.
    auto const m = coordinateMatrices(
        xs, ys, {Metric::EUCLIDEAN, Rounding::TRUNCATE, 10}, 2);
    EXPECT_EQ(at(m.distances, 0, 2), 22);
    EXPECT_EQ(m.durations(0, 1).get(), 25);
    EXPECT_EQ(m.durations(0, 2).get(), 11);  // floor(22.36 / 2)
    EXPECT_EQ(m.durations(0, 3).get(), 1);   // floor(1.25)
    EXPECT_EQ(m.durations(2, 0).get(), 11);
}

// At speed 1 the duration scale equals the distance scale, so one buffer can serve both matrices.
// At other speeds the entries differ and need their own.
TEST(Distances, DurationsEqualToDistancesAreHeldOnce)
{
    struct Case
    {
        Metric metric;
        double speed;
        bool shared;
    };

    for (auto const &[metric, speed, shared] :
         {Case{Metric::EUCLIDEAN, 1, true},
          Case{Metric::GREAT_CIRCLE, 1, true},
          Case{Metric::EUCLIDEAN, 2, false},
          Case{Metric::EUCLIDEAN, 0.5, false}})
    {
        SCOPED_TRACE(speed);
        // Scale 3 shows that durations are not derived from rounded distances. At speed 0.5, |AC|
        // gives 6 * 2.236 = 13.4, hence 13, while doubling the rounded distance of 7 would give
        // 14.
        MatrixRule const rule{metric, Rounding::NEAREST, 3};
        auto const m = coordinateMatrices(xs, ys, rule, speed);
        EXPECT_EQ(m.durations.sharesElements(m.distances), shared);
        EXPECT_EQ(m.distances, distanceMatrix(xs, ys, rule));
        // The expected durations are built as distances at scale 3 / speed and then converted,
        // since the two matrix types hold different measures.
        EXPECT_EQ(m.durations,
                  Matrix<trova::Duration>(distanceMatrix(
                      xs, ys, {metric, Rounding::NEAREST, 3 / speed})));
    }
}

TEST(Distances, GreatCircleMatchesHandComputationsAndKnownCities)
{
    // Longitude, latitude: (0, 0), the North Pole, the antipode (180, 0).
    std::vector<double> const lon = {0, 0, 180};
    std::vector<double> const lat = {0, 90, 0};
    // For this metric x is the longitude and y the latitude, both in degrees, and the result at
    // scale 1 is in metres.
    auto const m = distanceMatrix(
        lon, lat, {Metric::GREAT_CIRCLE, Rounding::NEAREST, 1});
    EXPECT_EQ(at(m, 0, 1), 10007557);  // pi / 2 * 6371008.8 = 10007557.22
    EXPECT_EQ(at(m, 0, 2), 20015114);  // pi * 6371008.8 = 20015114.44
    // The pole is a quarter circle from each point on the equator, so this equals the first entry
    // whatever the longitudes are.
    EXPECT_EQ(at(m, 1, 2), 10007557);

    // Paris, London, New York, Los Angeles; published distances in km.
    std::vector<double> const cityLon = {2.3522, -0.1276, -74.0060, -118.2437};
    std::vector<double> const cityLat = {48.8566, 51.5072, 40.7128, 34.0522};
    auto const km = distanceMatrix(
        cityLon, cityLat, {Metric::GREAT_CIRCLE, Rounding::NEAREST, 0.001});
    // The tolerances, in km, leave room for the choice of city coordinates and for the rounding of
    // the reference distances.
    EXPECT_NEAR(static_cast<double>(at(km, 0, 1)), 344, 1);
    EXPECT_NEAR(static_cast<double>(at(km, 2, 3)), 3936, 2);
    EXPECT_NEAR(static_cast<double>(at(km, 0, 2)), 5837, 3);

    // Metres, truncated: 343530.34 by the haversine formula.
    auto const metres = distanceMatrix(
        cityLon, cityLat, {Metric::GREAT_CIRCLE, Rounding::TRUNCATE, 1});
    EXPECT_EQ(at(metres, 1, 0), 343530);
}

// An error about a single location carries its index as both from and to, while an error about a
// distance carries the two ends of the pair.
TEST(Distances, BadCoordinatesAreRefusedNamingTheLocation)
{
    auto const nan = std::numeric_limits<double>::quiet_NaN();
    auto const inf = std::numeric_limits<double>::infinity();
    MatrixRule const plane{Metric::EUCLIDEAN, Rounding::NEAREST, 1};
    MatrixRule const sphere{Metric::GREAT_CIRCLE, Rounding::NEAREST, 1};

    struct Case
    {
        std::vector<double> x, y;
        MatrixRule rule;
        std::size_t from, to;
        char const *message;
    };
    // The latitude limit is tested with the sphere rule, since a plane y has no such range. 1e300
    // is finite, but its square overflows a double to infinity, so it is the distance that gets
    // refused. In the last case the pair (0, 1) gives only 1e7, while (0, 2) gives 1e10 * 1e7 =
    // 1e17, above 2^53, which is about 9e15.
    Case const cases[] = {
        {{0, 1, nan},
         {0, 0, 0},
         plane,
         2,
         2,
         "Location 2 has a coordinate that is not finite."},
        {{0, 1, 2},
         {0, -inf, 0},
         plane,
         1,
         1,
         "Location 1 has a coordinate that is not finite."},
        {{0, 1},
         {0, 90.5},
         sphere,
         1,
         1,
         "Location 1 has a latitude outside [-90, 90]."},
        {{0, 1e300, 0},
         {0, 0, 1},
         plane,
         0,
         1,
         "The distance from location 0 to location 1 exceeds 2^53 after "
         "scaling."},
        {{0, 0, 1e10},
         {0, 1, 0},
         {Metric::EUCLIDEAN, Rounding::TRUNCATE, 1e7},
         0,
         2,
         "The distance from location 0 to location 2 exceeds 2^53 after "
         "scaling."},
    };
    for (auto const &c : cases)
    {
        auto const r = refusal(c.x, c.y, c.rule);
        EXPECT_EQ(r.from, c.from) << c.message;
        EXPECT_EQ(r.to, c.to) << c.message;
        EXPECT_EQ(r.message, c.message);
    }
}

TEST(Distances, BadParametersAreRefused)
{
    // Zero, negative, NaN and infinite scales are wrong for any coordinates, so they raise
    // std::invalid_argument although xs and ys are valid.
    for (double scale : {0.0,
                         -1.0,
                         std::numeric_limits<double>::quiet_NaN(),
                         std::numeric_limits<double>::infinity()})
        EXPECT_THROW((void)distanceMatrix(
                         xs, ys, {Metric::EUCLIDEAN, Rounding::NEAREST, scale}),
                     std::invalid_argument);
    EXPECT_THROW((void)coordinateMatrices(xs, ys, {}, 0),
                 std::invalid_argument);
    EXPECT_THROW((void)coordinateMatrices(
                     xs, ys, {}, std::numeric_limits<double>::infinity()),
                 std::invalid_argument);
    // Four x values against one y value: the two vectors must have the same length.
    EXPECT_THROW((void)distanceMatrix(xs, std::vector<double>{0}, {}),
                 std::invalid_argument);

    // No locations: an empty matrix.
    EXPECT_EQ(distanceMatrix({}, {}, {}).numRows(), 0U);
}

// Each profile's pair equals the one-profile pair of its scale and speed;
// equal matrices share one buffer, across profiles too.
TEST(Distances, ProfilesShareTheirDistancesAndEqualDurations)
{
    using trova::profileMatrices;
    // The scale of 99 must have no effect, because each profile's own scale replaces it; the
    // comparison below uses scales[k] alone.
    MatrixRule const rule{Metric::EUCLIDEAN, Rounding::TRUNCATE, 99};
    std::vector<double> const scales = {10, 10, 10, 20};
    // Divided into the scales, these speeds give duration scales of 10, 5, 20 and 10.
    std::vector<double> const speeds = {1, 2, 0.5, 2};
    auto const profiles = profileMatrices(xs, ys, rule, scales, speeds);
    // A fatal check, because the lines below index the profiles up to 3.
    ASSERT_EQ(profiles.size(), 4U);
    for (std::size_t k = 0; k != profiles.size(); ++k)
    {
        SCOPED_TRACE(k);
        auto const one = coordinateMatrices(
            xs,
            ys,
            {Metric::EUCLIDEAN, Rounding::TRUNCATE, scales[k]},
            speeds[k]);
        EXPECT_EQ(profiles[k].distances, one.distances);
        EXPECT_EQ(profiles[k].durations, one.durations);
    }

    // floor(10 |AC|) = 22 for the van, 11 at twice the speed, 44 at half.
    EXPECT_EQ(at(profiles[1].distances, 0, 2), 22);
    EXPECT_EQ(profiles[1].durations(0, 2).get(), 11);
    EXPECT_EQ(profiles[2].durations(0, 2).get(), 44);

    // Scale 10 at speed 1 and scale 20 at speed 2 make one matrix.
    EXPECT_TRUE(profiles[0].durations.sharesElements(profiles[0].distances));
    EXPECT_TRUE(profiles[1].distances.sharesElements(profiles[2].distances));
    // 20 / 2 = 10 is also the distance scale of the first profile, so the buffer is shared between
    // a duration and a distance matrix of different profiles.
    EXPECT_TRUE(profiles[3].durations.sharesElements(profiles[0].distances));
    EXPECT_FALSE(profiles[1].durations.sharesElements(profiles[1].distances));
}

TEST(Distances, ProfilesRefuseBadParametersAndNameTheLocation)
{
    using trova::profileMatrices;
    std::vector<double> const one = {1};
    std::vector<double> const two = {1, 2};
    // In turn: lists of different lengths, no profiles at all, a zero speed and a negative scale.
    EXPECT_THROW((void)profileMatrices(xs, ys, {}, one, two),
                 std::invalid_argument);
    EXPECT_THROW((void)profileMatrices(xs, ys, {}, {}, {}),
                 std::invalid_argument);
    EXPECT_THROW(
        (void)profileMatrices(xs, ys, {}, two, std::vector<double>{1, 0}),
        std::invalid_argument);
    EXPECT_THROW(
        (void)profileMatrices(xs, ys, {}, std::vector<double>{1, -1}, two),
        std::invalid_argument);

    // A whole distance may give a duration that is not: |AB| / 2 = 2.5.
    try
    {
        (void)profileMatrices(std::vector<double>{0, 3},
                              std::vector<double>{0, 4},
                              {Metric::EUCLIDEAN, Rounding::NONE, 1},
                              std::vector<double>{1, 1},
                              two);
        ADD_FAILURE() << "no CoordinateError";
    }
    catch (CoordinateError const &error)
    {
        // The first profile, at speed 1, is whole throughout. The refusal comes from the second
        // profile's duration and still names the pair of locations.
        EXPECT_EQ(error.from(), 0U);
        EXPECT_EQ(error.to(), 1U);
    }
}

TEST(Distances, LargePlaneMatricesEqualTheRuleEntryByEntry)
{
    // More points than a tile of the pairwise builder, with fractions, at
    // the scales and roundings of the readers: every entry is the rule's
    // value for its pair, and both directions agree.
    std::size_t const n = 150;
    std::vector<double> x(n);
    std::vector<double> y(n);
    for (std::size_t i = 0; i != n; ++i)
    {
        // Eighths and sixteenths are exact in binary, so the differences and the scaled sum of
        // squares below carry no rounding error. The multipliers scatter the points without
        // repeating a value.
        x[i] = static_cast<double>((i * 7919) % 1009) / 8;
        y[i] = static_cast<double>((i * 104729) % 997) / 16;
    }
    for (auto const &[rounding, scale] : {std::pair{Rounding::NEAREST, 1.0},
                                          std::pair{Rounding::TRUNCATE, 10.0},
                                          std::pair{Rounding::NEAREST, 1000.0}})
    {
        SCOPED_TRACE(scale);
        auto const m
            = distanceMatrix(x, y, {Metric::EUCLIDEAN, rounding, scale});
        EXPECT_TRUE(m.knownSymmetric());
        for (std::size_t i = 0; i != n; ++i)
            for (std::size_t j = 0; j != n; ++j)
            {
                double const dx = x[i] - x[j];
                double const dy = y[i] - y[j];
                // The scale goes inside the root, as squares, because scaling after the root can
                // land just below a whole number and truncate differently.
                double const d
                    = std::sqrt((dx * dx + dy * dy) * (scale * scale));
                // Adding 0.5 before the floor rounds halves up, for example 2.5 to 3.
                auto const expected = static_cast<std::int64_t>(
                    rounding == Rounding::NEAREST ? std::floor(d + 0.5)
                                                  : std::floor(d));
                ASSERT_EQ(at(m, i, j), expected) << i << ", " << j;
            }
    }

    // A point far out in a late row: the first pair refused is the first
    // in row order.
    x.back() = 1e300;
    // Every row now has a refused pair with the last location, so a builder that works in tiles
    // must still report row 0.
    auto const r = refusal(x, y, {Metric::EUCLIDEAN, Rounding::NEAREST, 1});
    EXPECT_EQ(r.from, 0U);
    EXPECT_EQ(r.to, n - 1);
}

TEST(Distances, MatricesBuiltInChunksEqualSmallOnes)
{
    // Large enough to be built by several threads where there are cores:
    // every sampled entry equals the same pair's entry in a matrix of the
    // two points alone, for the row builder and the pairwise one.
    std::size_t const n = 3000;
    std::vector<double> x(n);
    std::vector<double> y(n);
    for (std::size_t i = 0; i != n; ++i)
    {
        // The offsets keep x within -60 to 65.125 and y within -30 to 32.4375, so the same points
        // are also valid in degrees for the great circle rule.
        x[i] = static_cast<double>((i * 7919) % 2003) / 16 - 60;
        y[i] = static_cast<double>((i * 104729) % 1999) / 32 - 30;
    }
    for (auto const &rule :
         {MatrixRule{Metric::EUCLIDEAN, Rounding::NEAREST, 10},
          MatrixRule{Metric::GREAT_CIRCLE, Rounding::TRUNCATE, 1}})
    {
        auto const m = distanceMatrix(x, y, rule);
        for (std::size_t k = 0; k != 3000; ++k)
        {
            // The multiplier shares no factor with 3000, so with a 64-bit std::size_t the loop
            // samples each row exactly once.
            auto const i = (k * 2654435761U) % n;
            auto const j = (k * 40503U + 17) % n;
            auto const pair = distanceMatrix(
                std::vector{x[i], x[j]}, std::vector{y[i], y[j]}, rule);
            // Both directions are compared, so entries on either side of the diagonal are covered.
            ASSERT_EQ(at(m, i, j), at(pair, 0, 1)) << i << ", " << j;
            ASSERT_EQ(at(m, j, i), at(pair, 1, 0)) << i << ", " << j;
        }
    }

    // Pairs refused in both halves: the first in one pass is the one named.
    x[1700] = 1e300;
    x[2900] = -1e300;
    auto const r = refusal(x, y, {Metric::EUCLIDEAN, Rounding::NEAREST, 1});
    // Row 0 meets location 1700 before 2900. Later rows are refused too, perhaps earlier in time
    // on another thread, but must not win.
    EXPECT_EQ(r.from, 0U);
    EXPECT_EQ(r.to, 1700U);

    // Finite values again, and within the latitude range, because x serves as the latitudes below.
    x[1700] = 1.5;
    x[2900] = 2.25;
    // All points share one meridian. The first two lie 119.375 degrees apart, which is not a whole
    // number of metres, so the very first pair is refused.
    auto const none = refusal(std::vector<double>(n, 0),
                              x,
                              {Metric::GREAT_CIRCLE, Rounding::NONE, 1});
    EXPECT_EQ(none.from, 0U);
    EXPECT_EQ(none.to, 1U);
}

// The stop callback is asked on the way (a row or a band of rows at a time)
// and ends the build with StopRequested; a callback that never stops changes
// nothing. The largest is built by several threads.
TEST(Distances, AStopCallbackEndsTheBuild)
{
    auto const points = [](std::size_t n)
    {
        std::pair<std::vector<double>, std::vector<double>> out;
        for (std::size_t idx = 0; idx != n; ++idx)
        {
            // Whole x values let the unrounded case below work, and the y values stay within -50
            // to 49.9, which are valid latitudes.
            out.first.push_back(static_cast<double>((idx * 7919) % 1000));
            out.second.push_back(static_cast<double>((idx * 104729) % 1000) / 10
                                 - 50);
        }
        return out;
    };

    struct Case
    {
        std::size_t n;
        Metric metric;
        Rounding rounding;
    };
    for (auto const &c : {Case{3000, Metric::EUCLIDEAN, Rounding::NEAREST},
                          Case{300, Metric::EUCLIDEAN, Rounding::NONE},
                          Case{300, Metric::GREAT_CIRCLE, Rounding::TRUNCATE}})
    {
        auto [x, y] = points(c.n);
        if (c.rounding == Rounding::NONE)  // whole distances: on a line
            std::fill(y.begin(), y.end(), 0.0);
        MatrixRule const rule{c.metric, c.rounding, 1};
        // A plain counter without a lock, so the count relies on the callback not being run by
        // several threads at once.
        std::size_t asks = 0;
        auto const full = distanceMatrix(x,
                                         y,
                                         rule,
                                         [&]
                                         {
                                             ++asks;
                                             return false;
                                         });
        EXPECT_EQ(full, distanceMatrix(x, y, rule));
        // Every row of the calling thread's share, or every band of 64.
        bool const byRows
            = c.metric == Metric::EUCLIDEAN && c.rounding != Rounding::NONE;
        // A lower bound, since the calling thread's share of rows depends on the number of
        // threads: 750 for 3000 rows. For 300 rows, integer division gives 4 bands, enough to
        // reach the third ask below.
        EXPECT_GE(asks, byRows ? c.n / 4 : c.n / 64);

        // The counter is reset because the next callback stops on its third ask, counted from
        // here.
        asks = 0;
        EXPECT_THROW((void)distanceMatrix(x,
                                          y,
                                          rule,
                                          [&]
                                          {
                                              return ++asks == 3;
                                          }),
                     trova::StopRequested);
        // The callback would answer false again on a fourth ask, so the exact count shows that the
        // build stops asking once told to stop.
        EXPECT_EQ(asks, 3u);
    }

    auto const [x, y] = points(300);
    std::vector<double> const scales{1, 2};
    std::vector<double> const speeds{1, 1};
    // These callbacks stop at the first ask, which shows that the profile and duration builders
    // pass the callback on.
    EXPECT_THROW((void)trova::profileMatrices(x,
                                              y,
                                              {},
                                              scales,
                                              speeds,
                                              []
                                              {
                                                  return true;
                                              }),
                 trova::StopRequested);
    EXPECT_THROW((void)coordinateMatrices(x,
                                          y,
                                          {},
                                          2,
                                          []
                                          {
                                              return true;
                                          }),
                 trova::StopRequested);
}
