/*
 * Turns R doubles, integers and list elements into the core's 64-bit measures, sizes, index lists
 * and time windows. Scalar checks run before each cast, because casting a double that is NaN or
 * out of range to an integer is undefined. Window bounds pass through the same scalar conversions,
 * so a bad value inside a list raises the same labelled R error as one in a column.
 */
#include "convert.h"

#include <cpp11/protect.hpp>

#include <cfloat>
#include <cmath>
#include <limits>

namespace
{
constexpr double TWO_POW_53 = 9007199254740992.0;
}

std::int64_t nalto::as_i64(double value, char const *label)
{
    // Negated so that NaN, for which every comparison is false, is refused along with the
    // infinities.
    if (!(std::fabs(value) <= DBL_MAX))
        cpp11::stop(
            "%s must be finite; use the 'unconstrained' value (Inf) only "
            "where allowed.",
            label);

    if (value != std::floor(value))
        cpp11::stop(
            "%s must be an integer (Trova uses integer measures); got %g. "
            "Rescale the data if necessary.",
            label,
            value);

    // The bound itself passes. Above it doubles are at least 2 apart, so an integer could already
    // have been rounded to its neighbour before arriving here.
    if (std::fabs(value) > TWO_POW_53)
        cpp11::stop(
            "%s exceeds 2^53 and is not exactly representable as a double.",
            label);

    return static_cast<std::int64_t>(value);
}

std::int64_t nalto::asOpenMeasure(double value, char const *label)
{
    if (!std::isfinite(value))
        return std::numeric_limits<std::int64_t>::max();
    return as_i64(value, label);
}

std::size_t nalto::asReloadLimit(double value)
{
    // Must come before the range test below, which would refuse negative infinity.
    if (std::isinf(value))
        return std::numeric_limits<std::size_t>::max();

    // Truncating NaN or a negative number into an unsigned count is undefined.
    if (std::isnan(value) || value < 0)
        cpp11::stop("max_reloads (vehicle) must be >= 0 or Inf; got %g.",
                    value);

    // The largest 64-bit count, 2^64 - 1, has no double of its own and rounds up to 2^64, hence
    // the literal and the >=.
    if (value >= 18446744073709551616.0)  // 2^64: beyond any count
        return std::numeric_limits<std::size_t>::max();

    // Drops any fraction: 2.7 becomes 2.
    return static_cast<std::size_t>(value);
}

std::size_t nalto::asStopLimit(double value)
{
    // Infinity equals its own floor, so the whole-number test below would not catch it.
    if (std::isinf(value) && value > 0)
        return std::numeric_limits<std::size_t>::max();

    if (std::isnan(value) || value < 1 || value != std::floor(value))
        cpp11::stop(
            "max_stops (vehicle) must be a whole number >= 1 or Inf; got %g.",
            value);

    if (value >= 18446744073709551616.0)  // 2^64: beyond any count
        return std::numeric_limits<std::size_t>::max();

    return static_cast<std::size_t>(value);
}

std::size_t nalto::asFleetSize(int value)
{
    // NA_INTEGER is the smallest int, so the negative test would catch it too, but would report it
    // as -2147483648.
    if (value == NA_INTEGER)
        cpp11::stop("num_available (vehicle) must not be NA.");
    if (value < 0)
        cpp11::stop("num_available (vehicle) must be >= 0; got %d.", value);
    return static_cast<std::size_t>(value);
}

std::vector<std::size_t> nalto::asIndexList(List const &list, R_xlen_t i)
{
    Integers const indices(list[i]);  // refuses anything but integers

    std::vector<std::size_t> result;
    result.reserve(indices.size());
    // NA and negative entries are not refused here; they wrap to huge indices.
    for (int const index : indices)
        result.push_back(asIndex(index));
    return result;
}

std::vector<trova::TimeWindow> nalto::asWindows(List const &list,
                                                R_xlen_t i,
                                                char const *earlyLabel,
                                                char const *lateLabel)
{
    Doubles const values(list[i]);  // refuses anything but doubles
    if (values.size() % 2 != 0)
        cpp11::stop("%s: the windows of record %.0f have an odd number of "
                    "values; expected pairs of start and end.",
                    earlyLabel,
                    static_cast<double>(i + 1));

    std::vector<trova::TimeWindow> windows;
    windows.reserve(static_cast<std::size_t>(values.size() / 2));
    // Steps over pairs, which the even length checked above keeps in range: 0, 10, 20, Inf gives a
    // window from 0 to 10 and one from 20 with no upper limit.
    for (R_xlen_t idx = 0; idx < values.size(); idx += 2)
        windows.push_back(
            {trova::Duration(as_i64(values[idx], earlyLabel)),
             trova::Duration(asOpenMeasure(values[idx + 1], lateLabel))});
    return windows;
}

void nalto::checkLength(R_xlen_t length,
                        R_xlen_t needed,
                        char const *argument,
                        char const *entity)
{
    // Only a shortfall is refused; surplus elements pass. Lengths are printed as doubles because
    // R_xlen_t can exceed an int.
    if (length < needed)
        cpp11::stop("%s has %.0f elements; expected one per %s (%.0f).",
                    argument,
                    static_cast<double>(length),
                    entity,
                    static_cast<double>(needed));
}
