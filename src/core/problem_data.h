#ifndef TROVA_PROBLEM_DATA_H
#define TROVA_PROBLEM_DATA_H

#include "activity.h"
#include "client.h"
#include "client_group.h"
#include "depot.h"
#include "location.h"
#include "matrix.h"
#include "measure.h"
#include "shipment.h"
#include "vehicle_type.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace trova
{
// The immutable, validated problem instance. Once constructed, every index
// in it is in range and every per-dimension array has numLoadDimensions()
// entries, so the rest of the system reads it without further checks. The
// fleet is bounded too: every vehicle type has between 1 and MAX_VEHICLES
// vehicles and so has the whole instance (numVehicles()), so counts formed
// from vehicles and routes never wrap.
class ProblemData
{
    std::vector<Matrix<Distance>> distanceMatrices_;
    std::vector<Matrix<Duration>> durationMatrices_;
    std::vector<Location> locations_;
    std::vector<Client> clients_;
    std::vector<Depot> depots_;
    std::vector<VehicleType> vehicleTypes_;
    std::vector<ClientGroup> groups_;
    std::vector<Shipment> shipments_;

    std::size_t numVehicles_;
    std::size_t numLoadDimensions_;
    bool hasTimeWindows_;
    bool hasSkills_ = false;
    bool hasStopLimits_ = false;

    // Per stop key, typeWords_ words: bit t of the stop's words is set when
    // vehicle type t has all the stop's skills. Empty without skills.
    std::size_t typeWords_ = 0;
    std::vector<std::uint64_t> servedBy_;

    // Fills servedBy_; throws when a stop has no vehicle type to serve it.
    void computeServedBy();
    bool hasMultipleWindows_;
    bool hasBreaks_ = false;
    bool plainDurations_ = true;  // neither of the two above

  public:
    ProblemData(std::vector<Location> locations,
                std::vector<Client> clients,
                std::vector<Depot> depots,
                std::vector<VehicleType> vehicleTypes,
                std::vector<Matrix<Distance>> distanceMatrices,
                std::vector<Matrix<Duration>> durationMatrices,
                std::vector<ClientGroup> groups = {},
                std::vector<Shipment> shipments = {});

    // Throws on the first inconsistency in the instance.
    void validate() const;

    // A new, validated instance from the given lists and, for each absent
    // one, a copy of this instance's list.
    [[nodiscard]] ProblemData replace(
        std::optional<std::vector<Location>> locations = std::nullopt,
        std::optional<std::vector<Client>> clients = std::nullopt,
        std::optional<std::vector<Depot>> depots = std::nullopt,
        std::optional<std::vector<VehicleType>> vehicleTypes = std::nullopt,
        std::optional<std::vector<Matrix<Distance>>> distanceMatrices
        = std::nullopt,
        std::optional<std::vector<Matrix<Duration>>> durationMatrices
        = std::nullopt,
        std::optional<std::vector<ClientGroup>> groups = std::nullopt,
        std::optional<std::vector<Shipment>> shipments = std::nullopt) const;

    [[nodiscard]] std::vector<Location> const &locations() const
    {
        return locations_;
    }

    [[nodiscard]] std::vector<Client> const &clients() const
    {
        return clients_;
    }

    [[nodiscard]] std::vector<Depot> const &depots() const { return depots_; }

    [[nodiscard]] std::vector<VehicleType> const &vehicleTypes() const
    {
        return vehicleTypes_;
    }

    [[nodiscard]] std::vector<ClientGroup> const &groups() const
    {
        return groups_;
    }

    [[nodiscard]] std::vector<Shipment> const &shipments() const
    {
        return shipments_;
    }

    [[nodiscard]] std::vector<Matrix<Distance>> const &distanceMatrices() const
    {
        return distanceMatrices_;
    }

    [[nodiscard]] std::vector<Matrix<Duration>> const &durationMatrices() const
    {
        return durationMatrices_;
    }

    // Unchecked single-record and matrix access; callers pass valid indices.
    [[nodiscard]] Location const &location(std::size_t idx) const
    {
        return locations_[idx];
    }

    // Location index of a stop: a depot's or client's location, or the
    // location of the shipment step the activity names. Unchecked.
    [[nodiscard]] std::size_t locationOf(Activity const &activity) const
    {
        switch (activity.type)
        {
            case ActivityType::DEPOT:
                return depots_[activity.index].location;
            case ActivityType::CLIENT:
                return clients_[activity.index].location;
            case ActivityType::PICKUP:
                return shipments_[activity.index].pickup.location;
            case ActivityType::DELIVERY:
                break;
        }

        return shipments_[activity.index].delivery.location;
    }

    [[nodiscard]] ClientGroup const &group(std::size_t idx) const
    {
        return groups_[idx];
    }

    [[nodiscard]] VehicleType const &vehicleType(std::size_t idx) const
    {
        return vehicleTypes_[idx];
    }

    [[nodiscard]] Matrix<Distance> const &distanceMatrix(
        std::size_t profile) const
    {
        return distanceMatrices_[profile];
    }

    [[nodiscard]] Matrix<Duration> const &durationMatrix(
        std::size_t profile) const
    {
        return durationMatrices_[profile];
    }

    // Whether the profile's durations are its distances, held once.
    [[nodiscard]] bool sharesMatrices(std::size_t profile) const
    {
        return distanceMatrices_[profile].sharesElements(
            durationMatrices_[profile]);
    }

    [[nodiscard]] std::size_t numLocations() const { return locations_.size(); }
    [[nodiscard]] std::size_t numClients() const { return clients_.size(); }
    [[nodiscard]] std::size_t numDepots() const { return depots_.size(); }
    [[nodiscard]] std::size_t numGroups() const { return groups_.size(); }
    [[nodiscard]] std::size_t numShipments() const { return shipments_.size(); }

    [[nodiscard]] std::size_t numVehicleTypes() const
    {
        return vehicleTypes_.size();
    }

    [[nodiscard]] std::size_t numVehicles() const { return numVehicles_; }

    [[nodiscard]] std::size_t numProfiles() const
    {
        return distanceMatrices_.size();
    }

    [[nodiscard]] std::size_t numLoadDimensions() const
    {
        return numLoadDimensions_;
    }

    [[nodiscard]] bool hasTimeWindows() const { return hasTimeWindows_; }

    // Whether some stop needs skills; without, every type serves every stop.
    [[nodiscard]] bool hasSkills() const { return hasSkills_; }

    // Whether some vehicle type bounds its number of stops.
    [[nodiscard]] bool hasStopLimits() const { return hasStopLimits_; }

    // Index of a client or shipment among all of them, clients first; both
    // ends of a shipment share it. Unchecked; not for depots.
    [[nodiscard]] std::size_t stopKey(Activity const &activity) const
    {
        return activity.type == ActivityType::CLIENT
                   ? activity.index
                   : clients_.size() + activity.index;
    }

    // Whether vehicle type vehType may serve the stop with the given key.
    [[nodiscard]] bool serves(std::size_t vehType, std::size_t key) const
    {
        if (!hasSkills_)
            return true;

        auto const word = servedBy_[key * typeWords_ + vehType / 64];
        return (word >> (vehType % 64)) & 1;
    }

    // The same for an activity; depots are served by every type.
    [[nodiscard]] bool serves(std::size_t vehType,
                              Activity const &activity) const
    {
        return activity.type == ActivityType::DEPOT
               || serves(vehType, stopKey(activity));
    }

    // The vehicle types that may serve the stop, one bit each: only with
    // skills and at most 64 vehicle types.
    [[nodiscard]] std::uint64_t servingTypes(std::size_t key) const
    {
        return servedBy_[key];
    }

    // Whether some client or shipment step has more than one time window:
    // durations are then folded as duration profiles.
    [[nodiscard]] bool hasMultipleWindows() const
    {
        return hasMultipleWindows_;
    }

    // Whether some vehicle type takes breaks.
    [[nodiscard]] bool hasBreaks() const { return hasBreaks_; }

    // Neither several windows nor breaks: every route's duration is one
    // fold of duration segments.
    [[nodiscard]] bool plainDurations() const { return plainDurations_; }
};
}  // namespace trova

#endif  // TROVA_PROBLEM_DATA_H
