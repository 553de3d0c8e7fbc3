/*
 * Constructs locations and compares them by coordinates and name.
 */
#include "location.h"

#include <utility>

using trova::Location;

Location::Location(Coordinate x, Coordinate y, std::string name)
    : x(x),
      y(y),
      name(std::move(name))
{
}

bool Location::operator==(Location const &other) const
{
    // Exact comparison without tolerance, though 0.0 equals -0.0.
    return x.get() == other.x.get() && y.get() == other.y.get()
           && name == other.name;
}
