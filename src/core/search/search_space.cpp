/*
 * Checks and stores the neighbour lists that steer the search, and builds two orders, one over
 * clients and pickups and one over vehicle types. Both start out in index order and stay so until
 * shuffle() is called. The constructor passes its lists through setNeighbours(), so first and
 * later lists meet the same checks on their keys.
 */
#include "search_space.h"

#include <algorithm>
#include <sstream>
#include <stdexcept>
#include <string>

using trova::ActivityType;
using trova::search::SearchSpace;

namespace
{
std::string textOf(trova::Activity const &activity)
{
    std::ostringstream out;
    out << activity;
    return out.str();
}
}  // namespace

SearchSpace::SearchSpace(ProblemData const &data, Neighbours neighbours)
    : numClients_(data.numClients()),
      numShipments_(data.numShipments()),
      promising_(data.numClients() + data.numShipments())
{
    // setNeighbours() compares sizes only with lists already held, and none are held yet, so the
    // first size check has to happen here.
    if (neighbours.size() != numClients_ + numShipments_)
        throw std::runtime_error(
            "Neighbourhood dimension does not match problem dimension.");

    setNeighbours(std::move(neighbours));

    activityOrder_.reserve(numClients_ + numShipments_);
    for (std::size_t client = 0; client != numClients_; ++client)
        activityOrder_.emplace_back(ActivityType::CLIENT, client);
    for (std::size_t shipment = 0; shipment != numShipments_; ++shipment)
        activityOrder_.emplace_back(ActivityType::PICKUP, shipment);

    // The search solution lays out the routes type by type, in type order.
    std::size_t firstRoute = 0;
    vehTypeOrder_.reserve(data.numVehicleTypes());
    for (std::size_t vehType = 0; vehType != data.numVehicleTypes(); ++vehType)
    {
        // With 3 vehicles of type 0 and 2 of type 1 the entries are (0, 0) and (1, 3). Pairing
        // them keeps each first route with its type through a shuffle.
        vehTypeOrder_.emplace_back(vehType, firstRoute);
        firstRoute += data.vehicleType(vehType).numAvailable;
    }
}

void SearchSpace::setNeighbours(Neighbours neighbours)
{
    if (!neighbours_.empty() && neighbours.size() != neighbours_.size())
        throw std::runtime_error("Neighbourhood dimensions do not match.");

    for (auto const &[key, list] : neighbours)
    {
        if (key.type != ActivityType::CLIENT
            && key.type != ActivityType::PICKUP)
            throw std::runtime_error(
                "Expected neighbourhoods for clients and pickups, not "
                + textOf(key) + ".");

        if (std::find(list.begin(), list.end(), key) != list.end())
            throw std::runtime_error("Neighbourhood of " + textOf(key)
                                     + " contains itself.");
    }

    // The move comes last, so that a throw above leaves the old lists untouched.
    neighbours_ = std::move(neighbours);
}

void SearchSpace::shuffle(RandomNumberGenerator &rng)
{
    rng.shuffle(activityOrder_.begin(), activityOrder_.end());
    rng.shuffle(vehTypeOrder_.begin(), vehTypeOrder_.end());
}
