// Neighbour lists of large plane instances come from a grid over the
// coordinates: they are the lists of the full rows, ties included.

#include "distances.h"
#include "random_number_generator.h"
#include "search/neighbourhood.h"
#include "tiny_instance.h"

#include <gtest/gtest.h>
#include <vector>

using trova::MatrixRule;
using trova::Metric;
using trova::RandomNumberGenerator;
using trova::Rounding;

namespace
{
// Clients on a coarse lattice (many equal distances), in clusters or
// uniform, and a vehicle type per profile, costs per the case.
trova::ProblemData instance(std::uint32_t seed, std::size_t n, bool clustered,
                            std::vector<double> const &speeds, bool computed,
                            std::int64_t unitDuration)
{
    // The generator is seeded here and `computed` takes no part in any draw, so two calls that
    // differ only in that flag get identical coordinates.
    RandomNumberGenerator rng(seed);
    // Location 0 sits at (500, 500) ahead of the clients, which is why client i lives at location
    // 1 + i.
    std::vector<double> x{500}, y{500};
    for (std::size_t i = 0; i != n; ++i)
    {
        // A clustered client first draws a corner on multiples of 200, then an offset below 100:
        // corner 400 and offset 37 give 437, and the strips between clusters stay empty. A uniform
        // client skips the corner draws.
        double const cx = clustered ? 200 * std::floor(5 * rng.rand()) : 0;
        double const cy = clustered ? 200 * std::floor(5 * rng.rand()) : 0;
        x.push_back(cx + std::floor((clustered ? 100 : 1000) * rng.rand()));
        y.push_back(cy + std::floor((clustered ? 100 : 1000) * rng.rand()));
    }
    // Rounding adds ties beyond those of the lattice: offsets (7, 0) and (7, 1) are 7 and about
    // 7.07 apart, and both become 7.
    MatrixRule const rule{Metric::EUCLIDEAN, Rounding::NEAREST, 1};
    std::vector<double> const scales(speeds.size(), 1.0);
    auto const profiles = computed ? trova::computedMatrices(x, y, rule, scales, speeds)
                                   : trova::profileMatrices(x, y, rule, scales, speeds);

    tiny::Instance inst;
    for (std::size_t i = 0; i != n; ++i)
        inst.clients.push_back(tiny::Visit{.location = 1 + i});
    // Type k pays 1 + k per unit of distance, so with two profiles the types price the same edge
    // differently.
    for (std::size_t k = 0; k != speeds.size(); ++k)
        inst.vehicleTypes.push_back(tiny::Vehicle{.unitDistanceCost = 1 + static_cast<std::int64_t>(k),
                                                  .unitDurationCost = unitDuration,
                                                  .profile = k});
    // Filled in profile order, because a vehicle type's `profile` is an index into both vectors.
    std::vector<trova::Matrix<trova::Distance>> distances;
    std::vector<trova::Matrix<trova::Duration>> durations;
    for (auto const &p : profiles)
    {
        distances.push_back(p.distances);
        durations.push_back(p.durations);
    }
    std::vector<trova::Location> locations;
    for (std::size_t i = 0; i != x.size(); ++i)
        locations.emplace_back(trova::Coordinate(x[i]), trova::Coordinate(y[i]));
    return trova::ProblemData(locations, inst.clients, inst.depots, inst.vehicleTypes,
                              distances, durations, {}, {});
}
}  // namespace

TEST(GridNeighbours, AreTheListsOfTheFullRows)
{
    struct Case
    {
        std::size_t n;
        bool clustered;
        std::vector<double> speeds;
        std::int64_t unitDuration;
        std::size_t k;
    };
    // Durations cost nothing in the first two cases; the third prices them over two profiles. With
    // k = 1 a single tie can decide a whole list.
    std::vector<Case> const cases{{2500, false, {1}, 0, 20},
                                  {2200, true, {1}, 0, 40},
                                  {2100, true, {1, 0.25}, 3, 10},
                                  {3000, false, {2}, 1, 1}};
    for (std::size_t c = 0; c != cases.size(); ++c)
    {
        auto const &test = cases[c];
        trova::search::NeighbourhoodParams const params(0.2, test.k, true);
        auto const dense = trova::search::computeNeighbours(
            instance(c + 1, test.n, test.clustered, test.speeds, false, test.unitDuration), params);
        auto const grid = trova::search::computeNeighbours(
            instance(c + 1, test.n, test.clustered, test.speeds, true, test.unitDuration), params);
        // Equal sizes, together with the lookup of every dense key below, rule out extra clients
        // in the grid result.
        ASSERT_EQ(dense.size(), grid.size());
        for (auto const &[key, list] : dense)
            ASSERT_EQ(grid.at(key), list) << "case " << c << ", client " << key.index;
    }
}
