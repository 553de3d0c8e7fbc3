// Conversion of R numbers into core measures, with R errors that name the
// offending column.
#ifndef NALTO_CONVERT_H
#define NALTO_CONVERT_H

#include "arguments.h"
#include "time_window.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace nalto
{
// An exactly integral double of magnitude at most 2^53, as a 64-bit integer.
// Raises an R error naming the label otherwise.
std::int64_t as_i64(double value, char const *label);

// As as_i64, but a non-finite value means "unconstrained".
std::int64_t asOpenMeasure(double value, char const *label);

// Infinity means no limit; NaN, NA and negative values are refused.
std::size_t asReloadLimit(double value);

// Infinity means no limit; anything but a whole number >= 1 is refused.
std::size_t asStopLimit(double value);

// A 0-based R index used as given: negative and NA become huge indices that
// the core's range checks refuse.
inline std::size_t asIndex(int value)
{
    return static_cast<std::size_t>(static_cast<std::int64_t>(value));
}

// A count or index for R: its low 32 bits as an R integer.
inline int lowBits(std::size_t value)
{
    return static_cast<int>(value);
}

inline bool asFlag(int value)
{
    return value == TRUE;
}

// The number of vehicles of a type. NA and negative values are refused
// here: taken as sizes they would wrap to huge fleets.
std::size_t asFleetSize(int value);

// Absent for negative values and NA.
inline std::optional<std::size_t> asOptionalIndex(int value)
{
    if (value < 0)
        return std::nullopt;
    return static_cast<std::size_t>(value);
}

// Element i of a list, which must be an R integer vector, as indices.
std::vector<std::size_t> asIndexList(List const &list, R_xlen_t i);

// Element i of a list of windows, which must be an R double vector of
// pairs early, late (converted like the window columns, with the labels
// given); empty for a stop with the single window of its columns.
std::vector<trova::TimeWindow> asWindows(List const &list,
                                         R_xlen_t i,
                                         char const *earlyLabel,
                                         char const *lateLabel);

// Raises an R error naming the argument when its length is shorter than the
// number of records it describes.
void checkLength(R_xlen_t length,
                 R_xlen_t needed,
                 char const *argument,
                 char const *entity);
}  // namespace nalto

#endif  // NALTO_CONVERT_H
