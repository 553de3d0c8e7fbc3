// Distance and duration matrices computed from coordinates, straight into
// the core's integer matrices.
#ifndef TROVA_DISTANCES_H
#define TROVA_DISTANCES_H

#include "matrix.h"
#include "measure.h"

#include <cstddef>
#include <functional>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

namespace trova
{
enum class Metric
{
    EUCLIDEAN,     // straight line in the plane of x and y
    GREAT_CIRCLE,  // x longitude, y latitude in degrees; metres on a sphere
};

// How a scaled distance becomes a whole number. NONE keeps it as it is and
// refuses a value that is not whole.
enum class Rounding
{
    NEAREST,   // halves up, as TSPLIB's nint
    TRUNCATE,  // down, as floor(10 d) in the DIMACS Solomon convention
    NONE,
};

// Mean radius of the Earth, in metres.
inline constexpr double EARTH_RADIUS = 6'371'008.8;

struct MatrixRule
{
    Metric metric = Metric::EUCLIDEAN;
    Rounding rounding = Rounding::NEAREST;
    double scale = 1;  // every distance is multiplied by it before rounding
};

// A location whose coordinates give no matrix, or a pair whose scaled value
// cannot be stored. from() and to() are location indices; they are equal
// when a single location is at fault.
class CoordinateError : public std::invalid_argument
{
    std::size_t from_;
    std::size_t to_;

  public:
    CoordinateError(std::string const &message,
                    std::size_t from,
                    std::size_t to);

    [[nodiscard]] std::size_t from() const { return from_; }
    [[nodiscard]] std::size_t to() const { return to_; }
};

// Both matrices of one profile. Durations are distances divided by speed,
// with the same scale and rounding; when that changes no value, the two
// share one buffer.
struct CoordinateMatrices
{
    Matrix<Distance> distances;
    Matrix<Duration> durations;
};

// Asked every row or so (on the calling thread only) by the builders below;
// returning true ends the build with StopRequested.
using StopCallback = std::function<bool()>;

// What the builders' OutOfMemory says: the matrix of n locations, and the
// memory it needs.
std::string matrixMemoryText(std::size_t n);

// The matrix over the locations (x[i], y[i]). Throws CoordinateError for a
// coordinate that is not finite, a latitude outside [-90, 90] (great circle),
// a scaled value above 2^53, or one that is not whole with Rounding::NONE;
// std::invalid_argument for a bad scale or coordinates of unequal lengths;
// OutOfMemory when the matrix does not fit.
Matrix<Distance> distanceMatrix(std::span<double const> x,
                                std::span<double const> y,
                                MatrixRule const &rule,
                                StopCallback const &shouldStop = {});

CoordinateMatrices coordinateMatrices(std::span<double const> x,
                                      std::span<double const> y,
                                      MatrixRule const &rule,
                                      double speed,
                                      StopCallback const &shouldStop = {});

// One pair of matrices per profile k, with scales[k] (rule.scale is not
// read) and speeds[k]; the two spans have one entry per profile. A vehicle
// and a bike share the coordinates and differ in their durations, so every
// distinct scale (a distance scale, or one over a speed) is computed once,
// all in one pass over the pairs, and equal matrices share one buffer.
std::vector<CoordinateMatrices> profileMatrices(std::span<double const> x,
                                                std::span<double const> y,
                                                MatrixRule const &rule,
                                                std::span<double const> scales,
                                                std::span<double const> speeds,
                                                StopCallback const &shouldStop
                                                = {});

// As profileMatrices(), with matrices that compute each element when asked
// and store none: the same values in memory that grows with the locations,
// not their square. Rounding::NONE is refused (whether every value is whole
// would take all of them), and so are coordinates whose farthest pair could
// exceed 2^53 after scaling.
std::vector<CoordinateMatrices> computedMatrices(std::span<double const> x,
                                                 std::span<double const> y,
                                                 MatrixRule const &rule,
                                                 std::span<double const> scales,
                                                 std::span<double const> speeds);

// The number of locations above which matrices from coordinates are
// computed when asked, unless told otherwise: there one dense matrix passes
// about 1 GB.
inline constexpr std::size_t COMPUTED_MATRIX_LOCATIONS = 11'500;

// Plane distances are computed faster than a dense matrix is read once the
// matrix outgrows the caches. Iterations per second at 30 s, the two forms
// side by side (32 MB of L3): CVRP of 1,000 clients dense +10%, 1,250 even,
// 1,500 computed +30%, 2,000 +28%, Leuven2 (4,000) +52%, Antwerp2 (7,000)
// +40%; 3,000 clients with windows +19%. Li & Lim of 1,000 stops: dense
// +29%. Great-circle distances cost more to compute: at 3,000 clients dense
// +170%, so they keep the size of COMPUTED_MATRIX_LOCATIONS.
inline constexpr std::size_t COMPUTED_PLANE_LOCATIONS = 2'000;

// Whether matrices from coordinates are computed when asked by default.
[[nodiscard]] inline bool computedByDefault(MatrixRule const &rule,
                                            std::size_t numLocations)
{
    if (rule.rounding == Rounding::NONE)
        return false;

    return numLocations > (rule.metric == Metric::EUCLIDEAN
                               ? COMPUTED_PLANE_LOCATIONS
                               : COMPUTED_MATRIX_LOCATIONS);
}
}  // namespace trova

#endif  // TROVA_DISTANCES_H
