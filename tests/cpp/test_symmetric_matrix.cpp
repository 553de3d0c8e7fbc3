// Matrices known to be symmetric let the neighbour lists read one
// direction only; the lists must be exactly those of an unknown matrix.
#include "distances.h"
#include "matrix.h"
#include "problem_data.h"
#include "random_number_generator.h"
#include "search/neighbourhood.h"
#include "tiny_instance.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

using trova::Distance;
using trova::Duration;
using trova::Matrix;

// The flag records how a matrix was made, so it has to survive a copy, a move and a conversion to
// another value type, and the builders that work from coordinates have to set it themselves.
TEST(SymmetricMatrix, FlagFollowsCopiesAndSharedBuffers)
{
    std::vector<std::int64_t> const values{0, 3, 3, 0};
    Matrix<Distance> const plain(2, 2, values);
    // The tagged constructor takes one dimension, since a symmetric matrix is square. Both
    // matrices get the same four values, so they differ only in the constructor used.
    Matrix<Distance> const known(Matrix<Distance>::Symmetric{}, 2, values);
    EXPECT_FALSE(plain.knownSymmetric());
    EXPECT_TRUE(known.knownSymmetric());
    EXPECT_EQ(plain, known);  // a property of the builder, not of the value

    auto copy = known;
    EXPECT_TRUE(copy.knownSymmetric());
    EXPECT_TRUE(Matrix<Duration>(known).knownSymmetric());
    auto moved = std::move(copy);
    EXPECT_TRUE(moved.knownSymmetric());

    std::vector<double> const x{0, 1, 4}, y{0, 2, 1};
    trova::MatrixRule const rule{trova::Metric::EUCLIDEAN,
                                 trova::Rounding::NEAREST,
                                 1.0};
    // The distance between two points is the same both ways, so the result is expected to be
    // flagged without the caller asking for it.
    EXPECT_TRUE(trova::distanceMatrix(x, y, rule).knownSymmetric());
    auto const both = trova::coordinateMatrices(x, y, rule, 2.0);
    EXPECT_TRUE(both.distances.knownSymmetric());
    EXPECT_TRUE(both.durations.knownSymmetric());
}

TEST(SymmetricMatrix, NeighbourListsMatchAnUnknownMatrix)
{
    for (std::uint32_t seed = 1; seed <= 5; ++seed)
    {
        trova::RandomNumberGenerator rng(seed);
        std::vector<std::int64_t> xs, ys;
        for (int loc = 0; loc != 60; ++loc)
        {
            xs.push_back(tiny::draw(rng, 0, 100));
            ys.push_back(tiny::draw(rng, 0, 100));
        }
        // Both builds below read this one set of values, so a difference in the neighbour lists
        // can come only from the flag.
        auto const values = tiny::manhattan(xs, ys);

        auto const build = [&](bool known)
        {
            tiny::Instance inst;
            inst.clients.clear();
            // Clients take locations 1 to 49 and shipments the pairs 50-51, 52-53, up to 58-59, so
            // the lists are compared on a mix of both. Location 0 goes to neither.
            for (std::size_t loc = 1; loc != 50; ++loc)
                inst.clients.push_back(tiny::Visit{.location = loc});
            for (std::size_t loc = 50; loc + 1 < 60; loc += 2)
                inst.shipments.push_back(tiny::Parcel{.from = loc, .to = loc + 1});
            inst.distances = values;
            auto const data = inst.build();
            auto const matrix
                = known ? Matrix<Distance>(Matrix<Distance>::Symmetric{}, 60, values)
                        : Matrix<Distance>(60, 60, values);
            // The matrices are passed in explicitly so that the chosen constructor decides the
            // flag. The durations are converted from the distances and carry the same flag, as the
            // test above checks.
            return data.replace(std::nullopt,
                                std::nullopt,
                                std::nullopt,
                                std::vector<trova::VehicleType>{tiny::Vehicle{
                                    .numAvailable = 3, .unitDistanceCost = 1}},
                                std::vector<Matrix<Distance>>{matrix},
                                std::vector<Matrix<Duration>>{
                                    Matrix<Duration>(matrix)});
        };

        trova::search::NeighbourhoodParams const params(0.2, 8, true);
        EXPECT_EQ(trova::search::computeNeighbours(build(true), params),
                  trova::search::computeNeighbours(build(false), params))
            << seed;
    }
}
