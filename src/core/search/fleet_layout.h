#ifndef TROVA_SEARCH_FLEET_LAYOUT_H
#define TROVA_SEARCH_FLEET_LAYOUT_H

#include "problem_data.h"

#include <algorithm>
#include <cstddef>

namespace trova::search
{
// Routes the search keeps for a vehicle type: one per vehicle, but never
// more than there are stops. Every route in use holds a stop, loading fills
// a type's routes from its first, and a route opens only as the first empty
// one of its type, so the routes beyond that count are never used: a fleet
// far larger than the instance costs neither memory nor time.
[[nodiscard]] inline std::size_t numSearchRoutes(ProblemData const &data,
                                                 std::size_t vehicleType)
{
    auto const stops = data.numClients() + data.numShipments();
    return std::min<std::size_t>(data.vehicleType(vehicleType).numAvailable,
                                 std::max<std::size_t>(stops, 1));
}

// The routes of all vehicle types, laid out type by type.
[[nodiscard]] inline std::size_t numSearchRoutes(ProblemData const &data)
{
    std::size_t total = 0;
    for (std::size_t type = 0; type != data.numVehicleTypes(); ++type)
        total += numSearchRoutes(data, type);
    return total;
}
}  // namespace trova::search

#endif  // TROVA_SEARCH_FLEET_LAYOUT_H
