#ifndef TROVA_ACTIVITY_H
#define TROVA_ACTIVITY_H

#include <cstddef>
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <string>

namespace trova
{
enum class ActivityType : std::int32_t
{
    DEPOT = 0,
    CLIENT = 1,
    PICKUP = 2,
    DELIVERY = 3,
};

// One stop of a route: a depot, a client, or one end of a shipment. The index
// points into the depots, clients or shipments according to the type.
struct Activity
{
    ActivityType type;
    std::size_t index;

    Activity(ActivityType type, std::size_t index)
        : type(type),
          index(index)
    {
    }

    // Parses the text form: a letter D, C, L or U followed by the index.
    explicit Activity(std::string const &text);

    bool operator==(Activity const &other) const = default;
};

// Writes the letter of the type followed by the index, e.g. C12.
std::ostream &operator<<(std::ostream &out, Activity const &activity);
}  // namespace trova

template <> struct std::hash<trova::Activity>
{
    std::size_t operator()(trova::Activity const &activity) const noexcept
    {
        auto const type = static_cast<std::int64_t>(activity.type);
        return (static_cast<std::uint64_t>(type) << 20)
               + static_cast<std::uint64_t>(activity.index);
    }
};

#endif  // TROVA_ACTIVITY_H
