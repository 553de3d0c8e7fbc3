#ifndef NALTO_BENCH_EUCLIDEAN_H
#define NALTO_BENCH_EUCLIDEAN_H

// Rounded Euclidean distance and duration matrices over a list of locations,
// as the benchmarks' random instances use.

#include "location.h"
#include "matrix.h"
#include "measure.h"

#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

inline std::pair<trova::Matrix<trova::Distance>, trova::Matrix<trova::Duration>>
euclideanMatrices(std::vector<trova::Location> const &locations)
{
    // Matrices are immutable once built: fill the raw values first.
    auto const n = locations.size();
    std::vector<std::int64_t> values(n * n);
    for (std::size_t from = 0; from != n; ++from)
        for (std::size_t to = 0; to != n; ++to)
        {
            double const dx = locations[from].x.get() - locations[to].x.get();
            double const dy = locations[from].y.get() - locations[to].y.get();
            values[from * n + to] = std::llround(std::hypot(dx, dy));
        }

    trova::Matrix<trova::Distance> distances(n, n, values);
    trova::Matrix<trova::Duration> durations(n, n, std::move(values));
    return {std::move(distances), std::move(durations)};
}

#endif  // NALTO_BENCH_EUCLIDEAN_H
