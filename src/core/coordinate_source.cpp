/*
 * Computes distance or duration entries on request from coordinates prepared once in the
 * constructor. Plane sources keep the coordinates as given, while sphere sources keep radians and
 * cosines so that a lookup need not convert them again. Single entries, the batched row and the
 * upper bound all use the same factor_ and half_, so a change to the arithmetic of one has to be
 * carried over to the others.
 */
#include "coordinate_source.h"

#include "distances.h"

#include <numbers>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace trova
{
CoordinateSource::CoordinateSource(Kind kind,
                                   std::span<double const> x,
                                   std::span<double const> y,
                                   double scale,
                                   bool nearest)
    : kind_(kind),
      factor_(kind == Kind::PLANE ? scale * scale : scale),
      half_(nearest ? 0.5 : 0.0)
{
    // The plane factor is the squared scale because it is applied under the root: at scale 10,
    // points (0, 0) and (3, 4) give sqrt(25 * 100) = 50. cosLat_ stays empty for this kind.
    if (kind == Kind::PLANE)
    {
        first_.assign(x.begin(), x.end());
        second_.assign(y.begin(), y.end());
        return;
    }

    constexpr double toRadians = std::numbers::pi / 180;
    first_.reserve(y.size());
    second_.reserve(x.size());
    cosLat_.reserve(y.size());
    for (std::size_t i = 0; i != x.size(); ++i)
    {
        // The axes swap here: first_ takes latitude from y and second_ longitude from x, whereas a
        // plane source has x first.
        first_.push_back(y[i] * toRadians);
        second_.push_back(x[i] * toRadians);
        cosLat_.push_back(std::cos(first_.back()));
    }
}

double CoordinateSource::maxValue() const
{
    // Without locations, minmax_element would return end iterators, which must not be
    // dereferenced.
    if (first_.empty())
        return 0;
    // No two points on a sphere are further apart than half its circumference, so the coordinates
    // need not be scanned.
    if (kind_ == Kind::SPHERE)
        return std::numbers::pi * EARTH_RADIUS * factor_ + half_;

    // The diagonal of the bounding box bounds every distance.
    auto const [xMin, xMax] = std::minmax_element(first_.begin(), first_.end());
    auto const [yMin, yMax] = std::minmax_element(second_.begin(), second_.end());
    double const dx = *xMax - *xMin;
    double const dy = *yMax - *yMin;
    // For (0, 0) and (3, 4) at scale 1, rounding to nearest, this gives 5 + 0.5 + 1 = 6.5.
    return std::sqrt((dx * dx + dy * dy) * factor_) + half_ + 1;
}

void CoordinateSource::row(std::size_t i,
                           std::span<std::size_t const> js,
                           std::int64_t *out) const
{
    std::size_t k = 0;
#if defined(__SSE2__)
    if (kind_ == Kind::PLANE)
    {
        // The operations of operator(), in its order, on pairs.
        __m128d const xi = _mm_set1_pd(first_[i]);
        __m128d const yi = _mm_set1_pd(second_[i]);
        __m128d const factor = _mm_set1_pd(factor_);
        __m128d const half = _mm_set1_pd(half_);
        // Written as k + 1 < size because size - 1 would wrap around for an empty js. With five
        // entries the pairs start at 0 and 2, and entry 4 is left to the scalar loop.
        for (; k + 1 < js.size(); k += 2)
        {
            auto const a = js[k];
            auto const b = js[k + 1];
            // _mm_set_pd takes the high half first, so a lands in the low half, the one that is
            // stored to out[k].
            __m128d const dx
                = _mm_sub_pd(xi, _mm_set_pd(first_[b], first_[a]));
            __m128d const dy
                = _mm_sub_pd(yi, _mm_set_pd(second_[b], second_[a]));
            __m128d const raw
                = _mm_add_pd(_mm_mul_pd(dx, dx), _mm_mul_pd(dy, dy));
            __m128d const value
                = _mm_add_pd(_mm_sqrt_pd(_mm_mul_pd(raw, factor)), half);
            out[k] = static_cast<std::int64_t>(_mm_cvtsd_f64(value));
            out[k + 1] = static_cast<std::int64_t>(
                _mm_cvtsd_f64(_mm_unpackhi_pd(value, value)));
        }
    }
#endif
    for (; k != js.size(); ++k)
        out[k] = (*this)(i, js[k]);
}

std::int64_t CoordinateSource::sphere(std::size_t i, std::size_t j) const
{
    double const sinLat = std::sin((first_[j] - first_[i]) / 2);
    double const sinLon = std::sin((second_[j] - second_[i]) / 2);
    double const h = sinLat * sinLat + cosLat_[i] * cosLat_[j] * sinLon * sinLon;
    // Rounding can lift h slightly above 1 for nearly opposite points; asin would then give NaN,
    // and casting that to an integer is undefined.
    double const raw = 2 * EARTH_RADIUS * std::asin(std::min(1.0, std::sqrt(h)));
    return static_cast<std::int64_t>(raw * factor_ + half_);
}
}  // namespace trova
