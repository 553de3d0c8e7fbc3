// Travel between given locations of an instance, read from its matrices
// entry by entry: what R asks of a large instance is never the whole of it.

#include "handles.h"
#include "matrix.h"
#include "problem_data.h"

#include <cpp11/doubles.hpp>
#include <cpp11/integers.hpp>
#include <cpp11/list.hpp>
#include <cpp11/named_arg.hpp>

#include <cstddef>
#include <stdexcept>

using trova::ProblemData;

namespace
{
// Column-major, as R stores matrices.
template <typename T>
cpp11::writable::doubles entries(trova::Matrix<T> const &matrix,
                                 cpp11::integers const &from,
                                 cpp11::integers const &to)
{
    auto const rows = from.size();
    cpp11::writable::doubles out(rows * to.size());
    for (R_xlen_t j = 0; j != to.size(); ++j)
        for (R_xlen_t i = 0; i != rows; ++i)
            out[j * rows + i] = static_cast<double>(
                matrix(static_cast<std::size_t>(from[i]),
                       static_cast<std::size_t>(to[j]))
                    .get());
    out.attr("dim") = cpp11::writable::integers(
        {static_cast<int>(rows), static_cast<int>(to.size())});
    return out;
}

void checkLocations(cpp11::integers const &locations, std::size_t count)
{
    for (auto const location : locations)
        if (location == NA_INTEGER || location < 0
            || static_cast<std::size_t>(location) >= count)
            throw std::out_of_range("Location index out of range.");
}
}  // namespace

// Distances and durations from each of `from` to each of `to` (0-based
// location indices) on a profile (0-based).
[[cpp11::register]] cpp11::list nalto_travel_matrix(SEXP data,
                                                    cpp11::integers from,
                                                    cpp11::integers to,
                                                    int profile)
{
    auto const &problem = nalto::fromHandle<ProblemData>(data);
    if (profile < 0 || static_cast<std::size_t>(profile) >= problem.numProfiles())
        throw std::out_of_range("Profile index out of range.");
    checkLocations(from, problem.numLocations());
    checkLocations(to, problem.numLocations());

    auto const which = static_cast<std::size_t>(profile);
    using namespace cpp11::literals;
    return cpp11::writable::list(
        {"distance"_nm = entries(problem.distanceMatrix(which), from, to),
         "duration"_nm = entries(problem.durationMatrix(which), from, to)});
}
