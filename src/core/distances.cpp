#include "distances.h"

#include "failures.h"
#include "parallel_chunks.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <memory>
#include <new>
#include <numbers>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#if defined(__linux__)
#include <sys/mman.h>
#endif

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

using namespace trova;

namespace
{
constexpr double TWO_POW_53 = 9007199254740992.0;

// Below this many elements per thread a matrix is filled in one pass: a
// thread costs more than it saves.
constexpr std::size_t MIN_CHUNK_ELEMENTS = std::size_t(1) << 22;

std::string locationText(std::size_t location)
{
    return "Location " + std::to_string(location);
}

std::string pairText(std::size_t from, std::size_t to)
{
    return "The distance from location " + std::to_string(from)
           + " to location " + std::to_string(to);
}

// The plane metric works on squared distances: scaling the square before the
// root keeps whole distances exact, so truncation does not lose one.
struct Euclidean
{
    std::span<double const> x;
    std::span<double const> y;

    [[nodiscard]] double raw(std::size_t i, std::size_t j) const
    {
        double const dx = x[i] - x[j];
        double const dy = y[i] - y[j];
        return dx * dx + dy * dy;
    }

    [[nodiscard]] static double scaled(double raw, double scale)
    {
        return std::sqrt(raw * (scale * scale));
    }
};

// Haversine on a sphere, in metres. The trigonometry of each location is
// computed once.
struct GreatCircle
{
    std::vector<double> lat;
    std::vector<double> lon;
    std::vector<double> cosLat;

    GreatCircle(std::span<double const> x, std::span<double const> y)
    {
        constexpr double toRadians = std::numbers::pi / 180;
        lat.reserve(y.size());
        lon.reserve(x.size());
        cosLat.reserve(y.size());
        for (std::size_t i = 0; i != x.size(); ++i)
        {
            lat.push_back(y[i] * toRadians);
            lon.push_back(x[i] * toRadians);
            cosLat.push_back(std::cos(lat.back()));
        }
    }

    [[nodiscard]] double raw(std::size_t i, std::size_t j) const
    {
        double const sinLat = std::sin((lat[j] - lat[i]) / 2);
        double const sinLon = std::sin((lon[j] - lon[i]) / 2);
        double const h
            = sinLat * sinLat + cosLat[i] * cosLat[j] * sinLon * sinLon;
        return 2 * EARTH_RADIUS * std::asin(std::min(1.0, std::sqrt(h)));
    }

    [[nodiscard]] static double scaled(double raw, double scale)
    {
        return raw * scale;
    }
};

// The caller's stop callback, asked only on the caller's thread (it may call
// into the host, which other threads must not), once a row or a band of rows;
// every thread sees the answer through the flag and leaves its rows.
class Stopper
{
    StopCallback const &ask_;
    std::thread::id const caller_ = std::this_thread::get_id();
    std::atomic<bool> stopped_ = false;

  public:
    explicit Stopper(StopCallback const &ask)
        : ask_(ask)
    {
    }

    bool operator()()
    {
        if (stopped_.load(std::memory_order_relaxed))
            return true;
        if (ask_ && std::this_thread::get_id() == caller_ && ask_())
        {
            stopped_.store(true, std::memory_order_relaxed);
            return true;
        }
        return false;
    }

    // After the threads have joined: the matrix is incomplete.
    void throwIfStopped() const
    {
        if (stopped_.load(std::memory_order_relaxed))
            throw StopRequested();
    }
};

// Kept out of line: the messages it builds would weigh on every entry.
[[gnu::noinline]] std::int64_t wholeOrThrow(double value,
                                            Rounding rounding,
                                            std::size_t from,
                                            std::size_t to)
{
    double rounded = value;
    if (rounding == Rounding::NEAREST)
        rounded = std::floor(value + 0.5);
    else if (rounding == Rounding::TRUNCATE)
        rounded = std::floor(value);
    else if (value != std::floor(value))  // also NaN
        throw CoordinateError(pairText(from, to)
                                  + " is not a whole number after scaling; "
                                    "round it or change the scale.",
                              from,
                              to);

    if (!(rounded <= TWO_POW_53))  // also infinity and NaN
        throw CoordinateError(
            pairText(from, to) + " exceeds 2^53 after scaling.", from, to);

    return static_cast<std::int64_t>(rounded);
}

// Distances are almost always in [0, 2^53): there a cast rounds as floor
// does, inline and without a library call per entry.
inline std::int64_t whole(double value,
                          Rounding rounding,
                          std::size_t from,
                          std::size_t to)
{
    if (value >= 0 && value < TWO_POW_53)
    {
        if (rounding == Rounding::NEAREST)
            return static_cast<std::int64_t>(value + 0.5);
        if (rounding == Rounding::TRUNCATE)
            return static_cast<std::int64_t>(value);
    }
    return wholeOrThrow(value, rounding, from, to);
}

void checkCoordinates(std::span<double const> x,
                      std::span<double const> y,
                      MatrixRule const &rule)
{
    if (x.size() != y.size())
        throw std::invalid_argument(
            "x and y coordinates must have the same length.");
    if (!std::isfinite(rule.scale) || rule.scale <= 0)
        throw std::invalid_argument("scale must be finite and > 0.");

    for (std::size_t i = 0; i != x.size(); ++i)
    {
        if (!std::isfinite(x[i]) || !std::isfinite(y[i]))
            throw CoordinateError(locationText(i)
                                      + " has a coordinate that is not finite.",
                                  i,
                                  i);
        if (rule.metric == Metric::GREAT_CIRCLE && std::fabs(y[i]) > 90)
            throw CoordinateError(
                locationText(i) + " has a latitude outside [-90, 90].", i, i);
    }
}

// Calls fill with the kernel of the rule's metric.
template <typename Fill> void withMetric(std::span<double const> x,
                                         std::span<double const> y,
                                         Metric metric,
                                         Fill &&fill)
{
    if (metric == Metric::GREAT_CIRCLE)
        fill(GreatCircle(x, y));
    else
        fill(Euclidean{x, y});
}

// Room for the n by n elements of a matrix, not zeroed: the builders below
// write every element. The first touch of a large matrix's memory dominates
// its cost, so on Linux it is offered huge pages (a hint: the kernel may
// decline), which takes a fault per 2 MB instead of per 4 kB.
std::unique_ptr<std::int64_t[]> matrixBuffer(std::size_t n)
{
    using Raw = std::int64_t;
    if (n != 0 && n > std::numeric_limits<std::size_t>::max() / sizeof(Raw) / n)
        throw std::invalid_argument("Matrix dimensions are too large.");

    // Too many locations must say so, not surface as a bare bad_alloc.
    std::unique_ptr<Raw[]> elements(new (std::nothrow) Raw[n * n]);
    if (!elements)
        throw OutOfMemory(matrixMemoryText(n));
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    auto const begin = reinterpret_cast<std::uintptr_t>(elements.get());
    constexpr std::uintptr_t hugePage = std::uintptr_t(2) << 20;
    auto const first = (begin + hugePage - 1) & ~(hugePage - 1);
    auto const last = (begin + n * n * sizeof(Raw)) & ~(hugePage - 1);
    if (last > first)
        madvise(reinterpret_cast<void *>(first), last - first, MADV_HUGEPAGE);
#endif
    return elements;
}

// Writes entries j >= from of a row of the plane matrix: the rounded
// distance from (xi, yi) to (x[j], y[j]) at scale. Gives whether all were
// in range; an entry out of range, where the cast would be undefined, is
// written as 0.
bool planeRow(std::int64_t *row,
              double const *x,
              double const *y,
              std::size_t from,
              std::size_t n,
              double xi,
              double yi,
              double squaredScale,
              double half)
{
    bool inRange = true;
    std::size_t j = from;
#if defined(__SSE2__)
    // Two entries at a time: the same operations, each rounded as IEEE
    // arithmetic rounds, give the very values of the loop below, and the
    // square root, the costly part, takes one instruction for both.
    __m128d const px = _mm_set1_pd(xi);
    __m128d const py = _mm_set1_pd(yi);
    __m128d const pScale = _mm_set1_pd(squaredScale);
    __m128d const pHalf = _mm_set1_pd(half);
    __m128d const limit = _mm_set1_pd(TWO_POW_53);
    __m128d fits = _mm_cmpeq_pd(pHalf, pHalf);  // all true
    for (; j + 2 <= n; j += 2)
    {
        __m128d const dx = _mm_sub_pd(px, _mm_loadu_pd(x + j));
        __m128d const dy = _mm_sub_pd(py, _mm_loadu_pd(y + j));
        __m128d const raw = _mm_add_pd(_mm_mul_pd(dx, dx), _mm_mul_pd(dy, dy));
        __m128d value = _mm_add_pd(_mm_sqrt_pd(_mm_mul_pd(raw, pScale)), pHalf);
        __m128d const fit = _mm_cmplt_pd(value, limit);  // false for NaN too
        fits = _mm_and_pd(fits, fit);
        value = _mm_and_pd(value, fit);
        row[j] = static_cast<std::int64_t>(_mm_cvtsd_f64(value));
        row[j + 1] = static_cast<std::int64_t>(
            _mm_cvtsd_f64(_mm_unpackhi_pd(value, value)));
    }
    inRange = _mm_movemask_pd(fits) == 3;
#endif
    for (; j < n; ++j)
    {
        double const dx = xi - x[j];
        double const dy = yi - y[j];
        double const value
            = std::sqrt((dx * dx + dy * dy) * squaredScale) + half;
        bool const fit = value < TWO_POW_53;  // false for NaN too
        inRange &= fit;
        row[j] = static_cast<std::int64_t>(fit ? value : 0.0);
    }
    return inRange;
}

// Writes the whole n by n plane matrix at scale, row by row: each element
// once and in order, so a page is first touched by the writes that fill it.
// (i, j) and (j, i) are equal, as the differences only change sign. A row
// with a value out of range is done again entry by entry, which throws as
// the pairwise builder does.
void euclideanRows(std::int64_t *elements,
                   std::span<double const> x,
                   std::span<double const> y,
                   double scale,
                   Rounding rounding,
                   Stopper &stop)
{
    auto const n = x.size();
    double const squaredScale = scale * scale;
    double const half = rounding == Rounding::NEAREST ? 0.5 : 0.0;
    auto const rows = [&](std::size_t first, std::size_t last)
    {
        for (std::size_t i = first; i != last; ++i)
        {
            if (stop())
                return;

            auto *row = elements + i * n;
            if (planeRow(row,
                         x.data(),
                         y.data(),
                         0,
                         n,
                         x[i],
                         y[i],
                         squaredScale,
                         half))
                continue;

            Euclidean const kernel{x, y};
            for (std::size_t j = 0; j != n; ++j)
                row[j] = whole(
                    kernel.scaled(kernel.raw(i, j), scale), rounding, i, j);
        }
    };
    parallelChunks(n, MIN_CHUNK_ELEMENTS / std::max<std::size_t>(1, n), rows);
}

// Calls visit(i, j) for every pair i < j, in tiles, so that the mirrored
// stores at (j, i) stay within a few cache lines and pages. Bands of tile
// rows go to threads by equal shares of the triangle; every pair is visited
// by one of them, in the order of one pass within its band.
template <typename Visit>
void forEachPair(std::size_t n, Visit &&visit, Stopper &stop)
{
    constexpr std::size_t TILE = 64;
    auto const bands = (n + TILE - 1) / TILE;
    auto const tileRows = [&](std::size_t first, std::size_t last)
    {
        for (auto rows = first * TILE; rows < std::min(last * TILE, n);
             rows += TILE)
        {
            if (stop())
                return;

            for (std::size_t cols = rows; cols < n; cols += TILE)
                for (std::size_t i = rows; i != std::min(rows + TILE, n); ++i)
                    for (std::size_t j = std::max(cols, i + 1);
                         j < std::min(cols + TILE, n);
                         ++j)
                        visit(i, j);
        }
    };
    auto const share = [bands](std::size_t chunk, std::size_t chunks)
    {
        if (chunk == chunks)
            return bands;
        // Band b holds about n - b TILE pairs per row: the first k of
        // `chunks` equal shares of the triangle end at 1 - sqrt(1 - k / c).
        auto const done = static_cast<double>(chunk) / chunks;
        return static_cast<std::size_t>(bands * (1 - std::sqrt(1 - done)));
    };
    parallelChunks(bands,
                   MIN_CHUNK_ELEMENTS / (TILE * std::max<std::size_t>(1, n)),
                   tileRows,
                   share);
}

// Every metric is symmetric, so each pair is computed once and stored at
// (i, j) and (j, i) of the n by n row-major elements.
template <typename Kernel> void store(std::int64_t *elements,
                                      std::size_t n,
                                      Kernel const &kernel,
                                      std::size_t i,
                                      std::size_t j,
                                      double raw,
                                      double scale,
                                      Rounding rounding)
{
    auto const value = whole(kernel.scaled(raw, scale), rounding, i, j);
    elements[i * n + j] = value;
    elements[j * n + i] = value;
}

// Fills the matrix at scale: plane distances that are rounded row by row,
// anything else pair by pair. Throws StopRequested when asked to stop.
void fill(std::int64_t *elements,
          std::span<double const> x,
          std::span<double const> y,
          Metric metric,
          double scale,
          Rounding rounding,
          StopCallback const &shouldStop)
{
    auto const n = x.size();
    Stopper stop(shouldStop);
    if (metric == Metric::EUCLIDEAN && rounding != Rounding::NONE)
    {
        euclideanRows(elements, x, y, scale, rounding, stop);
        stop.throwIfStopped();
        return;
    }

    for (std::size_t i = 0; i != n; ++i)
        elements[i * n + i] = 0;
    withMetric(x,
               y,
               metric,
               [&](auto const &kernel)
               {
                   forEachPair(
                       n,
                       [&](std::size_t i, std::size_t j)
                       {
                           store(elements,
                                 n,
                                 kernel,
                                 i,
                                 j,
                                 kernel.raw(i, j),
                                 scale,
                                 rounding);
                       },
                       stop);
               });
    stop.throwIfStopped();
}
}  // namespace

CoordinateError::CoordinateError(std::string const &message,
                                 std::size_t from,
                                 std::size_t to)
    : std::invalid_argument(message),
      from_(from),
      to_(to)
{
}

std::string trova::matrixMemoryText(std::size_t n)
{
    auto const gib = static_cast<double>(n) * static_cast<double>(n)
                     * sizeof(std::int64_t) / (1 << 30);
    char size[32];
    std::snprintf(size, sizeof size, "%.1f", gib);
    return "Not enough memory for the distance matrix of " + std::to_string(n)
           + " locations: it needs " + size + " GiB.";
}

Matrix<Distance> trova::distanceMatrix(std::span<double const> x,
                                       std::span<double const> y,
                                       MatrixRule const &rule,
                                       StopCallback const &shouldStop)
{
    checkCoordinates(x, y, rule);
    auto const n = x.size();
    auto distances = matrixBuffer(n);
    fill(distances.get(),
         x,
         y,
         rule.metric,
         rule.scale,
         rule.rounding,
         shouldStop);
    return {Matrix<Distance>::Symmetric{}, n, std::move(distances)};
}

CoordinateMatrices trova::coordinateMatrices(std::span<double const> x,
                                             std::span<double const> y,
                                             MatrixRule const &rule,
                                             double speed,
                                             StopCallback const &shouldStop)
{
    checkCoordinates(x, y, rule);
    if (!std::isfinite(speed) || speed <= 0)
        throw std::invalid_argument("speed must be finite and > 0.");

    // Durations are distances when their scale is the distances' own (speed
    // 1, or so close to it that the quotient rounds back): every value would
    // come out the same, so one buffer serves both and the peak stays at
    // one matrix.
    double const durationScale = rule.scale / speed;
    if (durationScale == rule.scale)
    {
        auto distances = distanceMatrix(x, y, rule, shouldStop);
        Matrix<Duration> durations(distances);
        return {std::move(distances), std::move(durations)};
    }

    auto const n = x.size();
    auto distances = matrixBuffer(n);
    fill(distances.get(),
         x,
         y,
         rule.metric,
         rule.scale,
         rule.rounding,
         shouldStop);
    auto durations = matrixBuffer(n);
    fill(durations.get(),
         x,
         y,
         rule.metric,
         durationScale,
         rule.rounding,
         shouldStop);
    return {Matrix<Distance>(
                Matrix<Distance>::Symmetric{}, n, std::move(distances)),
            Matrix<Duration>(
                Matrix<Duration>::Symmetric{}, n, std::move(durations))};
}

std::vector<CoordinateMatrices> trova::profileMatrices(
    std::span<double const> x,
    std::span<double const> y,
    MatrixRule const &rule,
    std::span<double const> scales,
    std::span<double const> speeds,
    StopCallback const &shouldStop)
{
    if (scales.empty() || scales.size() != speeds.size())
        throw std::invalid_argument(
            "Need one scale and one speed per profile.");

    // One profile: the fused pair of coordinateMatrices, as before.
    if (scales.size() == 1)
    {
        MatrixRule one = rule;
        one.scale = scales[0];
        return {coordinateMatrices(x, y, one, speeds[0], shouldStop)};
    }

    // The distinct scales, each checked as a rule's own scale would be, and
    // for each profile the positions of its distance and duration scales.
    std::vector<double> distinct;
    auto const indexOf = [&](double scale)
    {
        auto const at = std::find(distinct.begin(), distinct.end(), scale);
        if (at != distinct.end())
            return static_cast<std::size_t>(at - distinct.begin());
        distinct.push_back(scale);
        return distinct.size() - 1;
    };

    std::vector<std::pair<std::size_t, std::size_t>> slots;
    for (std::size_t k = 0; k != scales.size(); ++k)
    {
        if (!std::isfinite(speeds[k]) || speeds[k] <= 0)
            throw std::invalid_argument("speed must be finite and > 0.");
        MatrixRule checked = rule;
        checked.scale = scales[k];
        checkCoordinates(x, y, checked);
        auto const distanceAt = indexOf(scales[k]);
        slots.emplace_back(distanceAt, indexOf(scales[k] / speeds[k]));
    }

    auto const n = x.size();
    std::vector<Matrix<Distance>> matrices;
    matrices.reserve(distinct.size());
    for (auto const scale : distinct)
    {
        auto elements = matrixBuffer(n);
        fill(elements.get(),
             x,
             y,
             rule.metric,
             scale,
             rule.rounding,
             shouldStop);
        matrices.emplace_back(
            Matrix<Distance>::Symmetric{}, n, std::move(elements));
    }

    std::vector<CoordinateMatrices> profiles;
    profiles.reserve(slots.size());
    for (auto const &[distanceAt, durationAt] : slots)
        profiles.push_back(
            {matrices[distanceAt], Matrix<Duration>(matrices[durationAt])});
    return profiles;
}

std::vector<CoordinateMatrices> trova::computedMatrices(
    std::span<double const> x,
    std::span<double const> y,
    MatrixRule const &rule,
    std::span<double const> scales,
    std::span<double const> speeds)
{
    if (scales.empty() || scales.size() != speeds.size())
        throw std::invalid_argument(
            "Need one scale and one speed per profile.");
    if (rule.rounding == Rounding::NONE)
        throw std::invalid_argument(
            "Matrices computed when asked need rounding \"nearest\" or "
            "\"truncate\".");

    auto const kind = rule.metric == Metric::GREAT_CIRCLE
                          ? CoordinateSource::Kind::SPHERE
                          : CoordinateSource::Kind::PLANE;
    bool const nearest = rule.rounding == Rounding::NEAREST;
    // Equal scales share one source, as equal dense matrices share a buffer.
    std::vector<std::pair<double, std::shared_ptr<CoordinateSource const>>> made;
    auto const sourceOf = [&](double scale)
    {
        for (auto const &[known, source] : made)
            if (known == scale)
                return source;
        MatrixRule checked = rule;
        checked.scale = scale;
        checkCoordinates(x, y, checked);
        auto source
            = std::make_shared<CoordinateSource const>(kind, x, y, scale, nearest);
        if (!(source->maxValue() < TWO_POW_53))
            throw std::invalid_argument(
                "Distances at this scale may exceed 2^53: use a smaller scale.");
        made.emplace_back(scale, source);
        return made.back().second;
    };

    std::vector<CoordinateMatrices> profiles;
    for (std::size_t k = 0; k != scales.size(); ++k)
    {
        if (!std::isfinite(speeds[k]) || speeds[k] <= 0)
            throw std::invalid_argument("speed must be finite and > 0.");
        auto distances = sourceOf(scales[k]);
        auto durations = sourceOf(scales[k] / speeds[k]);
        profiles.push_back({Matrix<Distance>(distances), Matrix<Duration>(durations)});
    }
    return profiles;
}
