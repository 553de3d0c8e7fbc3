/*
 * Checks operator moves against a cost computed afresh from plain lists of stops. A Layout is the
 * common form of the routes: it is drawn at random or parsed from text, loaded into a World with
 * fill, and read back with layout. The World owns the nodes that its search routes link together,
 * so a move applied through node pointers changes the state that layout and cost read later.
 * Routes must be filled before a move is evaluated and refreshed after it is applied; improveOnce
 * follows that order and compares the reported delta with the change in cost.
 */
#ifndef TROVA_TESTS_OPERATOR_WORLD_H
#define TROVA_TESTS_OPERATOR_WORLD_H

// A test bed for the operator tests: an instance with its nodes and one
// search route per vehicle, routes written as activity lists, random rich
// instances and random route layouts, and the evaluated cost as the truth.

#include "search/fixed_array.h"
#include "cost_evaluator.h"
#include "random_number_generator.h"
#include "route.h"
#include "search/fixed_array.h"
#include "search/route.h"
#include "solution.h"
#include "tiny_instance.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <cstdint>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace operator_world
{
using tiny::Base;
using tiny::INF;
using tiny::Vehicle;
using tiny::Visit;
using trova::Activity;
using trova::search::FixedArray;
using trova::ActivityType;
using trova::Cost;
using trova::CostEvaluator;
using trova::Distance;
using trova::Duration;
using trova::ProblemData;
using trova::RandomNumberGenerator;
using trova::search::Route;
using Node = Route::Node;
using tiny::amounts;
using tiny::draw;
using tiny::firstOf;

// The stops between the depots of each route.
using Layout = std::vector<std::vector<Activity>>;

// "C0 L1 D0 U1": a client, a pickup, a reload depot and a delivery.
inline Layout layoutOf(std::vector<std::string> const &routes)
{
    Layout layout;
    for (auto const &text : routes)
    {
        // Words are split on whitespace. A text without words still adds an empty route, so the
        // position of a text is the index of its route.
        std::istringstream in(text);
        std::vector<Activity> stops;
        for (std::string word; in >> word;)
            stops.emplace_back(word);
        layout.push_back(stops);
    }
    return layout;
}

inline std::string textOf(Layout const &layout)
{
    std::ostringstream out;
    for (auto const &stops : layout)
    {
        out << "[";
        for (auto const &stop : stops)
            out << " " << stop;
        out << " ]";
    }
    return out.str();
}

// numRoutes routes; a route without clients and pickups counts as empty,
// whatever reload depots it holds.
inline Layout normalised(Layout layout, std::size_t numRoutes)
{
    // Pads with empty routes or drops those beyond numRoutes, so that a short expected layout can
    // be compared with one that has an entry for every vehicle.
    layout.resize(numRoutes);
    for (auto &stops : layout)
        if (std::none_of(stops.begin(),
                         stops.end(),
                         [](Activity const &stop)
                         {
                             // Deliveries need no test, since a delivery shares its route with its
                             // pickup. A route holding just D0 is emptied, while one holding D0
                             // and C1 keeps both.
                             return stop.type == ActivityType::CLIENT
                                    || stop.type == ActivityType::PICKUP;
                         }))
            stops.clear();
    return layout;
}

// An instance, its nodes and one search route per vehicle. Routes refer to
// the data and the nodes, so a world is never moved.
struct World
{
    // Members are destroyed in reverse order, so the routes go before the nodes and the data they
    // refer to. Keep data first and routes last.
    ProblemData data;
    CostEvaluator costEvaluator;
    // The position in each of these vectors is the activity's index, which is what node() relies
    // on.
    std::vector<Node> clients;
    std::vector<Node> pickups;
    std::vector<Node> deliveries;
    FixedArray<Route> routes;

    // The instance is moved into data, so the body reads the member and not the parameter.
    // loadPenalties holds one value per load dimension, as penalties() makes them.
    World(ProblemData instance, std::vector<double> loadPenalties)
        : data(std::move(instance)),
          costEvaluator(std::move(loadPenalties), 1.25, 0.75)
    {
        // All nodes are created before a route can point at one: a growing vector may relocate its
        // elements, which would leave earlier pointers dangling. Nothing may be added to these
        // vectors later.
        for (std::size_t idx = 0; idx != data.numClients(); ++idx)
            clients.emplace_back(ActivityType::CLIENT, idx);

        for (std::size_t idx = 0; idx != data.numShipments(); ++idx)
        {
            pickups.emplace_back(ActivityType::PICKUP, idx);
            deliveries.emplace_back(ActivityType::DELIVERY, idx);
        }

        // Routes are ordered by vehicle type. With two types of two vehicles, routes 0 and 1 have
        // type 0 and routes 2 and 3 have type 1, so a route index in a layout also fixes the
        // vehicle type.
        routes = FixedArray<Route>(data.numVehicles());
        for (std::size_t type = 0; type != data.numVehicleTypes(); ++type)
            for (std::size_t count = 0;
                 count != data.vehicleType(type).numAvailable;
                 ++count)
                routes.emplace_back(data, type);
    }

    // Declaring the copy operations, even as deleted, also suppresses the implicit moves, so the
    // pointers and references inside a world cannot outlive a relocation.
    World(World const &) = delete;
    World &operator=(World const &) = delete;

    Node *node(Activity const &activity)
    {
        switch (activity.type)
        {
            case ActivityType::CLIENT:
                return &clients[activity.index];
            case ActivityType::PICKUP:
                return &pickups[activity.index];
            case ActivityType::DELIVERY:
                return &deliveries[activity.index];
            // Depots have no node of their own here: the same depot may be visited several times,
            // and start depots belong to their route. Use find with "^r" for the latter.
            default:
                throw std::invalid_argument("not a stop");
        }
    }

    // An activity's node, or "^r" for the start depot of route r.
    Node *find(std::string const &text)
    {
        // The text must not be empty. "^2" gives the start depot of routes[2]; the index is not
        // checked against the number of routes.
        if (text.front() == '^')
            return routes[std::stoul(text.substr(1))].startDepot();
        return node(Activity(text));
    }

    // Every route as in layout (the others empty), updated.
    void fill(Layout const &layout)
    {
        // All routes are emptied before the first stop is added, because a node is in one route at
        // a time and the new layout may place it in a different route than before.
        for (auto &route : routes)
            route.clear();

        // The layout may have fewer routes than the world but not more, and may name each client,
        // pickup or delivery once at most, as there is a single node for each.
        for (std::size_t idx = 0; idx != layout.size(); ++idx)
            for (auto const &stop : layout[idx])
                if (stop.type == ActivityType::DEPOT)
                {
                    // Carries the depot's activity into the route; this local node lives no longer
                    // than the call.
                    Node depot(stop);
                    routes[idx].push_back(&depot);
                }
                else
                    routes[idx].push_back(node(stop));

        for (auto &route : routes)
            route.update();
    }

    [[nodiscard]] Layout layout() const
    {
        Layout layout;
        for (auto const &route : routes)
        {
            std::vector<Activity> stops;
            // Skips the start depot at 0 and the end depot at the last index. Comparing idx + 1
            // avoids subtracting from an unsigned size.
            for (std::size_t idx = 1; idx + 1 < route.size(); ++idx)
                stops.push_back(route[idx]->activity());
            layout.push_back(stops);
        }
        return layout;
    }

    // What the local search does for a route that a move changed: update
    // it, clear it when it has become empty, and tell the operators.
    void refresh(Route *route) const
    {
        // A route may count as empty while it still holds reload depots; clearing it removes them.
        route->update();
        if (route->empty())
            route->clear();
    }

    template <typename Ops> void refresh(Route *route, Ops const &ops) const
    {
        // The operators are told last, so that they see the route in its final state, after any
        // clearing.
        refresh(route);

        for (auto const &op : ops)
            op->update(route);
    }

    // Penalised cost of the evaluated solution with the non-empty routes.
    [[nodiscard]] Cost cost() const
    {
        // Builds new evaluated routes from the activities alone, so the result does not depend on
        // what the search routes have cached. That makes it an independent check on an operator's
        // delta.
        std::vector<trova::Route> evaluated;
        for (auto const &route : routes)
            if (!route.empty())
            {
                std::vector<Activity> stops;
                for (std::size_t idx = 1; idx + 1 < route.size(); ++idx)
                    stops.push_back(route[idx]->activity());
                evaluated.emplace_back(data, stops, route.vehicleType());
            }

        return costEvaluator.penalisedCost(
            trova::Solution(data, std::move(evaluated)));
    }
};

// Selects which features a random instance has. Switched-off features keep wide or default values,
// so an operator can be tested with and without them.
struct Flavour
{
    char const *name;
    bool timeWindows;   // and release times
    bool durationCost;  // duration rates, shifts and overtime
    // May be zero. The value lists used for capacities and penalties hold two entries, so two is
    // the largest useful number.
    std::size_t numDims;
};

// Twelve locations, two depots, eight clients, three shipments, and two
// vehicle types of two vehicles with their own profile, depots, reloads,
// costs and limits.
inline ProblemData randomInstance(Flavour const &flavour,
                                  RandomNumberGenerator &rng)
{
    // Locations 0 and 1 are the depots; clients and shipments draw theirs from 2 to 11, and
    // several may share one.
    std::size_t const numLocs = 12;
    auto const window = [&](std::int64_t &early, std::int64_t &late)
    {
        // The default window is unrestricted. A drawn one opens at 200 at the latest and is at
        // most 150 wide, so it closes by 350.
        early = 0;
        late = INF;
        if (flavour.timeWindows && rng.rand() < 0.6)
        {
            early = draw(rng, 0, 200);
            late = early + draw(rng, 10, 150);
        }
    };

    std::vector<trova::Client> clients;
    for (std::size_t idx = 0; idx != 8; ++idx)
    {
        std::int64_t early, late;
        window(early, late);
        // Caps the release time at the end of the window, so that a client is never released after
        // it closes. A window ending at 90 allows releases up to 90, an unrestricted one up to
        // 250.
        auto const latest = std::min<std::int64_t>(late, 250);
        auto const release = flavour.timeWindows && rng.rand() < 0.3
                                 ? draw(rng, 0, latest)
                                 : 0;
        clients.push_back(Visit{.location = 2 + rng.randBelow(numLocs - 2),
                                .twEarly = early,
                                .twLate = late,
                                .service = draw(rng, 0, 8),
                                .release = release,
                                .delivery = amounts(rng, flavour.numDims, 6),
                                .pickup = amounts(rng, flavour.numDims, 6)});
    }

    std::vector<trova::Shipment> shipments;
    for (std::size_t idx = 0; idx != 3; ++idx)
    {
        std::int64_t pEarly, pLate, dEarly, dLate;
        window(pEarly, pLate);
        window(dEarly, dLate);
        // A delivery window that closes before the pickup opens could not be met. With a pickup
        // from 180 and a delivery until 60, the delivery's end becomes 280; it only moves later,
        // so the window stays valid.
        if (dLate < pEarly)
            dLate = pEarly + 100;
        shipments.emplace_back(2 + rng.randBelow(numLocs - 2),
                               2 + rng.randBelow(numLocs - 2),
                               Duration(pEarly),
                               Duration(pLate),
                               Duration(draw(rng, 0, 6)),
                               Duration(dEarly),
                               Duration(dLate),
                               Duration(draw(rng, 0, 6)),
                               tiny::loads(amounts(rng, flavour.numDims, 5)));
    }

    auto const depotLate = flavour.timeWindows ? 1000 : INF;
    std::vector<trova::Depot> depots
        = {Base{.location = 0, .twLate = depotLate, .service = 2},
           Base{.location = 1, .twLate = depotLate, .service = 4}};

    // The two types differ on purpose in depots, profile, limits and reloads, so that moving a
    // stop between routes of different types changes more than the distance.
    Vehicle first{.numAvailable = 2,
                  .capacity = firstOf({12, 9}, flavour.numDims),
                  .fixedCost = 7,
                  .maxDistance = 180,
                  .unitDistanceCost = 2,
                  .profile = 0,
                  .initialLoad = firstOf({3, 0}, flavour.numDims),
                  .reloadDepots = {0, 1},
                  .maxReloads = 2};
    Vehicle second{.numAvailable = 2,
                   .capacity = firstOf({15, 7}, flavour.numDims),
                   .startDepot = 1,
                   .endDepot = 0,
                   .fixedCost = 3,
                   .profile = 1,
                   .initialLoad = firstOf({0, 2}, flavour.numDims),
                   .reloadDepots = {1},
                   .maxReloads = 1};

    if (flavour.timeWindows)
    {
        first.twLate = 600;
        first.startLate = 150;
        second.twEarly = 10;
    }

    // Overtime is bounded for the first type and unbounded for the second, which covers both cases
    // in one instance.
    if (flavour.durationCost)
    {
        first.unitDurationCost = 1;
        first.shiftDuration = 250;
        first.maxOvertime = 40;
        first.unitOvertimeCost = 3;
        second.unitDistanceCost = 1;
        second.unitDurationCost = 2;
        second.shiftDuration = 300;
        second.maxOvertime = INF;
        second.unitOvertimeCost = 1;
    }

    std::vector<trova::Matrix<Distance>> distances;
    std::vector<trova::Matrix<Duration>> durations;
    // The position of a matrix in these vectors is the profile number that the vehicle types refer
    // to.
    for (std::size_t profile = 0; profile != 2; ++profile)
    {
        // Starts at zero, which leaves the diagonal at zero. Entries are stored row by row: from 2
        // to 5 is at 2 * 12 + 5 = 29. Each direction is drawn separately, so the matrices are
        // asymmetric and need not satisfy the triangle inequality.
        std::vector<std::int64_t> dist(numLocs * numLocs);
        std::vector<std::int64_t> dur(numLocs * numLocs);
        for (std::size_t from = 0; from != numLocs; ++from)
            for (std::size_t to = 0; to != numLocs; ++to)
                if (from != to)
                {
                    dist[from * numLocs + to] = draw(rng, 1, 40);
                    dur[from * numLocs + to] = draw(rng, 1, 30);
                }
        distances.emplace_back(numLocs, numLocs, std::move(dist));
        durations.emplace_back(numLocs, numLocs, std::move(dur));
    }

    std::vector<trova::Location> locations;
    for (std::size_t idx = 0; idx != numLocs; ++idx)
        locations.emplace_back(trova::Coordinate(idx), trova::Coordinate(0));

    return {locations,
            clients,
            depots,
            {first, second},
            distances,
            durations,
            {},
            shipments};
}

inline std::vector<double> penalties(std::size_t numDims)
{
    // Cut to the number of dimensions: one gives {2.5}, none an empty vector. Dimensions beyond
    // the second would get a penalty of zero.
    std::vector<double> out = {2.5, 1.5};
    out.resize(numDims);
    return out;
}

// Random routes: reload depots first, then each shipment within one trip,
// then the clients anywhere. Some stops stay unrouted.
inline Layout randomLayout(World const &world, RandomNumberGenerator &rng)
{
    Layout layout(world.routes.size());
    auto const at = [&](std::size_t route)
    {
        // The extra one allows insertion after the last stop, and makes the draw valid for an
        // empty route.
        return rng.randBelow(layout[route].size() + 1);
    };

    for (std::size_t route = 0; route != layout.size(); ++route)
    {
        auto const &vehType = world.routes[route].vehicleTypeData();
        auto const &reloads = vehType.reloadDepots;
        // Only depots have been placed so far, so the size is the number of reloads. One more
        // reload makes size + 2 trips, which must not exceed maxTrips: with a limit of 2, the
        // first depot is placed and a second is refused.
        for (auto count = rng.randBelow(3); count != 0; --count)
            if (layout[route].size() + 1 < vehType.maxTrips())
            {
                Activity const depot(ActivityType::DEPOT,
                                     reloads[rng.randBelow(reloads.size())]);
                layout[route].insert(layout[route].begin() + at(route), depot);
            }
    }

    auto const pick = [&]
    {
        return rng.randBelow(layout.size());
    };
    for (std::size_t shipment = 0; shipment != world.pickups.size(); ++shipment)
        if (rng.rand() < 0.7)
        {
            auto &stops = layout[pick()];
            auto const pickupAt = rng.randBelow(stops.size() + 1);
            // Finds the end of the pickup's trip: the next reload depot, or the end of the route.
            auto nextDepot = pickupAt;
            while (nextDepot != stops.size()
                   && stops[nextDepot].type != ActivityType::DEPOT)
                ++nextDepot;

            // This index applies once the pickup is inserted, which shifts later stops by one.
            // With pickupAt 1 and the next depot at 2, the delivery goes to 2 or 3, and 3 is just
            // before the shifted depot. The pickup must therefore be inserted first.
            auto const deliveryAt
                = pickupAt + 1 + rng.randBelow(nextDepot - pickupAt + 1);
            stops.insert(stops.begin() + pickupAt,
                         Activity(ActivityType::PICKUP, shipment));
            stops.insert(stops.begin() + deliveryAt,
                         Activity(ActivityType::DELIVERY, shipment));
        }

    // Inserting clients last cannot separate a pickup from its delivery's trip, since it adds no
    // depot and keeps the order of the other stops.
    for (std::size_t client = 0; client != world.clients.size(); ++client)
        if (rng.rand() < 0.85)
        {
            auto const route = pick();
            layout[route].insert(layout[route].begin() + at(route),
                                 Activity(ActivityType::CLIENT, client));
        }

    return layout;
}

// Position of a stop or "^r" start depot in a layout: route and index (0 is
// the start depot).
struct Place
{
    std::size_t route;
    // Equals the position in the search route after fill, as both count the start depot as 0.
    std::size_t idx;
};

inline std::optional<Place> placeOf(Layout const &layout,
                                    std::string const &text)
{
    if (text.front() == '^')
        return Place{std::stoul(text.substr(1)), 0};

    Activity const activity(text);
    // Returns the first match. That is unambiguous for clients, pickups and deliveries, but a
    // reload depot may occur more than once.
    for (std::size_t route = 0; route != layout.size(); ++route)
        for (std::size_t pos = 0; pos != layout[route].size(); ++pos)
            if (layout[route][pos] == activity)
                return Place{route, pos + 1};

    return std::nullopt;
}

// Counts the reload depots before position idx, which must be at least 1. In "C0 D0 C1", position
// 3 is on trip 1, while the depot itself at position 2 is still on trip 0, the one it ends.
inline std::size_t tripAt(std::vector<Activity> const &stops, std::size_t idx)
{
    return static_cast<std::size_t>(
        std::count_if(stops.begin(),
                      stops.begin() + static_cast<std::ptrdiff_t>(idx - 1),
                      [](Activity const &stop)
                      {
                          return stop.type == ActivityType::DEPOT;
                      }));
}

// A letter followed by a decimal index, e.g. C3.
inline std::string label(char letter, std::size_t idx)
{
    std::string text(1, letter);
    text += std::to_string(idx);
    return text;
}

// Every client, pickup and delivery; with depots, also every start depot.
inline std::vector<std::string> candidates(World const &world, bool depots)
{
    // The order is fixed, which makes the first improving move found by improveOnce repeatable.
    // Unrouted stops are listed too.
    std::vector<std::string> out;
    for (std::size_t idx = 0; idx != world.clients.size(); ++idx)
        out.push_back(label('C', idx));
    for (std::size_t idx = 0; idx != world.pickups.size(); ++idx)
    {
        out.push_back(label('L', idx));
        out.push_back(label('U', idx));
    }
    if (depots)
        for (std::size_t idx = 0; idx != world.routes.size(); ++idx)
            out.push_back(label('^', idx));
    return out;
}

// Applies the first improving move of ops over the pairs (U, V) of us × vs,
// with the local search's bookkeeping (only the changed routes refreshed),
// and checks that the evaluated cost changes by exactly the reported delta.
// Returns false when no move improves; current follows the evaluated cost.
template <typename Ops> bool improveOnce(World &world,
                                         Ops const &ops,
                                         std::vector<std::string> const &us,
                                         std::vector<std::string> const &vs,
                                         Cost &current,
                                         std::string const &context = "")
{
    for (auto const &textU : us)
        for (auto const &textV : vs)
            for (auto const &op : ops)
            {
                // Pairs are not filtered: both texts may name the same stop, or one that is in no
                // route. An operator must refuse what it cannot handle in evaluate.
                auto *U = world.find(textU);
                auto *V = world.find(textV);
                auto const [delta, improving]
                    = op->evaluate(U, V, world.costEvaluator);
                if (!improving)
                    continue;

                // Read before the move, since applying it may put U in another route and the route
                // it left would then miss its refresh. Neither may be null for an improving move,
                // as refresh dereferences them.
                auto *rU = U->route();
                auto *rV = V->route();
                op->apply(U, V);
                // All operators are told of the change, not just the one that made the move, as
                // each may hold data about the route.
                world.refresh(rU, ops);
                if (rV != rU)
                    world.refresh(rV, ops);

                auto const now = world.cost();
                EXPECT_EQ(now - current, delta)
                    << context << op->name() << " " << textU << " " << textV;
                // A loop that calls this until it returns false ends only if the cost keeps
                // falling.
                EXPECT_LT(now, current);
                // Takes the evaluated cost rather than adding delta, so a wrong delta is reported
                // once and does not spoil the check of later moves.
                current = now;
                return true;
            }
    return false;
}

// Together these cover two, one and no load dimensions, and time windows both with and without
// duration costs.
inline std::vector<Flavour> const FLAVOURS
    = {{"windows, duration costs, two loads", true, true, 2},
       {"distance only, one load", false, false, 1},
       {"windows, no loads", true, false, 0}};
}  // namespace operator_world

#endif  // TROVA_TESTS_OPERATOR_WORLD_H
