/*
 * Turns routes into a checked solution with its totals. Random draws and plain client lists are
 * first made into routes, and then take the same path as given routes: check, then evaluate. check
 * throws on routes that break the instance's limits but merely counts and lists work that is left
 * out; evaluate adds up the figures the routes already hold. Both add to members that start at
 * zero, so they are meant to run once per object.
 */
#include "solution.h"

#include "dynamic_bitset.h"

#include <algorithm>
#include <ostream>
#include <stdexcept>
#include <string>
#include <utility>

using trova::Activity;
using trova::ActivityType;
using trova::Cost;
using trova::Load;
using trova::ProblemData;
using trova::RandomNumberGenerator;
using trova::Route;
using trova::Solution;

namespace
{
// A client goes last; a shipment's pickup at a random place, its delivery
// last, so that the delivery follows it.
void appendVisit(std::vector<Activity> &list,
                 Activity const &activity,
                 RandomNumberGenerator &rng)
{
    // What is not a client is taken to be a pickup; the callers put nothing else in their lists.
    if (activity.type == ActivityType::CLIENT)
    {
        list.push_back(activity);
        return;
    }
    // One more than the size, so that the end is a possible place too and an empty list still has
    // one. In [A, B], position 1 gives A, pickup, B, delivery.
    auto const pos = rng.randBelow(list.size() + 1);
    using Diff = std::vector<Activity>::difference_type;
    list.insert(list.begin() + static_cast<Diff>(pos), activity);
    list.emplace_back(ActivityType::DELIVERY, activity.index);
}

// Random routes where stops need skills: each stop goes to a random
// vehicle, or the next one after it that may serve it.
std::vector<Route> randomServedRoutes(ProblemData const &data,
                                      RandomNumberGenerator &rng,
                                      std::vector<Activity> const &todo)
{
    // One entry per vehicle, holding its type: two vehicles of type 0 and one of type 1 give [0,
    // 0, 1] before the shuffle. The index then stands for a vehicle and the value for its type.
    std::vector<std::size_t> vehicles;
    for (std::size_t type = 0; type != data.numVehicleTypes(); ++type)
        vehicles.insert(
            vehicles.end(), data.vehicleType(type).numAvailable, type);
    rng.shuffle(vehicles.begin(), vehicles.end());

    std::vector<std::vector<Activity>> lists(vehicles.size());
    for (auto const &activity : todo)
    {
        auto vehicle = rng.randBelow(vehicles.size());
        // Wraps round at the end: of four vehicles, 3 is followed by 0. The loop ends only at a
        // vehicle that serves the stop, so every stop needs at least one.
        while (!data.serves(vehicles[vehicle], activity))
            vehicle = (vehicle + 1) % vehicles.size();

        appendVisit(lists[vehicle], activity, rng);
    }

    std::vector<Route> routes;
    // Vehicles that got no stop are skipped, because check rejects empty routes. List and vehicle
    // share their index.
    for (std::size_t idx = 0; idx != lists.size(); ++idx)
        if (!lists[idx].empty())
            routes.emplace_back(data, lists[idx], vehicles[idx]);
    return routes;
}

// Draws a random set of routes. The order of the draws is part of the
// behaviour: the same seed must give the same solution everywhere.
std::vector<Route> randomRoutes(ProblemData const &data,
                                RandomNumberGenerator &rng)
{
    auto const coinFlip = [&rng]
    {
        return rng.rand() < 0.5;
    };

    std::vector<Activity> todo;
    // Required work is taken without a draw, since || stops before the coin flip. Changing that
    // would shift each later draw for the same seed. One client per group is picked, as check
    // allows no more.
    for (auto const &group : data.groups())
        if (group.required || coinFlip())
        {
            auto const pick = rng.randBelow(group.size());
            todo.emplace_back(ActivityType::CLIENT, group.clients()[pick]);
        }

    for (std::size_t idx = 0; idx != data.numClients(); ++idx)
    {
        auto const &client = data.clients()[idx];
        // Group members were handled above. Testing the group first also means that no coin is
        // flipped for them.
        if (!client.group && (client.required || coinFlip()))
            todo.emplace_back(ActivityType::CLIENT, idx);
    }

    // Only the pickup is listed, so a shipment counts as one stop below; appendVisit adds its
    // delivery.
    for (std::size_t idx = 0; idx != data.numShipments(); ++idx)
        if (data.shipments()[idx].required || coinFlip())
            todo.emplace_back(ActivityType::PICKUP, idx);

    rng.shuffle(todo.begin(), todo.end());
    if (data.hasSkills())
        return randomServedRoutes(data, rng, todo);

    // No activities means no routes, but the vehicle list below is still
    // shuffled, so the generator advances the same way in every case.
    std::size_t const numTodo = todo.size();
    std::size_t const numVehicles = data.numVehicles();
    std::vector<std::vector<Activity>> lists;

    if (numTodo != 0)
    {
        // Both divisions round up, so there are never more lists than vehicles and none stays
        // empty. Nine stops and four vehicles give three per route and three routes, which leaves
        // one vehicle unused.
        std::size_t const perRoute
            = numTodo < numVehicles ? 1
                                    : (numTodo + numVehicles - 1) / numVehicles;
        lists.resize((numTodo + perRoute - 1) / perRoute);

        for (std::size_t idx = 0; idx != numTodo; ++idx)
        {
            appendVisit(lists[idx / perRoute], todo[idx], rng);
        }
    }

    // With a single vehicle type every route is of type 0 and no draw is
    // made, so the vehicle list need not exist.
    std::vector<std::size_t> vehicles;
    if (data.numVehicleTypes() > 1)
    {
        vehicles.reserve(numVehicles);
        // Each type is listed as often as it has vehicles, so giving every route its own entry
        // cannot use a type more often than check permits.
        for (std::size_t type = 0; type != data.numVehicleTypes(); ++type)
            vehicles.insert(
                vehicles.end(), data.vehicleType(type).numAvailable, type);

        rng.shuffle(vehicles.begin(), vehicles.end());
    }

    std::vector<Route> routes;
    routes.reserve(lists.size());
    for (std::size_t idx = 0; idx != lists.size(); ++idx)
        routes.emplace_back(
            data, lists[idx], vehicles.empty() ? 0 : vehicles[idx]);

    return routes;
}

std::vector<Route> visitRoutes(
    ProblemData const &data,
    std::vector<std::vector<std::size_t>> const &visits)
{
    std::vector<Route> routes;
    routes.reserve(visits.size());
    // An empty list is not skipped but passed on as a route of its own.
    for (auto const &list : visits)
        routes.emplace_back(data, list, 0);
    return routes;
}

// Multiset equality: every route of lhs is matched to a distinct equal route
// of rhs. Routes in the same order match on the first try.
bool sameRoutes(std::vector<Route> const &lhs, std::vector<Route> const &rhs)
{
    // With equal sizes, finding a distinct partner for each route of lhs leaves none of rhs over,
    // so one direction is enough.
    if (lhs.size() != rhs.size())
        return false;

    // The marks make duplicates count: for [A, A, B] against [A, B, B], the second A finds its
    // only equal already taken, and the result is false.
    std::vector<bool> matched(rhs.size(), false);
    for (std::size_t idx = 0; idx != lhs.size(); ++idx)
    {
        if (!matched[idx] && lhs[idx] == rhs[idx])
        {
            matched[idx] = true;
            continue;
        }

        bool found = false;
        // Reached only when the route at the same index does not match or is taken. The first free
        // equal route will do, as equal routes are interchangeable. Quadratic in the number of
        // routes at worst.
        for (std::size_t other = 0; other != rhs.size() && !found; ++other)
            if (!matched[other] && lhs[idx] == rhs[other])
            {
                matched[other] = true;
                found = true;
            }

        if (!found)
            return false;
    }

    return true;
}

// Guards the bit sets and counters against a route built for another
// instance, which the checks below would otherwise index out of bounds.
void checkFits(bool fits)
{
    // std::out_of_range is not a std::runtime_error, so a handler for the other faults that check
    // reports does not catch this one.
    if (!fits)
        throw std::out_of_range("Route does not belong to this problem data.");
}
}  // namespace

Solution::Solution(ProblemData const &data, RandomNumberGenerator &rng)
    : Solution(data, randomRoutes(data, rng))
{
}

Solution::Solution(ProblemData const &data,
                   std::vector<std::vector<std::size_t>> const &visits)
    : Solution(data, visitRoutes(data, visits))
{
}

Solution::Solution(ProblemData const &data, std::vector<Route> routes)
    : routes_(std::move(routes))
{
    // Totals are summed only for routes that passed; if check throws, no object comes into being.
    check(data);
    evaluate(data);
}

void Solution::check(ProblemData const &data)
{
    // Bounds the total only. With one vehicle of type 0 and three of type 1, two routes of type 0
    // pass here and fail in the count per type at the end.
    if (routes_.size() > data.numVehicles())
        throw std::runtime_error(
            "Number of routes must not exceed number of vehicles.");

    DynamicBitset visited(data.numClients());
    DynamicBitset served(data.numShipments());
    std::vector<std::size_t> numUsed(data.numVehicleTypes(), 0);

    for (auto const &route : routes_)
    {
        if (route.empty())
            throw std::runtime_error("Solution should not have empty routes.");

        // Must come before the counter is indexed with the type.
        checkFits(route.vehicleType() < numUsed.size());
        ++numUsed[route.vehicleType()];

        for (auto const &entry : route)
        {
            // What the index refers to depends on the type, so each case checks it against its own
            // bound before touching a bit set.
            auto const idx = entry.activity().index;
            switch (entry.activity().type)
            {
                case ActivityType::CLIENT:
                    checkFits(idx < data.numClients());
                    if (visited[idx])
                        throw std::runtime_error(
                            "Client " + std::to_string(idx)
                            + " is visited more than once.");
                    visited[idx] = true;
                    break;

                case ActivityType::PICKUP:
                    checkFits(idx < data.numShipments());
                    if (served[idx])
                        throw std::runtime_error(
                            "Shipment " + std::to_string(idx)
                            + " is visited more than once.");
                    served[idx] = true;
                    break;

                // Deliveries end up here as well: a shipment is tracked by its pickup alone.
                default:
                    break;
            }
        }
    }

    // Optional clients are listed too, but only required ones raise the count. If one client of a
    // group of three is visited, the other two still appear as unplanned.
    for (std::size_t idx = 0; idx != data.numClients(); ++idx)
        if (!visited[idx])
        {
            numMissingClients_ += data.clients()[idx].required;
            unplanned_.emplace_back(ActivityType::CLIENT, idx);
        }

    // A missing shipment adds two entries, pickup then delivery, so the length of the list is not
    // the number of missing jobs.
    for (std::size_t idx = 0; idx != data.numShipments(); ++idx)
        if (!served[idx])
        {
            numMissingShipments_ += data.shipments()[idx].required;
            unplanned_.emplace_back(ActivityType::PICKUP, idx);
            unplanned_.emplace_back(ActivityType::DELIVERY, idx);
        }

    // Two visited members are a fault and throw, while a required group without a visit is only
    // counted, which makes the solution incomplete.
    for (std::size_t idx = 0; idx != data.numGroups(); ++idx)
    {
        auto const &group = data.group(idx);
        auto const numVisited
            = std::count_if(group.begin(),
                            group.end(),
                            [&visited](std::size_t client)
                            {
                                return static_cast<bool>(visited[client]);
                            });

        if (numVisited > 1)
            throw std::runtime_error("Group " + std::to_string(idx)
                                     + " is visited more than once.");

        if (numVisited == 0 && group.required)
            ++numMissingGroups_;
    }

    for (std::size_t type = 0; type != data.numVehicleTypes(); ++type)
    {
        auto const numAvailable = data.vehicleType(type).numAvailable;
        if (numUsed[type] > numAvailable)
            throw std::runtime_error(
                "Used more than " + std::to_string(numAvailable)
                + " vehicles of type " + std::to_string(type) + ".");
    }
}

void Solution::evaluate(ProblemData const &data)
{
    // Covers planned and unplanned work alike, so that what the routes did not collect can be
    // found by subtraction at the end.
    Cost totalPrize(0);
    for (auto const &client : data.clients())
        totalPrize += client.prize;
    for (auto const &shipment : data.shipments())
        totalPrize += shipment.prize;

    // Sized by the instance, so a solution without routes still has a zero for every dimension.
    excessLoad_.assign(data.numLoadDimensions(), Load(0));

    for (auto const &route : routes_)
    {
        numClients_ += route.numClients();
        numShipments_ += route.numShipments();
        prizes_ += route.prizes();
        distance_ += route.distance();
        distanceCost_ += route.distanceCost();
        duration_ += route.duration();
        overtime_ += route.overtime();
        durationCost_ += route.durationCost();
        excessDistance_ += route.excessDistance();
        timeWarp_ += route.timeWarp();
        fixedVehicleCost_ += route.fixedVehicleCost();
        excessStops_ += route.excessStops();

        auto const &excess = route.excessLoad();
        // Guards against a route with another number of dimensions: with three in the route and
        // two here, the third is left out of the sum.
        auto const numDims = std::min(excess.size(), excessLoad_.size());
        for (std::size_t dim = 0; dim != numDims; ++dim)
            excessLoad_[dim] += excess[dim];
    }

    // Needs the finished sum over the routes: prizes of 10, 20 and 5 with only the 20 collected
    // leave 15.
    uncollectedPrizes_ = totalPrize - prizes_;
}

std::size_t Solution::numTrips() const
{
    std::size_t numTrips = 0;
    for (auto const &route : routes_)
        numTrips += route.numTrips();
    return numTrips;
}

bool Solution::hasExcessLoad() const
{
    return std::any_of(excessLoad_.begin(),
                       excessLoad_.end(),
                       [](Load excess)
                       {
                           return excess > Load(0);
                       });
}

bool Solution::operator==(Solution const &other) const
{
    // The cheap totals come first, so the routes are matched only when those agree. Prizes, excess
    // load and the unplanned list are not compared directly.
    return distance_ == other.distance_ && duration_ == other.duration_
           && distanceCost_ == other.distanceCost_
           && durationCost_ == other.durationCost_
           && timeWarp_ == other.timeWarp_ && numClients_ == other.numClients_
           && numShipments_ == other.numShipments_
           && sameRoutes(routes_, other.routes_);
}

std::ostream &trova::operator<<(std::ostream &out, Solution const &solution)
{
    // Raised before it is written, so the route at index 0 is printed as #1.
    std::size_t number = 0;
    for (auto const &route : solution.routes())
        out << "Route #" << ++number << ": " << route << '\n';
    return out;
}
