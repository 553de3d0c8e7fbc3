/*
 * Builds starting routes by merging one-client routes greedily. Candidate links between
 * neighbouring required clients are scored and sorted by gain, then tried once each against linked
 * lists of clients, with route totals kept at each route's first client. Finished chains are read
 * off from the clients that have no predecessor. savingsRoutes checks only capacity and the number
 * of vehicles and reads only vehicle type 0, so savingsApply must have returned true for the same
 * data first.
 */
#include "savings.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>

namespace trova::search
{
namespace
{
// Marks a missing link; no client index can equal it, as indices stay below the client count.
constexpr auto NONE = std::numeric_limits<std::size_t>::max();

struct Saving
{
    double value;
    std::uint32_t from;  // joins the route ending at from
    std::uint32_t to;    // to the route starting at to
};
}  // namespace

bool savingsApply(ProblemData const &data)
{
    // The type count is tested first because the code below reads type 0. The bound on clients
    // keeps every index within the 32 bits that Saving stores.
    if (data.numVehicleTypes() != 1 || data.numShipments() != 0
        || data.numGroups() != 0 || data.hasTimeWindows() || data.hasSkills()
        || data.hasStopLimits() || data.numClients() == 0
        || data.numClients() > std::numeric_limits<std::uint32_t>::max())
        return false;

    auto const &vehicle = data.vehicleType(0);
    auto const unbounded = [](auto value)
    { return value.get() == UNBOUNDED; };
    if (vehicle.twEarly.get() != 0 || !unbounded(vehicle.twLate)
        || !unbounded(vehicle.shiftDuration) || !unbounded(vehicle.maxDistance)
        || !unbounded(vehicle.maxDuration) || vehicle.maxTrips() > 1)
        return false;

    // A load already on board would take up capacity that the clients' totals do not count.
    for (auto const load : vehicle.initialLoad)
        if (load.get() != 0)
            return false;

    bool anyDelivery = false;
    bool anyPickup = false;
    for (auto const &client : data.clients())
    {
        if (client.releaseTime.get() != 0)
            return false;
        for (auto const amount : client.delivery)
            anyDelivery = anyDelivery || amount.get() != 0;
        for (auto const amount : client.pickup)
            anyPickup = anyPickup || amount.get() != 0;
    }

    // With deliveries alone the load peaks on leaving the depot, with pickups alone on returning,
    // and either peak equals the total. Mixed, the total overstates it: delivering 5 and then
    // collecting 5 fits a capacity of 5, though the sum is 10. The flags span all clients and
    // dimensions, so a delivery in one and a pickup in another also decline.
    return !(anyDelivery && anyPickup);
}

std::optional<std::vector<trova::Route>> savingsRoutes(
    ProblemData const &data, SearchSpace const &searchSpace)
{
    auto const &vehicle = data.vehicleType(0);
    auto const &dist = data.distanceMatrix(vehicle.profile);
    auto const &dur = data.durationMatrix(vehicle.profile);
    auto const start = data.depots()[vehicle.startDepot].location;
    auto const end = data.depots()[vehicle.endDepot].location;
    auto const perDistance = static_cast<double>(vehicle.unitDistanceCost.get());
    auto const perDuration = static_cast<double>(vehicle.unitDurationCost.get());
    auto const fixed = static_cast<double>(vehicle.fixedCost.get());

    auto const cost = [&](std::size_t from, std::size_t to)
    {
        return perDistance * static_cast<double>(dist(from, to).get())
               + perDuration * static_cast<double>(dur(from, to).get());
    };

    auto const numClients = data.numClients();
    auto const numDims = data.numLoadDimensions();
    auto const &clients = data.clients();

    // What a client adds to its route's total in each dimension.
    auto const amount = [&](std::size_t client, std::size_t dim)
    {
        auto const &c = clients[client];
        return c.delivery[dim] + c.pickup[dim];
    };

    std::vector<Saving> savings;
    for (std::size_t from = 0; from != numClients; ++from)
    {
        if (!clients[from].required)
            continue;

        for (auto const &activity :
             searchSpace.neighboursOf({ActivityType::CLIENT, from}))
        {
            auto const to = activity.index;
            if (activity.type != ActivityType::CLIENT || to >= numClients
                || !clients[to].required)
                continue;

            // Listed from both sides when the lists are symmetric: each
            // direction is added by its own from.
            auto const join = [&](std::size_t first, std::size_t second)
            {
                auto const a = clients[first].location;
                auto const b = clients[second].location;
                // Joining drops the leg from a to the end depot, the leg from the start depot to b
                // and one vehicle's fixed cost, and adds the leg from a to b. With legs of 10, 12
                // and 5 and a fixed cost of 100, the saving is 10 + 12 - 5 + 100 = 117.
                auto const value
                    = cost(a, end) + cost(start, b) - cost(a, b) + fixed;
                if (value > 0)
                    savings.push_back({value,
                                       static_cast<std::uint32_t>(first),
                                       static_cast<std::uint32_t>(second)});
            };
            // Both directions are scored, as the legs may differ and a neighbour may be listed
            // from one side only. A pair listed from both sides gives equal entries, adjacent once
            // sorted; the second changes nothing, since the first either linked the pair or failed
            // the same tests.
            join(from, to);
            join(to, from);
        }
    }

    // Largest first; ties by the pair, so the order does not depend on the
    // sort.
    std::sort(savings.begin(),
              savings.end(),
              [](Saving const &lhs, Saving const &rhs)
              {
                  if (lhs.value != rhs.value)
                      return lhs.value > rhs.value;
                  if (lhs.from != rhs.from)
                      return lhs.from < rhs.from;
                  return lhs.to < rhs.to;
              });

    // Routes as linked clients; the route of a client is found through its
    // head, which holds the route's totals.
    std::vector<std::size_t> next(numClients, NONE);
    std::vector<std::size_t> prev(numClients, NONE);
    std::vector<std::size_t> head(numClients);
    std::vector<std::size_t> tail(numClients);
    // One row of numDims entries per client; only the row of a route's head is current.
    std::vector<Load> total(numClients * numDims);
    for (std::size_t client = 0; client != numClients; ++client)
    {
        head[client] = tail[client] = client;
        for (std::size_t dim = 0; dim != numDims; ++dim)
            total[client * numDims + dim] = amount(client, dim);
    }

    // Path-halving lookups keep the heads short to reach.
    auto const headOf = [&](std::size_t client)
    {
        while (head[client] != client)
        {
            head[client] = head[head[client]];
            client = head[client];
        }
        return client;
    };

    for (auto const &saving : savings)
    {
        std::size_t const from = saving.from;
        std::size_t const to = saving.to;
        if (next[from] != NONE || prev[to] != NONE)
            continue;  // from no longer ends a route, or to no longer starts one

        auto const first = headOf(from);
        auto const second = headOf(to);
        // Here from ends the very route that to starts. Linking them would close a ring without a
        // first client, and the collecting loop below would miss all its stops.
        if (first == second)
            continue;

        bool fits = true;
        // Every dimension must fit: with a capacity of 10, totals of 6 and 4 join, while 6 and 5
        // do not.
        for (std::size_t dim = 0; dim != numDims && fits; ++dim)
            fits = total[first * numDims + dim] + total[second * numDims + dim]
                   <= vehicle.capacity[dim];
        if (!fits)
            continue;

        next[from] = to;
        prev[to] = from;
        // Only the old head is redirected; the other clients of the second route still point
        // towards it and reach first through headOf.
        head[second] = first;
        tail[first] = tail[second];
        for (std::size_t dim = 0; dim != numDims; ++dim)
            total[first * numDims + dim] += total[second * numDims + dim];
    }

    std::vector<trova::Route> routes;
    std::vector<Activity> visits;
    for (std::size_t client = 0; client != numClients; ++client)
    {
        // Optional clients never enter a saving, so they have no predecessor either and must be
        // skipped explicitly.
        if (!clients[client].required || prev[client] != NONE)
            continue;

        // Tested before a route is added, so using exactly the available number is accepted and
        // one more gives up.
        if (routes.size() == vehicle.numAvailable)
            return std::nullopt;

        visits.clear();
        for (auto at = client; at != NONE; at = next[at])
            visits.emplace_back(ActivityType::CLIENT, at);
        routes.emplace_back(data, visits, 0);
    }

    return routes;
}
}  // namespace trova::search
