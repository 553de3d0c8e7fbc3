// Matrices computed from coordinates when asked hold the values of the
// dense ones, for every metric, scale, speed, rounding and profile, and a
// solve reads them to the same solution.

#include "distances.h"
#include "plans.h"
#include "random_number_generator.h"
#include "rich_instance.h"
#include "solver/solver.h"

#include <gtest/gtest.h>
#include <vector>

using trova::computedMatrices;
using trova::MatrixRule;
using trova::Metric;
using trova::profileMatrices;
using trova::RandomNumberGenerator;
using trova::Rounding;

namespace
{
// Parallel arrays: point i is (x[i], y[i]). For the great circle x spans 360 degrees around 0 and
// y spans 180, so x is the longitude and y the latitude.
struct Points
{
    std::vector<double> x, y;
};

// Random points, with repeats (zero distances) and exact halves, where
// rounding is most easily off by one.
Points points(std::uint32_t seed, std::size_t n, Metric metric)
{
    RandomNumberGenerator rng(seed);
    Points out;
    for (std::size_t i = 0; i != n; ++i)
    {
        // About one point in ten follows its predecessor. Half of these repeat it exactly, for a
        // distance of 0; the others lie 0.5 further along y, a tie for rounding to nearest at
        // scale 1. The first point has no predecessor, hence the check on i.
        if (i > 0 && rng.rand() < 0.1)
        {
            out.x.push_back(out.x[i - 1]);
            out.y.push_back(out.y[i - 1] + (rng.rand() < 0.5 ? 0.5 : 0));
            continue;
        }
        if (metric == Metric::GREAT_CIRCLE)
        {
            out.x.push_back(360 * rng.rand() - 180);
            out.y.push_back(180 * rng.rand() - 90);
        }
        else
        {
            // x falls on quarters from -250 up to 250: a draw of 0.5 gives floor(1000) / 4 - 250 =
            // 0. y keeps its full fraction.
            out.x.push_back(std::floor(2000 * rng.rand()) / 4 - 250);
            out.y.push_back(1000 * rng.rand());
        }
    }
    return out;
}
}  // namespace

TEST(ComputedMatrix, HoldsTheDenseValuesForEveryRule)
{
    struct Case
    {
        Metric metric;
        Rounding rounding;
        // One entry per profile, paired by index: scales {1, 10} with speeds {14, 4.5} ask for two
        // profiles.
        std::vector<double> scales, speeds;
    };
    std::vector<Case> const cases{
        {Metric::EUCLIDEAN, Rounding::NEAREST, {1}, {1}},
        {Metric::EUCLIDEAN, Rounding::TRUNCATE, {10}, {1}},
        {Metric::EUCLIDEAN, Rounding::NEAREST, {0.01}, {0.3}},
        {Metric::EUCLIDEAN, Rounding::NEAREST, {1, 1, 100}, {1, 0.5, 7}},
        {Metric::GREAT_CIRCLE, Rounding::NEAREST, {1}, {1}},
        {Metric::GREAT_CIRCLE, Rounding::TRUNCATE, {0.001}, {0.02}},
        {Metric::GREAT_CIRCLE, Rounding::NEAREST, {1, 10}, {14, 4.5}},
    };
    for (std::size_t c = 0; c != cases.size(); ++c)
    {
        auto const &test = cases[c];
        // Seeding with the case's index gives each case its own points, the same on every run.
        auto const p = points(static_cast<std::uint32_t>(c + 1), 90, test.metric);
        MatrixRule const rule{test.metric, test.rounding, 1};
        auto const dense = profileMatrices(p.x, p.y, rule, test.scales, test.speeds);
        auto const computed = computedMatrices(p.x, p.y, rule, test.scales, test.speeds);
        // Must stop the test on a mismatch, since the loop below indexes both vectors by k.
        ASSERT_EQ(dense.size(), computed.size());
        for (std::size_t k = 0; k != dense.size(); ++k)
        {
            // Without this check, a fallback to dense storage would pass the comparisons below
            // trivially.
            EXPECT_TRUE(computed[k].distances.computed());
            EXPECT_TRUE(dense[k].distances == computed[k].distances) << c << " " << k;
            EXPECT_TRUE(dense[k].durations == computed[k].durations) << c << " " << k;
        }
    }
}

TEST(ComputedMatrix, RefusesWhatItCannotComputeExactly)
{
    auto const p = points(3, 10, Metric::EUCLIDEAN);
    std::vector<double> const one{1};
    EXPECT_THROW(computedMatrices(p.x, p.y, {Metric::EUCLIDEAN, Rounding::NONE, 1}, one, one),
                 std::invalid_argument);
    // At this scale a distance of 100 becomes 1e16, beyond 2^53 (about 9e15), from where a double
    // no longer holds every integer.
    std::vector<double> const huge{1e14};
    EXPECT_THROW(computedMatrices(p.x, p.y, {Metric::EUCLIDEAN, Rounding::NEAREST, 1}, huge, one),
                 std::invalid_argument);
    auto bad = p;
    // A single NaN among ten points must be enough for a refusal, and with the coordinate error
    // type.
    bad.x[4] = std::numeric_limits<double>::quiet_NaN();
    EXPECT_THROW(computedMatrices(bad.x, bad.y, {Metric::EUCLIDEAN, Rounding::NEAREST, 1}, one, one),
                 trova::CoordinateError);
}

TEST(ComputedMatrix, IsTheDefaultWherePlaneMatricesOutgrowTheCaches)
{
    struct Case
    {
        Metric metric;
        Rounding rounding;
        std::size_t locations;
        bool computed;
    };
    // The cases sit on both sides of each limit: plane matrices switch between 2,000 and 2,001
    // locations, great circle ones between 11,500 and 11,501. Unrounded ones stay dense at any
    // size tried, in line with the refusal of Rounding::NONE above.
    Case const cases[] = {
        {Metric::EUCLIDEAN, Rounding::NEAREST, 2'000, false},
        {Metric::EUCLIDEAN, Rounding::NEAREST, 2'001, true},
        {Metric::EUCLIDEAN, Rounding::TRUNCATE, 4'000, true},
        {Metric::EUCLIDEAN, Rounding::NONE, 50'000, false},
        {Metric::GREAT_CIRCLE, Rounding::NEAREST, 2'001, false},
        {Metric::GREAT_CIRCLE, Rounding::NEAREST, 11'500, false},
        {Metric::GREAT_CIRCLE, Rounding::NEAREST, 11'501, true},
    };
    for (auto const &c : cases)
        EXPECT_EQ(trova::computedByDefault({c.metric, c.rounding, 1}, c.locations), c.computed)
            << c.locations;
}

TEST(ComputedMatrix, ASolveReadsItToTheSameSolution)
{
    for (std::uint32_t seed : {4u, 12u})
    {
        auto const data = rich::richInstance(seed);
        // Coordinates of its own, about the size of the instance's windows.
        auto const p = points(seed, data.numLocations(), Metric::EUCLIDEAN);
        std::vector<double> x, y;
        for (std::size_t i = 0; i != p.x.size(); ++i)
        {
            x.push_back(p.x[i] / 10);
            y.push_back(p.y[i] / 10);
        }
        std::vector<double> const scales{1}, speeds{0.5};
        MatrixRule const rule{Metric::EUCLIDEAN, Rounding::NEAREST, 1};
        auto solveWith = [&](auto const &profiles)
        {
            std::vector<trova::Matrix<trova::Distance>> distances{profiles[0].distances};
            std::vector<trova::Matrix<trova::Duration>> durations{profiles[0].durations};
            // Only the matrices change; both solves share the clients, vehicles and windows of the
            // rich instance.
            auto const instance = data.replace(std::nullopt, std::nullopt, std::nullopt,
                                               std::nullopt, distances, durations);
            trova::search::SolverParams params;
            // A limit on iterations, not on time, so that both solves do the same amount of search
            // however fast their matrices are read.
            params.stop.maxIterations = 200;
            trova::search::Solver solver(instance, params);
            // Created afresh per call: a generator shared by the two solves would hand the second
            // one different draws, and the solutions could differ for that reason alone.
            RandomNumberGenerator rng(seed);
            return solver.solve(rng, std::nullopt);
        };
        auto const dense = solveWith(profileMatrices(x, y, rule, scales, speeds));
        auto const computed = solveWith(computedMatrices(x, y, rule, scales, speeds));
        // Compared as text, so a failure prints both plans.
        EXPECT_EQ(plans::textOf(plans::plansOf(dense.best)),
                  plans::textOf(plans::plansOf(computed.best)));
        EXPECT_EQ(dense.cost, computed.cost);
    }
}
