#ifndef TROVA_CLIENT_H
#define TROVA_CLIENT_H

#include "measure.h"
#include "time_window.h"

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace trova
{
// A visit to a location, with service, time windows, release time, prize and
// per-dimension delivery and pickup amounts. twEarly and twLate are the
// start of the first window and the end of the last; `windows` lists all
// windows when there are several, and is empty for one. `delivery` and `pickup`
// always have the same length: the shorter is padded with zeros.
struct Client
{
    std::size_t location;
    Duration serviceDuration;
    Duration twEarly;
    Duration twLate;
    std::vector<Load> delivery;
    std::vector<Load> pickup;
    Duration releaseTime;
    Cost prize;
    bool required;
    std::optional<std::size_t> group;
    std::string name;
    // Skill indices a vehicle type must all have to serve the client.
    std::vector<std::size_t> skills;
    std::vector<TimeWindow> windows;

    // Given windows replace twEarly and twLate by their hull.
    Client(std::size_t location,
           std::vector<Load> delivery = {},
           std::vector<Load> pickup = {},
           Duration serviceDuration = Duration(0),
           Duration twEarly = Duration(0),
           Duration twLate = Duration(UNBOUNDED),
           Duration releaseTime = Duration(0),
           Cost prize = Cost(0),
           bool required = true,
           std::optional<std::size_t> group = std::nullopt,
           std::string name = "",
           std::vector<TimeWindow> windows = {});

    bool operator==(Client const &other) const = default;
};
}  // namespace trova

#endif  // TROVA_CLIENT_H
