/*
 * Plain-integer structs for visits, depots, vehicles and parcels convert implicitly to the
 * library's typed records, so tests never wrap numbers by hand. Instance collects the converted
 * records and the flat distance lists, and its build() turns them into a ProblemData with square
 * matrices and one location per row. The remaining helpers check thrown exceptions and draw random
 * numbers, points and amounts. The random helpers advance the generator the caller passes in, so
 * the order of calls decides which values a seed yields.
 */
#ifndef TROVA_TESTS_TINY_INSTANCE_H
#define TROVA_TESTS_TINY_INSTANCE_H

// A tiny instance builder for the route, solution and cost evaluator tests.
// Records are described with designated initialisers, so that a test names
// only the fields it cares about.

#include "measure.h"
#include "problem_data.h"
#include "random_number_generator.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <functional>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <typeinfo>
#include <utility>
#include <vector>

namespace trova
{
// Readable failure messages for measures.
template <MeasureType Type, typename T>
void PrintTo(Measure<Type, T> const &value, std::ostream *out)
{
    *out << value.get();
}
}  // namespace trova

namespace tiny
{
using std::int64_t;
using trova::Load;

constexpr int64_t INF = trova::UNBOUNDED;

// Client visits per route, for the solution's visits constructor.
using Visits = std::vector<std::vector<std::size_t>>;

// An empty list gives an empty result, so a record that names no loads has zero load dimensions
// rather than one dimension of zero.
inline std::vector<Load> loads(std::vector<int64_t> const &values)
{
    std::vector<Load> out;
    for (auto const value : values)
        out.emplace_back(value);
    return out;
}

// This must stay an aggregate, without constructors, for designated initialisers to work. They
// also have to follow declaration order, so moving a field can break tests that name several.
struct Visit  // a client
{
    std::size_t location = 1;
    int64_t twEarly = 0;
    int64_t twLate = INF;
    int64_t service = 0;
    int64_t release = 0;
    std::vector<int64_t> delivery = {};
    std::vector<int64_t> pickup = {};
    int64_t prize = 0;
    bool required = true;
    std::optional<std::size_t> group = std::nullopt;
    // Passed on beside twEarly and twLate, which keep their own values; neither is derived from
    // the other here.
    std::vector<std::pair<int64_t, int64_t>> windows = {};  // when several

    operator trova::Client() const
    {
        std::vector<trova::TimeWindow> all;
        for (auto const &[early, late] : windows)
            all.push_back({trova::Duration(early), trova::Duration(late)});

        // Arguments are matched by position and service comes before the window, unlike the field
        // order above. The four durations share one type, so swapping two of them would still
        // compile.
        return {location,
                loads(delivery),
                loads(pickup),
                trova::Duration(service),
                trova::Duration(twEarly),
                trova::Duration(twLate),
                trova::Duration(release),
                trova::Cost(prize),
                required,
                group,
                "",
                all};
    }
};

struct Base  // a depot
{
    std::size_t location = 0;
    int64_t twEarly = 0;
    int64_t twLate = INF;
    int64_t service = 0;

    // Here service follows the window, the reverse of the order used for a client.
    operator trova::Depot() const
    {
        return {location,
                trova::Duration(twEarly),
                trova::Duration(twLate),
                trova::Duration(service)};
    }
};

struct Vehicle
{
    std::size_t numAvailable = 1;
    std::vector<int64_t> capacity = {};
    std::size_t startDepot = 0;
    std::size_t endDepot = 0;
    int64_t fixedCost = 0;
    int64_t twEarly = 0;
    int64_t twLate = INF;
    int64_t shiftDuration = INF;
    int64_t maxDistance = INF;
    int64_t unitDistanceCost = 0;
    int64_t unitDurationCost = 0;
    std::size_t profile = 0;
    // Empty means no value was given, which differs from 0: the conversion below passes the
    // emptiness on instead of substituting a number.
    std::optional<int64_t> startLate = std::nullopt;
    std::vector<int64_t> initialLoad = {};
    std::vector<std::size_t> reloadDepots = {};
    std::size_t maxReloads = trova::UNLIMITED_RELOADS;
    int64_t maxOvertime = 0;
    int64_t unitOvertimeCost = 0;

    operator trova::VehicleType() const
    {
        std::optional<trova::Duration> late;
        if (startLate)
            late = trova::Duration(*startLate);

        return {numAvailable,
                loads(capacity),
                startDepot,
                endDepot,
                trova::Cost(fixedCost),
                trova::Duration(twEarly),
                trova::Duration(twLate),
                trova::Duration(shiftDuration),
                trova::Distance(maxDistance),
                trova::Cost(unitDistanceCost),
                trova::Cost(unitDurationCost),
                profile,
                late,
                loads(initialLoad),
                reloadDepots,
                maxReloads,
                trova::Duration(maxOvertime),
                trova::Cost(unitOvertimeCost)};
    }
};

// The default ends are locations 1 and 2, so an instance using them needs at least a 3 by 3
// distance matrix, that is nine values.
struct Parcel  // a shipment
{
    std::size_t from = 1;
    std::size_t to = 2;
    std::vector<int64_t> amounts = {};
    int64_t prize = 0;
    bool required = true;
    int64_t pickupService = 0;
    int64_t deliveryService = 0;

    operator trova::Shipment() const
    {
        // Each end is passed as earliest time, latest time, service. Both windows are fixed at 0
        // to INF, so tests cannot narrow them through this struct.
        return {from,
                to,
                trova::Duration(0),
                trova::Duration(INF),
                trova::Duration(pickupService),
                trova::Duration(0),
                trova::Duration(INF),
                trova::Duration(deliveryService),
                loads(amounts),
                trova::Cost(prize),
                required};
    }
};

template <typename T>
trova::Matrix<T> square(std::vector<int64_t> const &rowMajor)
{
    // The side length is the rounded square root, so 9 values give 3. The input length must be a
    // perfect square: 8 values would also round to 3 and leave the matrix one element short.
    auto const size = static_cast<std::size_t>(
        std::lround(std::sqrt(static_cast<double>(rowMajor.size()))));

    std::vector<T> elements;
    for (auto const value : rowMajor)
        elements.emplace_back(value);

    return trova::Matrix<T>(size, size, std::move(elements));
}

// Row-major Manhattan distances between the points (xs[i], ys[i]).
inline std::vector<int64_t> manhattan(std::vector<int64_t> const &xs,
                                      std::vector<int64_t> const &ys)
{
    // ys must be at least as long as xs, since both loops run to the size of xs. For xs {0, 3} and
    // ys {0, 4} the result is {0, 7, 7, 0}.
    std::vector<int64_t> distances;
    for (std::size_t from = 0; from != xs.size(); ++from)
        for (std::size_t to = 0; to != xs.size(); ++to)
            distances.push_back(std::abs(xs[from] - xs[to])
                                + std::abs(ys[from] - ys[to]));
    return distances;
}

// The lists of an instance. The number of locations follows from the
// distance matrix (row-major); durations default to the distances.
struct Instance
{
    std::vector<trova::Client> clients = {};
    std::vector<trova::Depot> depots = {Base{}};
    std::vector<trova::VehicleType> vehicleTypes = {Vehicle{}};
    // One zero makes a 1 by 1 matrix, just enough for the default depot at location 0.
    std::vector<int64_t> distances = {0};
    std::vector<int64_t> durations = {};
    std::vector<trova::ClientGroup> groups = {};
    std::vector<trova::Shipment> shipments = {};

    // Leaves the lists untouched, so a test can change a field and build again.
    [[nodiscard]] trova::ProblemData build() const
    {
        auto const distMat = square<trova::Distance>(distances);
        auto const durMat = square<trova::Duration>(
            durations.empty() ? distances : durations);

        // Coordinates are placeholders on a line, (0, 0), (1, 0), (2, 0) and so on; they are not
        // related to the distances given.
        std::vector<trova::Location> locations;
        for (std::size_t idx = 0; idx != distMat.numRows(); ++idx)
            locations.emplace_back(trova::Coordinate(idx),
                                   trova::Coordinate(0));

        return {locations,
                clients,
                depots,
                vehicleTypes,
                {distMat},
                {durMat},
                groups,
                shipments};
    }
};

// Asserts that action throws exactly the exception type E with message.
template <typename E> void expectThrows(std::function<void()> const &action,
                                        std::string const &message)
{
    // The handler for E has to come first, as the std::exception one would otherwise catch it too.
    // Anything not derived from std::exception passes through to the caller.
    try
    {
        action();
        ADD_FAILURE() << "expected an exception: " << message;
    }
    catch (E const &error)
    {
        // The handler also accepts classes derived from E, so the dynamic type is compared to
        // insist on E itself.
        EXPECT_EQ(typeid(error), typeid(E));
        EXPECT_EQ(std::string(error.what()), message);
    }
    catch (std::exception const &error)
    {
        ADD_FAILURE() << "wrong exception type, message: " << error.what();
    }
}

// Random draws for the random-instance tests.

// A whole number in [lo, hi].
inline std::int64_t draw(trova::RandomNumberGenerator &rng,
                         std::int64_t lo,
                         std::int64_t hi)
{
    // The + 1 makes hi reachable: for lo 2 and hi 5 the offset is below 4, giving 2 to 5. hi must
    // not be less than lo, or the cast to an unsigned type can wrap to a huge bound.
    return lo
           + static_cast<std::int64_t>(
               rng.randBelow(static_cast<std::size_t>(hi - lo + 1)));
}

// Uses up one draw whatever the outcome, so changing chance does not shift the later numbers of a
// sequence.
inline bool coin(trova::RandomNumberGenerator &rng, double chance)
{
    return rng.rand() < chance;
}

// Row-major rounded Euclidean distances between numLocs points drawn on the
// square [0, extent]²: symmetric, as the coordinate readers build them.
inline std::vector<int64_t> planeDistances(trova::RandomNumberGenerator &rng,
                                           std::size_t numLocs,
                                           std::int64_t extent)
{
    // Drawing x and y in separate statements fixes their order, so a seed reproduces the same
    // points.
    std::vector<std::int64_t> xs, ys;
    for (std::size_t loc = 0; loc != numLocs; ++loc)
    {
        xs.push_back(draw(rng, 0, extent));
        ys.push_back(draw(rng, 0, extent));
    }

    std::vector<int64_t> distances;
    // Rounding can break the triangle inequality: for (0, 0), (1, 1) and (2, 2) each short leg
    // rounds to 1 but the direct distance, 2.83, rounds to 3.
    for (std::size_t from = 0; from != numLocs; ++from)
        for (std::size_t to = 0; to != numLocs; ++to)
            distances.push_back(std::llround(
                std::hypot(static_cast<double>(xs[from] - xs[to]),
                           static_cast<double>(ys[from] - ys[to]))));
    return distances;
}

// One amount in [0, hi] per load dimension.
inline std::vector<std::int64_t> amounts(trova::RandomNumberGenerator &rng,
                                         std::size_t numDims,
                                         std::int64_t hi)
{
    std::vector<std::int64_t> out;
    for (std::size_t dim = 0; dim != numDims; ++dim)
        out.push_back(draw(rng, 0, hi));
    return out;
}

// Works on its own copy, so the caller's list is unchanged. A count beyond the length pads with
// zeros: {5, 7} with count 3 gives {5, 7, 0}.
inline std::vector<std::int64_t> firstOf(std::vector<std::int64_t> values,
                                         std::size_t count)
{
    values.resize(count);
    return values;
}
}  // namespace tiny

#endif  // TROVA_TESTS_TINY_INSTANCE_H
