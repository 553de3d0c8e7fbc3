#ifndef TROVA_VEHICLE_TYPE_H
#define TROVA_VEHICLE_TYPE_H

#include "measure.h"

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace trova
{
// Upper bound on the number of vehicles, per type and over a whole instance.
// The search keeps one route per vehicle whether used or not (about 1.6 kB
// each before any stop is added), plus per-vehicle bookkeeping in the random
// solution and the local search, so a million vehicles already costs some
// 1.6 GB. Real fleets are orders of magnitude smaller (even "one vehicle per
// client" stays far below it), and larger counts are almost always a wrapped
// negative or a placeholder for "unlimited"; they are refused instead of
// exhausting memory.
inline constexpr std::size_t MAX_VEHICLES = 1'000'000;

// A pause of the driver: it starts within [twEarly, twLate] and lasts
// duration. `id` is the caller's number for it, kept for reporting.
struct VehicleBreak
{
    Duration twEarly;
    Duration twLate;
    Duration duration;
    std::size_t id = 0;

    bool operator==(VehicleBreak const &other) const = default;
};

// Most breaks a vehicle type takes: the best placement of k breaks costs
// O(stops^k) per evaluation.
inline constexpr std::size_t MAX_BREAKS = 3;

// A fleet of identical vehicles. `capacity` and `initialLoad` always have the
// same length: the shorter is padded with zeros.
struct VehicleType
{
    std::size_t numAvailable;
    std::size_t startDepot;
    std::size_t endDepot;
    std::vector<Load> capacity;
    Duration twEarly;
    Duration twLate;
    Duration shiftDuration;
    Distance maxDistance;
    // Most clients, pickups and deliveries a route visits, over all trips;
    // next to the other limits that every costing reads.
    std::size_t maxStops = UNLIMITED_STOPS;
    Cost fixedCost;
    Cost unitDistanceCost;
    Cost unitDurationCost;
    std::size_t profile;
    Duration startLate;
    std::vector<Load> initialLoad;
    std::vector<std::size_t> reloadDepots;
    std::size_t maxReloads;
    Duration maxOvertime;
    Cost unitOvertimeCost;
    Duration maxDuration;  // shiftDuration + maxOvertime, capped at UNBOUNDED
    std::string name;
    // The type serves a stop only when these include all the stop's skills.
    std::vector<std::size_t> skills;
    // Each route of the type takes each of these once, in this order (that
    // of their windows); an empty route takes none.
    std::vector<VehicleBreak> breaks;

    // An absent startLate takes the value of twLate.
    VehicleType(std::size_t numAvailable = 1,
                std::vector<Load> capacity = {},
                std::size_t startDepot = 0,
                std::size_t endDepot = 0,
                Cost fixedCost = Cost(0),
                Duration twEarly = Duration(0),
                Duration twLate = Duration(UNBOUNDED),
                Duration shiftDuration = Duration(UNBOUNDED),
                Distance maxDistance = Distance(UNBOUNDED),
                Cost unitDistanceCost = Cost(0),
                Cost unitDurationCost = Cost(0),
                std::size_t profile = 0,
                std::optional<Duration> startLate = std::nullopt,
                std::vector<Load> initialLoad = {},
                std::vector<std::size_t> reloadDepots = {},
                std::size_t maxReloads = UNLIMITED_RELOADS,
                Duration maxOvertime = Duration(0),
                Cost unitOvertimeCost = Cost(0),
                std::string name = "");

    // Maximum number of trips a route of this type may make.
    [[nodiscard]] std::size_t maxTrips() const
    {
        if (reloadDepots.empty())
            return 1;

        return maxReloads == UNLIMITED_RELOADS ? UNLIMITED_RELOADS
                                               : maxReloads + 1;
    }

    // A new vehicle type from the given values and, for every absent one,
    // this type's current value (an absent startLate keeps the stored
    // startLate, not twLate). Runs all constructor checks.
    [[nodiscard]] VehicleType replace(
        std::optional<std::size_t> numAvailable = std::nullopt,
        std::optional<std::vector<Load>> capacity = std::nullopt,
        std::optional<std::size_t> startDepot = std::nullopt,
        std::optional<std::size_t> endDepot = std::nullopt,
        std::optional<Cost> fixedCost = std::nullopt,
        std::optional<Duration> twEarly = std::nullopt,
        std::optional<Duration> twLate = std::nullopt,
        std::optional<Duration> shiftDuration = std::nullopt,
        std::optional<Distance> maxDistance = std::nullopt,
        std::optional<Cost> unitDistanceCost = std::nullopt,
        std::optional<Cost> unitDurationCost = std::nullopt,
        std::optional<std::size_t> profile = std::nullopt,
        std::optional<Duration> startLate = std::nullopt,
        std::optional<std::vector<Load>> initialLoad = std::nullopt,
        std::optional<std::vector<std::size_t>> reloadDepots = std::nullopt,
        std::optional<std::size_t> maxReloads = std::nullopt,
        std::optional<Duration> maxOvertime = std::nullopt,
        std::optional<Cost> unitOvertimeCost = std::nullopt,
        std::optional<std::string> name = std::nullopt,
        std::optional<std::vector<std::size_t>> skills = std::nullopt,
        std::optional<std::size_t> maxStops = std::nullopt,
        std::optional<std::vector<VehicleBreak>> breaks = std::nullopt) const;

    // maxDuration is left out: it follows from the other members.
    bool operator==(VehicleType const &other) const;
};
}  // namespace trova

#endif  // TROVA_VEHICLE_TYPE_H
