/*
 * Describes a depot as a plain value whose time window, unless given, runs from zero to UNBOUNDED.
 */
#ifndef TROVA_DEPOT_H
#define TROVA_DEPOT_H

#include "measure.h"

#include <cstddef>
#include <string>

namespace trova
{
// Where routes start, end and reload.
struct Depot
{
    std::size_t location;
    Duration serviceDuration;
    Duration twEarly;
    Duration twLate;
    std::string name;

    Depot(std::size_t location,
          Duration twEarly = Duration(0),
          Duration twLate = Duration(UNBOUNDED),
          Duration serviceDuration = Duration(0),
          std::string name = "");

    // Compares the name too, so depots that differ only in name are unequal.
    bool operator==(Depot const &other) const = default;
};
}  // namespace trova

#endif  // TROVA_DEPOT_H
