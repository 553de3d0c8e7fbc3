#ifndef TROVA_TIME_WINDOW_H
#define TROVA_TIME_WINDOW_H

#include "measure.h"

#include <string>
#include <vector>

namespace trova
{
// One interval in which service at a stop may start.
struct TimeWindow
{
    Duration early;
    Duration late;

    bool operator==(TimeWindow const &other) const = default;
};

// The largest number of windows one stop may have.
inline constexpr std::size_t MAX_WINDOWS = 4;

// The time open for service: the windows' summed lengths, or late - early
// for a single window (windows empty).
Duration openTime(std::vector<TimeWindow> const &windows,
                  Duration early,
                  Duration late);

// Throws std::invalid_argument, naming what, unless the windows are sorted,
// do not overlap (touching is allowed), each has early <= late, starts at
// or after 0 and stays within the time limits, and there are at most
// MAX_WINDOWS of them.
void checkWindows(std::vector<TimeWindow> const &windows,
                  std::string const &what);
}  // namespace trova

#endif  // TROVA_TIME_WINDOW_H
