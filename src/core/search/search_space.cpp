#include "search_space.h"
#include "fleet_layout.h"

#include <algorithm>
#include <bit>
#include <cstdint>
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
      promising_(data.numClients() + data.numShipments()),
      queued_(data.numClients() + data.numShipments())
{
    if (neighbours.size() != numClients_ + numShipments_)
        throw std::runtime_error(
            "Neighbourhood dimension does not match problem dimension.");

    setNeighbours(std::move(neighbours));

    activityOrder_.reserve(numClients_ + numShipments_);
    for (std::size_t client = 0; client != numClients_; ++client)
        activityOrder_.emplace_back(ActivityType::CLIENT, client);
    for (std::size_t shipment = 0; shipment != numShipments_; ++shipment)
        activityOrder_.emplace_back(ActivityType::PICKUP, shipment);

    rank_.resize(activityOrder_.size());
    for (std::size_t pos = 0; pos != activityOrder_.size(); ++pos)
        rank_[bitOf(activityOrder_[pos])] = pos;

    // The search solution lays out the routes type by type, in type order.
    std::size_t firstRoute = 0;
    vehTypeOrder_.reserve(data.numVehicleTypes());
    for (std::size_t vehType = 0; vehType != data.numVehicleTypes(); ++vehType)
    {
        vehTypeOrder_.emplace_back(vehType, firstRoute);
        firstRoute += numSearchRoutes(data, vehType);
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

    neighbours_ = std::move(neighbours);

    // The keys were checked above, and there is one per client and shipment.
    lists_.assign(numClients_ + numShipments_, nullptr);
    for (auto const &[key, list] : neighbours_)
        if (key.index < (key.type == ActivityType::CLIENT ? numClients_
                                                           : numShipments_))
            lists_[key.type == ActivityType::CLIENT ? key.index
                                                    : numClients_ + key.index]
                = &list;
}

void SearchSpace::shuffle(RandomNumberGenerator &rng)
{
    // A search that follows a ruin takes up a few dozen stops, so on a large
    // instance a full shuffle before every run would cost more than the
    // run: there the order changes by a bounded number of random exchanges,
    // which mix any stretch of it again long before the search comes back.
    // The marks move with their stops.
    auto const size = activityOrder_.size();
    if (size <= FULL_SHUFFLE_SIZE)
    {
        rng.shuffle(activityOrder_.begin(), activityOrder_.end());
        for (std::size_t pos = 0; pos != size; ++pos)
        {
            auto const bit = bitOf(activityOrder_[pos]);
            rank_[bit] = pos;
            queued_[pos] = promising_[bit];
        }
    }
    else
        for (std::size_t step = 0; step != FULL_SHUFFLE_SIZE; ++step)
        {
            auto const lhs = rng.randBelow(size);
            auto const rhs = rng.randBelow(size);
            std::swap(activityOrder_[lhs], activityOrder_[rhs]);
            rank_[bitOf(activityOrder_[lhs])] = lhs;
            rank_[bitOf(activityOrder_[rhs])] = rhs;
            bool const atLhs = queued_[lhs];
            queued_[lhs] = static_cast<bool>(queued_[rhs]);
            queued_[rhs] = atLhs;
        }
    rng.shuffle(vehTypeOrder_.begin(), vehTypeOrder_.end());
}

std::size_t SearchSpace::nextPromising(std::size_t from) const
{
    auto const size = activityOrder_.size();
    auto const &blocks = queued_.data();
    constexpr std::size_t bits = 64;
    auto block = from / bits;
    if (from >= size)
        return size;

    auto word = blocks[block] & (~std::uint64_t(0) << (from % bits));
    while (word == 0)
    {
        if (++block == blocks.size())
            return size;
        word = blocks[block];
    }

    // Bits past the order's end (set by markAllPromising) read as the end.
    return std::min(size,
                    block * bits + static_cast<std::size_t>(std::countr_zero(word)));
}
