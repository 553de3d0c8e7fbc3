#ifndef TROVA_LOCATION_H
#define TROVA_LOCATION_H

#include "measure.h"

#include <string>

namespace trova
{
// A point in the plane. Distances and durations come from the matrices, so
// the coordinates are informational only and are not checked.
struct Location
{
    Coordinate x;
    Coordinate y;
    std::string name;

    Location(Coordinate x, Coordinate y, std::string name = "");

    // Compares the raw doubles, so a NaN coordinate is never equal.
    bool operator==(Location const &other) const;
};
}  // namespace trova

#endif  // TROVA_LOCATION_H
