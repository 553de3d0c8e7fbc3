/*
 * Draws a random routing problem from a seed and, separately, audits a finished solution by
 * counting visits. The builder fills a description with depots, clients, groups, shipments and
 * vehicle types, whose location and group numbers must agree with one another, and then turns it
 * into problem data. The audit first walks all routes to tally visits, then compares the tallies
 * with what each client, shipment and group requires. It looks at neither times, loads nor
 * distances, so an empty result says nothing about those. The two halves share no state, and the
 * audit accepts any problem data, provided the solution belongs to it.
 */
#ifndef TROVA_TESTS_RICH_INSTANCE_H
#define TROVA_TESTS_RICH_INSTANCE_H

// A rich random instance that gives every operator family work, and the
// structural rules every solution must keep on such instances.

#include "activity.h"
#include "client_group.h"
#include "measure.h"
#include "problem_data.h"
#include "random_number_generator.h"
#include "solution.h"
#include "tiny_instance.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

namespace rich
{
// Twenty clients (six optional with prizes, a required group of three and
// an optional group of two), six shipments (three optional), time windows
// and release times, two depots and two vehicle types with reloads.
// With severalWindows, each client window is split in two with a gap; with
// vehiclesFirst, every vehicle costs more than any trip could add.
inline trova::ProblemData richInstance(std::uint32_t seed,
                                       bool severalWindows = false,
                                       bool vehiclesFirst = false)
{
    using tiny::Base;
    using tiny::draw;
    using tiny::Vehicle;
    using tiny::Visit;

    // All random values come from this one generator in sequence, so adding or removing a draw
    // changes the values after it. The two flags make no draws of their own and so leave the
    // sequence alone.
    trova::RandomNumberGenerator rng(seed);
    std::size_t const numLocs = 40;

    std::vector<std::int64_t> xs, ys;
    for (std::size_t loc = 0; loc != numLocs; ++loc)
    {
        xs.push_back(draw(rng, 0, 60));
        ys.push_back(draw(rng, 0, 60));
    }

    tiny::Instance inst;
    inst.distances = tiny::manhattan(xs, ys);

    inst.depots = {Base{.location = 0, .twLate = 900, .service = 5},
                   Base{.location = 1, .twLate = 700, .service = 3}};

    // Client idx sits at location 2 + idx, after the two depots, which takes locations 2 to 21.
    for (std::size_t idx = 0; idx != 20; ++idx)
    {
        Visit client{.location = 2 + idx,
                     .service = draw(rng, 1, 10),
                     .delivery = {draw(rng, 1, 8)},
                     .pickup = {draw(rng, 0, 3)}};
        if (rng.rand() < 0.5)
        {
            client.twEarly = draw(rng, 0, 400);
            client.twLate = client.twEarly + draw(rng, 40, 200);
            // Integer division keeps the gap at least as wide as each part: a window from 100 to
            // 140 gives a third of 13, so the parts are 100 to 113 and 127 to 140.
            auto const third = (client.twLate - client.twEarly) / 3;
            if (severalWindows)
                client.windows = {{client.twEarly, client.twEarly + third},
                                  {client.twLate - third, client.twLate}};
        }
        // With split windows the cap still works, because the second part ends at the same twLate.
        if (rng.rand() < 0.2)  // never after the window closes
            client.release = std::min(draw(rng, 0, 300), client.twLate);
        if (idx >= 9)  // optional, in a group or with a prize
        {
            client.required = false;
            client.prize = draw(rng, 10, 120);
        }
        // These ranges must match the member lists given to inst.groups below. Clients 14 to 19
        // stay outside both groups and are the optional ones that stand alone.
        if (idx >= 9 && idx < 12)
            client.group = 0;
        else if (idx >= 12 && idx < 14)
            client.group = 1;
        inst.clients.push_back(client);
    }
    inst.groups = {trova::ClientGroup({9, 10, 11}, true),
                   trova::ClientGroup({12, 13}, false)};

    // Shipment idx uses the location pair 22 + 2 * idx and 23 + 2 * idx, so the last one takes 32
    // and 33, which must stay below numLocs.
    for (std::size_t idx = 0; idx != 6; ++idx)
    {
        auto const pickupEarly = rng.rand() < 0.5 ? draw(rng, 0, 300) : 0;
        // Counting from the pickup's opening leaves at least 100 between the earliest pickup and
        // the latest delivery, for example 200 and 350 when 150 is drawn.
        auto const deliveryLate
            = rng.rand() < 0.5 ? pickupEarly + draw(rng, 100, 300) : tiny::INF;
        inst.shipments.emplace_back(
            22 + 2 * idx,
            23 + 2 * idx,
            trova::Duration(pickupEarly),
            trova::Duration(tiny::INF),
            trova::Duration(draw(rng, 1, 6)),
            trova::Duration(0),
            trova::Duration(deliveryLate),
            trova::Duration(draw(rng, 1, 6)),
            tiny::loads({draw(rng, 2, 9)}),
            trova::Cost(idx >= 3 ? draw(rng, 30, 150) : 0),
            idx < 3);
    }

    inst.vehicleTypes = {Vehicle{.numAvailable = 3,
                                 .capacity = {25},
                                 .fixedCost = vehiclesFirst ? 100'000 : 40,
                                 .twLate = 1000,
                                 .unitDistanceCost = 1,
                                 .reloadDepots = {0, 1},
                                 .maxReloads = 2},
                         Vehicle{.numAvailable = 2,
                                 .capacity = {35},
                                 .startDepot = 1,
                                 .endDepot = 1,
                                 .fixedCost = vehiclesFirst ? 200'000 : 80,
                                 .maxDistance = 300,
                                 .unitDistanceCost = 2,
                                 .reloadDepots = {1},
                                 .maxReloads = 1}};
    return inst.build();
}

// The structural rules every solution keeps; empty when all hold.
inline std::string faults(trova::ProblemData const &data,
                          trova::Solution const &solution)
{
    using trova::ActivityType;

    std::ostringstream out;
    std::vector<int> clientRoutes(data.numClients(), 0);
    std::vector<int> pickups(data.numShipments(), 0);
    std::vector<int> deliveries(data.numShipments(), 0);
    std::vector<std::size_t> used(data.numVehicleTypes(), 0);

    for (auto const &route : solution.routes())
    {
        auto const &vehType = data.vehicleType(route.vehicleType());
        // Counts before comparing, so each route beyond the limit adds a message: four routes of a
        // type with two vehicles give two.
        if (++used[route.vehicleType()] > vehType.numAvailable)
            out << "too many vehicles of type " << route.vehicleType() << "; ";
        if (route.numTrips() > vehType.maxTrips())
            out << "a route has too many trips; ";

        // Trip of the open pickup of each shipment, or -1.
        std::vector<long> openTrip(data.numShipments(), -1);
        for (auto const &visit : route)
        {
            auto const &activity = visit.activity();
            auto const trip = static_cast<long>(visit.trip());
            switch (activity.type)
            {
                case ActivityType::CLIENT:
                    ++clientRoutes[activity.index];
                    break;
                case ActivityType::PICKUP:
                    ++pickups[activity.index];
                    openTrip[activity.index] = trip;
                    break;
                case ActivityType::DELIVERY:
                    ++deliveries[activity.index];
                    // The list starts afresh at -1 for each route, so this catches a delivery
                    // ahead of its pickup, one in a later trip and one whose pickup is on another
                    // route.
                    if (openTrip[activity.index] != trip)
                        out << "shipment " << activity.index
                            << " split or delivered first; ";
                    break;
                default:
                    break;
            }
        }
    }

    // Tests for exactly one visit over all routes, so a repeated visit is reported as well as a
    // missing one.
    for (std::size_t client = 0; client != data.numClients(); ++client)
        if (data.clients()[client].required && clientRoutes[client] != 1)
            out << "required client " << client << " unrouted; ";

    for (std::size_t shipment = 0; shipment != data.numShipments(); ++shipment)
    {
        // Also catches a second delivery within the pickup's trip, which passes the trip check
        // above but leaves one pickup against two deliveries.
        if (pickups[shipment] != deliveries[shipment])
            out << "shipment " << shipment << " incomplete; ";
        if (data.shipments()[shipment].required && pickups[shipment] != 1)
            out << "required shipment " << shipment << " unrouted; ";
    }

    // Group members in the rich instance are not required themselves, so the client loop passes
    // over them and only this rule covers them. With clients 10 and 11 of group 0 both routed, the
    // sum is 2 and the group is reported; with none routed, only a required group is.
    for (std::size_t group = 0; group != data.numGroups(); ++group)
    {
        int routed = 0;
        for (auto const client : data.groups()[group])
            routed += clientRoutes[client];
        if (routed > 1 || (data.groups()[group].required && routed != 1))
            out << "group " << group << " has " << routed << " clients; ";
    }

    return out.str();
}
}  // namespace rich

#endif  // TROVA_TESTS_RICH_INSTANCE_H
