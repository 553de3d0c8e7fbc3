#ifndef TROVA_TESTS_LAYOUT_RULES_H
#define TROVA_TESTS_LAYOUT_RULES_H

// Facts about one route of an operator_world layout, read from its stops
// alone (positions as in placeOf: 0 is the start depot, stop k at k), for
// the oracles of the tail-swap and reload operators.

#include "activity.h"
#include "operator_world.h"
#include "problem_data.h"
#include "random_number_generator.h"
#include "tiny_instance.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace layout_rules
{
using trova::Activity;
using trova::ActivityType;

using Stops = std::vector<Activity>;

inline bool isDepot(Activity const &stop)
{
    return stop.type == ActivityType::DEPOT;
}

// Holds a client or a shipment (reload depots alone do not count).
inline bool used(Stops const &stops)
{
    return std::any_of(stops.begin(),
                       stops.end(),
                       [](Activity const &stop)
                       {
                           return stop.type == ActivityType::CLIENT
                                  || stop.type == ActivityType::PICKUP;
                       });
}

inline std::size_t numTrips(Stops const &stops)
{
    return 1
           + static_cast<std::size_t>(
               std::count_if(stops.begin(), stops.end(), isDepot));
}

// Trip of position idx (the start depot is on the first).
inline std::size_t tripOf(Stops const &stops, std::size_t idx)
{
    return idx == 0 ? 0 : operator_world::tripAt(stops, idx);
}

// Whether some shipment is picked up at or before idx and delivered after.
inline bool openAt(Stops const &stops, std::size_t idx)
{
    std::int64_t open = 0;
    for (std::size_t pos = 1; pos <= idx; ++pos)
        if (stops[pos - 1].type == ActivityType::PICKUP)
            ++open;
        else if (stops[pos - 1].type == ActivityType::DELIVERY)
            --open;
    return open != 0;
}

inline Activity depot(std::size_t idx)
{
    return {ActivityType::DEPOT, idx};
}

// Eight clients at locations 1..8, two shipments, four vehicles of one type
// with reloads at depot 0 (up to maxReloads of them) and random asymmetric
// distances. Without loads, windows and duration costs every delta, also a
// non-negative one, is exact.
inline trova::ProblemData exactInstance(std::size_t maxReloads = 3,
                                        std::size_t numVehicles = 4)
{
    tiny::Instance inst;
    for (std::size_t client = 0; client != 8; ++client)
        inst.clients.push_back(tiny::Visit{.location = client + 1});

    inst.shipments = {tiny::Parcel{.from = 9, .to = 10},
                      tiny::Parcel{.from = 11, .to = 3}};
    inst.vehicleTypes = {tiny::Vehicle{.numAvailable = numVehicles,
                                       .fixedCost = 100,
                                       .unitDistanceCost = 1,
                                       .reloadDepots = {0},
                                       .maxReloads = maxReloads}};

    trova::RandomNumberGenerator rng(17);
    std::size_t const numLocs = 12;
    inst.distances.clear();
    for (std::size_t from = 0; from != numLocs; ++from)
        for (std::size_t to = 0; to != numLocs; ++to)
            inst.distances.push_back(from == to ? 0 : tiny::draw(rng, 1, 60));

    return inst.build();
}
}  // namespace layout_rules

#endif  // TROVA_TESTS_LAYOUT_RULES_H
