#ifndef TROVA_MEASURE_H
#define TROVA_MEASURE_H

#include <compare>
#include <cstdint>
#include <limits>
#include <stdexcept>
#include <string>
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

namespace detail
{
// Integer measure arithmetic saturates at the limits of the type instead of
// wrapping: a sum of large positive amounts must never turn negative. The
// overflow branch is practically never taken, so the common path costs one
// predicted jump.
template <typename T> constexpr T saturated(bool negative)
{
    return negative ? std::numeric_limits<T>::min()
                    : std::numeric_limits<T>::max();
}

template <typename T> constexpr T add(T lhs, T rhs)
{
    if constexpr (std::is_integral_v<T>)
    {
        T result;
        if (__builtin_add_overflow(lhs, rhs, &result)) [[unlikely]]
            return saturated<T>(rhs < 0);
        return result;
    }
    else
        return lhs + rhs;
}

template <typename T> constexpr T subtract(T lhs, T rhs)
{
    if constexpr (std::is_integral_v<T>)
    {
        T result;
        if (__builtin_sub_overflow(lhs, rhs, &result)) [[unlikely]]
            return saturated<T>(rhs > 0);
        return result;
    }
    else
        return lhs - rhs;
}

template <typename T> constexpr T multiply(T lhs, T rhs)
{
    if constexpr (std::is_integral_v<T>)
    {
        T result;
        if (__builtin_mul_overflow(lhs, rhs, &result)) [[unlikely]]
            return saturated<T>((lhs < 0) != (rhs < 0));
        return result;
    }
    else
        return lhs * rhs;
}

// A floating-point value converted to an integer measure is truncated toward
// zero; beyond the range it saturates and NaN becomes 0, where a plain cast
// would be undefined.
template <typename T, typename U> constexpr T convert(U value)
{
    if constexpr (std::is_integral_v<T> && std::is_floating_point_v<U>)
    {
        // 2^63 for a 64-bit T; exactly representable as a double.
        constexpr U limit = static_cast<U>(std::numeric_limits<T>::max()) + 1;
        if (value >= limit)
            return std::numeric_limits<T>::max();
        if (value < -limit)
            return std::numeric_limits<T>::min();
        if (value != value)  // NaN
            return 0;
    }

    return static_cast<T>(value);
}
}  // namespace detail

// A number tagged with what it measures, so that e.g. a distance cannot be
// passed where a load is expected. Holds exactly one value of T. Integer
// arithmetic saturates at the limits of T rather than wrapping.
template <MeasureType Type, typename T> class Measure
{
    T value_ = 0;

  public:
    using value_type = T;

    constexpr Measure() = default;

    template <typename U>
    requires std::is_arithmetic_v<U>
    constexpr explicit Measure(U value)
        : value_(detail::convert<T>(value))
    {
    }

    [[nodiscard]] constexpr T get() const { return value_; }

    constexpr explicit operator double() const
    {
        return static_cast<double>(value_);
    }

    constexpr Measure &operator+=(Measure other)
    {
        value_ = detail::add(value_, other.value_);
        return *this;
    }

    constexpr Measure &operator-=(Measure other)
    {
        value_ = detail::subtract(value_, other.value_);
        return *this;
    }

    constexpr Measure operator-() const
    {
        return Measure(detail::subtract(T(0), value_));
    }

    friend constexpr Measure operator+(Measure lhs, Measure rhs)
    {
        return Measure(detail::add(lhs.value_, rhs.value_));
    }

    friend constexpr Measure operator-(Measure lhs, Measure rhs)
    {
        return Measure(detail::subtract(lhs.value_, rhs.value_));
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
    return Cost(detail::multiply(amount.get(), unitCost.get()));
}

constexpr Cost operator*(Cost unitCost, Distance amount)
{
    return amount * unitCost;
}

constexpr Cost operator*(Duration amount, Cost unitCost)
{
    return Cost(detail::multiply(amount.get(), unitCost.get()));
}

constexpr Cost operator*(Cost unitCost, Duration amount)
{
    return amount * unitCost;
}

// Values that stand for "unconstrained".
inline constexpr std::int64_t UNBOUNDED
    = std::numeric_limits<std::int64_t>::max();
inline constexpr std::size_t UNLIMITED_RELOADS
    = std::numeric_limits<std::size_t>::max();
inline constexpr std::size_t UNLIMITED_STOPS
    = std::numeric_limits<std::size_t>::max();

// Largest time value (window, service, release, travel duration, shift) an
// instance may hold, unless it stands for "unbounded": 2^40, about 35,000
// years in seconds or 35 years in milliseconds. Route schedules add such
// values with plain arithmetic on the hot path, which stays exact for
// routes of millions of stops under this bound.
inline constexpr std::int64_t MAX_TIME = std::int64_t(1) << 40;

// Throws std::invalid_argument naming the field and the limit when value is
// above MAX_TIME and, where allowed, not UNBOUNDED. Fields checked here are
// already known to be >= 0.
inline void checkTimeLimit(Duration value,
                           char const *field,
                           bool mayBeUnbounded = false)
{
    if (value <= Duration(MAX_TIME)
        || (mayBeUnbounded && value == Duration(UNBOUNDED)))
        return;

    throw std::invalid_argument(std::string(field) + " must be <= "
                                + std::to_string(MAX_TIME)
                                + (mayBeUnbounded ? " or unbounded." : "."));
}
}  // namespace trova

#endif  // TROVA_MEASURE_H
