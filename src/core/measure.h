#ifndef TROVA_MEASURE_H
#define TROVA_MEASURE_H

#include <compare>
#include <cstdint>
#include <limits>
#include <type_traits>

namespace trova
{
enum class MeasureType
{
    COORDINATE = 0,
    DISTANCE = 1,
    DURATION = 2,
    COST = 3,
    LOAD = 4,
};

// A number tagged with what it measures, so that e.g. a distance cannot be
// passed where a load is expected. Holds exactly one value of T.
template <MeasureType Type, typename T> class Measure
{
    T value_ = 0;

public:
    using value_type = T;

    constexpr Measure() = default;

    template <typename U>
        requires std::is_arithmetic_v<U>
    constexpr explicit Measure(U value) : value_(static_cast<T>(value))
    {
    }

    [[nodiscard]] constexpr T get() const { return value_; }

    constexpr explicit operator double() const
    {
        return static_cast<double>(value_);
    }

    constexpr Measure &operator+=(Measure other)
    {
        value_ += other.value_;
        return *this;
    }

    constexpr Measure &operator-=(Measure other)
    {
        value_ -= other.value_;
        return *this;
    }

    constexpr Measure operator-() const { return Measure(-value_); }

    friend constexpr Measure operator+(Measure lhs, Measure rhs)
    {
        return Measure(lhs.value_ + rhs.value_);
    }

    friend constexpr Measure operator-(Measure lhs, Measure rhs)
    {
        return Measure(lhs.value_ - rhs.value_);
    }

    friend constexpr bool operator==(Measure lhs, Measure rhs) = default;
    friend constexpr auto operator<=>(Measure lhs, Measure rhs) = default;
};

using Coordinate = Measure<MeasureType::COORDINATE, double>;
using Distance = Measure<MeasureType::DISTANCE, std::int64_t>;
using Duration = Measure<MeasureType::DURATION, std::int64_t>;
using Cost = Measure<MeasureType::COST, std::int64_t>;
using Load = Measure<MeasureType::LOAD, std::int64_t>;

// A distance or duration times a price per unit is a cost.
constexpr Cost operator*(Distance amount, Cost unitCost)
{
    return Cost(amount.get() * unitCost.get());
}

constexpr Cost operator*(Cost unitCost, Distance amount)
{
    return amount * unitCost;
}

constexpr Cost operator*(Duration amount, Cost unitCost)
{
    return Cost(amount.get() * unitCost.get());
}

constexpr Cost operator*(Cost unitCost, Duration amount)
{
    return amount * unitCost;
}

// Values that stand for "unconstrained".
inline constexpr std::int64_t UNBOUNDED = std::numeric_limits<std::int64_t>::max();
inline constexpr std::size_t UNLIMITED_RELOADS = std::numeric_limits<std::size_t>::max();
}  // namespace trova

#endif  // TROVA_MEASURE_H
