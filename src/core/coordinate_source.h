#ifndef TROVA_COORDINATE_SOURCE_H
#define TROVA_COORDINATE_SOURCE_H

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace trova
{
// The entries of a distance or duration matrix computed from coordinates
// when asked, instead of stored: a matrix of 30,000 locations would take
// 7 GB. Each entry is computed by the very operations of the dense
// builders, so both forms hold the same values.
class CoordinateSource
{
  public:
    enum class Kind
    {
        PLANE,   // rounded Euclidean distance at a scale
        SPHERE,  // rounded haversine distance in metres at a scale
    };

  private:
    Kind kind_;
    double factor_;  // squared scale (plane) or scale (sphere)
    double half_;    // 0.5 to round to nearest, 0 to truncate
    // Plane: x and y. Sphere: latitude and longitude in radians, and the
    // cosine of the latitude.
    std::vector<double> first_;
    std::vector<double> second_;
    std::vector<double> cosLat_;

  public:
    // Coordinates must be checked (finite; latitudes within [-90, 90]),
    // and every scaled value below 2^53 (see maxValue()).
    CoordinateSource(Kind kind,
                     std::span<double const> x,
                     std::span<double const> y,
                     double scale,
                     bool nearest);

    [[nodiscard]] std::size_t size() const { return first_.size(); }

    [[nodiscard]] Kind kind() const { return kind_; }

    // Plane sources: the coordinates of location i.
    [[nodiscard]] double x(std::size_t i) const { return first_[i]; }
    [[nodiscard]] double y(std::size_t i) const { return second_[i]; }

    // Plane sources: the entry for a squared distance, as operator() makes
    // it; nondecreasing in the squared distance.
    [[nodiscard]] std::int64_t ofSquared(double squared) const
    {
        return static_cast<std::int64_t>(std::sqrt(squared * factor_) + half_);
    }

    // An upper bound of every entry before rounding.
    [[nodiscard]] double maxValue() const;

    [[nodiscard]] std::int64_t operator()(std::size_t i, std::size_t j) const
    {
        if (kind_ == Kind::PLANE)
        {
            double const dx = first_[i] - first_[j];
            double const dy = second_[i] - second_[j];
            return static_cast<std::int64_t>(
                std::sqrt((dx * dx + dy * dy) * factor_) + half_);
        }
        return sphere(std::min(i, j), std::max(i, j));
    }

    // Entries (i, js[k]) into out[k], as operator() computes them; plane
    // ones two at a time where SSE2 is at hand.
    void row(std::size_t i,
             std::span<std::size_t const> js,
             std::int64_t *out) const;

  private:
    // As the dense builder computes the pair i < j.
    [[nodiscard]] std::int64_t sphere(std::size_t i, std::size_t j) const;
};
}  // namespace trova

#endif  // TROVA_COORDINATE_SOURCE_H
