#include "coordinate_source.h"

#include "distances.h"

#include <numbers>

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
        first_.push_back(y[i] * toRadians);
        second_.push_back(x[i] * toRadians);
        cosLat_.push_back(std::cos(first_.back()));
    }
}

double CoordinateSource::maxValue() const
{
    if (first_.empty())
        return 0;
    if (kind_ == Kind::SPHERE)
        return std::numbers::pi * EARTH_RADIUS * factor_ + half_;

    // The diagonal of the bounding box bounds every distance.
    auto const [xMin, xMax] = std::minmax_element(first_.begin(), first_.end());
    auto const [yMin, yMax] = std::minmax_element(second_.begin(), second_.end());
    double const dx = *xMax - *xMin;
    double const dy = *yMax - *yMin;
    return std::sqrt((dx * dx + dy * dy) * factor_) + half_ + 1;
}

std::int64_t CoordinateSource::sphere(std::size_t i, std::size_t j) const
{
    double const sinLat = std::sin((first_[j] - first_[i]) / 2);
    double const sinLon = std::sin((second_[j] - second_[i]) / 2);
    double const h = sinLat * sinLat + cosLat_[i] * cosLat_[j] * sinLon * sinLon;
    double const raw = 2 * EARTH_RADIUS * std::asin(std::min(1.0, std::sqrt(h)));
    return static_cast<std::int64_t>(raw * factor_ + half_);
}
}  // namespace trova
