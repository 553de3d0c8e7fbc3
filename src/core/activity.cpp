#include "activity.h"

#include <cerrno>
#include <cstdlib>
#include <limits>
#include <ostream>
#include <stdexcept>

using trova::Activity;
using trova::ActivityType;

namespace
{
// Unsigned decimal conversion with the C library's rules (leading blanks and a
// sign accepted, trailing text ignored), limited to 32 bits so that the result
// does not depend on the width of unsigned long.
std::size_t parseIndex(std::string const &text)
{
    char const *begin = text.c_str();
    char *end = nullptr;

    errno = 0;
    unsigned long long const value = std::strtoull(begin, &end, 10);
    bool const outOfRange = errno == ERANGE;

    if (end == begin)
        throw std::invalid_argument("stoul");

    if (outOfRange || value > std::numeric_limits<std::uint32_t>::max())
        throw std::out_of_range("stoul");

    return static_cast<std::size_t>(value);
}

char letterOf(ActivityType type)
{
    switch (type)
    {
        case ActivityType::DEPOT:
            return 'D';
        case ActivityType::CLIENT:
            return 'C';
        case ActivityType::PICKUP:
            return 'L';
        case ActivityType::DELIVERY:
            return 'U';
    }

    throw std::invalid_argument("Activity type not understood.");
}

ActivityType typeOf(std::string const &text)
{
    if (!text.empty())
        switch (text.front())
        {
            case 'D':
                return ActivityType::DEPOT;
            case 'C':
                return ActivityType::CLIENT;
            case 'L':
                return ActivityType::PICKUP;
            case 'U':
                return ActivityType::DELIVERY;
            default:
                break;
        }

    throw std::invalid_argument("Activity type not understood.");
}
}  // namespace

Activity::Activity(std::string const &text)
    : type(typeOf(text)),
      index(parseIndex(text.substr(1)))
{
}

std::ostream &trova::operator<<(std::ostream &out, Activity const &activity)
{
    // Resolve the letter first so that a bad type writes nothing.
    char const letter = letterOf(activity.type);
    return out << letter << activity.index;
}
