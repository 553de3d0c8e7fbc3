/*
 * Builds a reproducible problem from the number of clients alone. A single seeded generator
 * supplies first the coordinates and then the demands, the matrices are derived from the
 * coordinates, and all parts are then moved into the ProblemData. Adding or reordering draws
 * changes the instance, and with it any figures measured on it.
 */
#ifndef NALTO_BENCH_RANDOM_INSTANCE_H
#define NALTO_BENCH_RANDOM_INSTANCE_H

// The benchmarks' random capacitated instance: one depot and clients at
// seeded random points (rounded Euclidean distances), with demands in
// [1, 10] and one vehicle type of capacity 50 for every eighth client.

#include "euclidean.h"
#include "problem_data.h"
#include "random_number_generator.h"

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

inline trova::ProblemData makeInstance(std::size_t numClients)
{
    using namespace trova;

    RandomNumberGenerator rng(7);
    auto const draw = [&rng](std::size_t below)
    {
        return static_cast<std::int64_t>(rng.randBelow(below));
    };

    // Index 0 is the depot's location, so the clients start at 1.
    std::size_t const n = numClients + 1;
    std::vector<Location> locations;
    for (std::size_t idx = 0; idx != n; ++idx)
        locations.emplace_back(Coordinate(draw(1000)), Coordinate(draw(1000)));

    // Needs the locations intact, so it runs before they are moved into the result.
    auto [distances, durations] = euclideanMatrices(locations);

    std::vector<Client> clients;
    for (std::size_t idx = 1; idx != n; ++idx)
        clients.emplace_back(idx, std::vector<Load>{Load(1 + draw(10))});

    std::vector<Depot> depots{Depot(0)};
    // Integer division: 1000 clients give 125 vehicles with 6250 units of capacity in total,
    // against an expected demand of 5500.
    std::vector<VehicleType> vehicleTypes{VehicleType(numClients / 8,
                                                      {Load(50)},
                                                      0,
                                                      0,
                                                      Cost(0),
                                                      Duration(0),
                                                      Duration(UNBOUNDED),
                                                      Duration(UNBOUNDED),
                                                      Distance(UNBOUNDED),
                                                      Cost(1))};

    // Filled by push_back because a braced list would copy each matrix, which holds n * n values.
    std::vector<Matrix<Distance>> distanceMatrices;
    distanceMatrices.push_back(std::move(distances));
    std::vector<Matrix<Duration>> durationMatrices;
    durationMatrices.push_back(std::move(durations));
    return {std::move(locations),
            std::move(clients),
            std::move(depots),
            std::move(vehicleTypes),
            std::move(distanceMatrices),
            std::move(durationMatrices),
            {},
            {}};
}

#endif  // NALTO_BENCH_RANDOM_INSTANCE_H
