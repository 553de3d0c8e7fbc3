/*
 * Builds a depot, throwing std::invalid_argument when its service duration is negative or its time
 * window is reversed or starts below zero.
 */
#include "depot.h"

#include <stdexcept>
#include <utility>

using trova::Depot;

Depot::Depot(std::size_t location,
             Duration twEarly,
             Duration twLate,
             Duration serviceDuration,
             std::string name)
    : location(location),
      serviceDuration(serviceDuration),
      twEarly(twEarly),
      twLate(twLate),
      name(std::move(name))
{
    if (serviceDuration < Duration(0))
        throw std::invalid_argument("service_duration must be >= 0.");

    // A window of a single instant passes, as only twLate below twEarly is refused.
    if (twLate < twEarly)
        throw std::invalid_argument("tw_early must be <= tw_late.");

    if (twEarly < Duration(0))
        throw std::invalid_argument("tw_early must be >= 0.");

    checkTimeLimit(serviceDuration, "service_duration");
    checkTimeLimit(twEarly, "tw_early");
    // Only twLate, whose default is UNBOUNDED, is passed with true.
    checkTimeLimit(twLate, "tw_late", true);
}
