#include "cost_evaluator.h"
#include "random_number_generator.h"
#include "route.h"
#include "search/cost_delta.h"
#include "search/route.h"
#include "search/search_space.h"
#include "search/solution.h"
#include "solution.h"
#include "tiny_instance.h"

#include <cstdint>
#include <gtest/gtest.h>
#include <limits>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

using tiny::Instance;
using tiny::Parcel;
using tiny::Vehicle;
using tiny::Visit;
using trova::Activity;
using trova::ActivityType;
using trova::Cost;
using trova::CostEvaluator;
using trova::ProblemData;
using trova::RandomNumberGenerator;
using trova::search::Neighbours;
using trova::search::Route;
using trova::search::SearchSpace;
using SearchSolution = trova::search::Solution;

namespace
{
using Node = Route::Node;

// The activities between the depots of each search route, by route index.
using Lists = std::vector<std::vector<Activity>>;

// Splits at whitespace and builds one activity per word, so "L0 U0 C0" gives a pickup, a delivery
// and a client, and "D0" a depot. Blank text gives an empty list.
std::vector<Activity> acts(std::string const &text)
{
    std::vector<Activity> out;
    std::istringstream in(text);
    for (std::string word; in >> word;)
        out.emplace_back(word);
    return out;
}

// Neighbour lists from "key: entries" items separated by ';'.
Neighbours lists(std::string const &text)
{
    Neighbours out;
    std::istringstream in(text);
    for (std::string item; std::getline(in, item, ';');)
    {
        // Blanks around keys and entries vanish in acts(), so "C0: C1; C1: C0" yields the keys C0
        // and C1. Each item needs a key, because front() requires an element, but "C2:" with
        // nothing after the colon is fine and gives an empty list.
        auto const colon = item.find(':');
        out.emplace(acts(item.substr(0, colon)).front(),
                    acts(item.substr(colon + 1)));
    }
    return out;
}

// Unused routes are printed too, so one string comparison checks the contents and the index of
// every route.
std::string text(SearchSolution const &solution)
{
    std::ostringstream out;
    out << solution;
    return out.str();
}

Lists listsOf(SearchSolution const &solution)
{
    Lists out;
    for (auto const &route : solution.routes())
    {
        // Unused routes get an empty list as well. This keeps list index and search route index
        // equal, which priceOf() and Placement rely on.
        auto &list = out.emplace_back();
        // Leaves out the start depot at 0 and the end depot at size - 1, but keeps reload depots
        // in between, so the trips can be rebuilt from the list. A bare route of size 2 yields
        // nothing.
        for (std::size_t idx = 1; idx + 1 < route.size(); ++idx)
            list.push_back(route[idx]->activity());
    }
    return out;
}

// Penalised cost of the evaluated solution with the given route contents;
// lists without clients or shipments are no routes.
Cost priceOf(SearchSolution const &solution,
             CostEvaluator const &costEvaluator,
             Lists const &lists)
{
    auto const &data = solution.data();
    std::vector<trova::Route> routes;
    for (std::size_t idx = 0; idx != lists.size(); ++idx)
    {
        // The vehicle type is taken from the search route with the same index, so the lists must
        // be in the order of solution.routes().
        trova::Route route(
            data, lists[idx], solution.routes()[idx].vehicleType());
        if (!route.empty())
            routes.push_back(std::move(route));
    }

    // The cost comes from a freshly built solution and not from the search routes, so the
    // expectation does not depend on values cached there.
    return costEvaluator.penalisedCost(trova::Solution(data, routes));
}

// Every routed node knows its place, and every client and shipment node is
// either in exactly that place or in no route; the solution's counts agree.
void expectConsistent(SearchSolution &solution)
{
    auto const &data = solution.data();
    std::size_t numRouted = 0;
    for (std::size_t at = 0; at != solution.routes().size(); ++at)
    {
        auto &route = solution.routes()[at];
        EXPECT_EQ(solution.bare(at), route.size() == 2) << at;
        for (std::size_t idx = 0; idx != route.size(); ++idx)
        {
            // A failing ASSERT leaves only this helper, not the calling test. It stops here
            // because the remaining checks build on correct back pointers.
            ASSERT_EQ(route[idx]->route(), &route);
            ASSERT_EQ(route[idx]->idx(), idx);
            // Start, end and reload depots are not counted; numRoutedStops() has to agree with
            // that.
            numRouted += !route[idx]->isDepot();
        }
    }
    EXPECT_EQ(solution.numRoutedStops(), numRouted);

    std::size_t numAssigned = 0;
    auto const check = [&](Node const *node)
    {
        // A null route marks an unplanned node. For the others, looking up the node's own index in
        // its route must lead back to the same node.
        if (auto const *route = node->route())
        {
            ++numAssigned;
            EXPECT_EQ((*route)[node->idx()], node);
        }
    };

    for (std::size_t idx = 0; idx != data.numClients(); ++idx)
        check(solution.clientNode(idx));
    for (std::size_t idx = 0; idx != data.numShipments(); ++idx)
    {
        check(solution.pickupNode(idx));
        check(solution.deliveryNode(idx));
    }

    // Closes the gap the back pointer check leaves open: assigned nodes occupy distinct places, so
    // equal counts mean that every non-depot place holds one of the solution's own nodes, with no
    // strangers among them.
    EXPECT_EQ(numAssigned, numRouted);
}

// Eight locations (depots at 0 and 1) with random distances and durations,
// six clients and three shipments, and three vehicle types: two vehicles
// that may reload twice at either depot, one vehicle with a distance limit
// that starts at depot 1, and one more with a high fixed cost.
ProblemData randomInstance(RandomNumberGenerator &rng)
{
    // Both bounds are inclusive: the + 1 makes high reachable, so draw(1, 20) asks for a value
    // below 20 and shifts it up by 1.
    auto const draw = [&](std::int64_t low, std::int64_t high)
    {
        return low
               + static_cast<std::int64_t>(
                   rng.randBelow(static_cast<std::size_t>(high - low + 1)));
    };

    Instance inst;
    // The loop below only appends, row by row, so the matrix has to start empty for entry from * 8
    // + to to be the right one.
    inst.distances.clear();
    std::size_t const numLocs = 8;
    for (std::size_t from = 0; from != numLocs; ++from)
        for (std::size_t to = 0; to != numLocs; ++to)
        {
            // Each direction is drawn separately, so the matrices are asymmetric and may break the
            // triangle inequality: a detour can be shorter than the direct way, and an insertion
            // can lower the distance.
            inst.distances.push_back(from == to ? 0 : draw(1, 20));
            inst.durations.push_back(from == to ? 0 : draw(1, 20));
        }

    inst.depots = {tiny::Base{.location = 0, .twLate = 400, .service = 2},
                   tiny::Base{.location = 1, .service = 1}};

    for (std::size_t idx = 0; idx != 6; ++idx)
    {
        // Drawn first because the window's end and the release time depend on it. With early = 20,
        // a bounded window ends between 25 and 80, and a release time lies between 0 and 20, never
        // after the window opens.
        auto const early = draw(0, 60);
        // Braced initialisers are evaluated from left to right, so the draws follow the order of
        // the fields. Adding or moving a draw changes everything generated after it from the same
        // seed.
        inst.clients.push_back(
            Visit{.location = static_cast<std::size_t>(draw(2, numLocs - 1)),
                  .twEarly = early,
                  .twLate = rng.rand() < 0.5 ? tiny::INF : early + draw(5, 60),
                  .service = draw(0, 5),
                  .release = rng.rand() < 0.2 ? draw(0, early) : 0,
                  .delivery = {draw(0, 6)},
                  .pickup = {draw(0, 3)},
                  .prize = draw(0, 15),
                  .required = rng.rand() < 0.4});
    }

    // Pickups stay away from the depot locations 0 and 1, but deliveries may be at one of them, or
    // at the same location as their pickup.
    for (std::size_t idx = 0; idx != 3; ++idx)
        inst.shipments.push_back(
            Parcel{.from = static_cast<std::size_t>(draw(2, numLocs - 1)),
                   .to = static_cast<std::size_t>(draw(0, numLocs - 1)),
                   .amounts = {draw(1, 7)},
                   .prize = draw(0, 20),
                   .required = rng.rand() < 0.4,
                   .pickupService = draw(0, 3),
                   .deliveryService = draw(0, 3)});

    // The numbers available fix the layout of the search routes: type 0 owns indices 0 and 1, type
    // 1 owns 2 and type 2 owns 3. Tests below hard-code the starts {0, 2, 3} and the end 4, so
    // they must change along with these counts.
    inst.vehicleTypes
        = {Vehicle{.numAvailable = 2,
                   .capacity = {10},
                   .fixedCost = 5,
                   .unitDistanceCost = 1,
                   .reloadDepots = {0, 1},
                   .maxReloads = 2},
           Vehicle{.numAvailable = 1,
                   .capacity = {14},
                   .startDepot = 1,
                   .maxDistance = 50,
                   .unitDistanceCost = 2,
                   .unitDurationCost = 1},
           Vehicle{.numAvailable = 1, .capacity = {20}, .fixedCost = 40}};

    return inst.build();
}

// A random solution in which the vehicles that may reload sometimes do,
// between shipments (and possibly right at the start).
trova::Solution randomSolution(ProblemData const &data,
                               RandomNumberGenerator &rng)
{
    trova::Solution const base(data, rng);
    std::vector<trova::Route> routes;
    for (auto const &route : base.routes())
    {
        auto const &vehType = data.vehicleType(route.vehicleType());
        std::vector<Activity> activities;
        std::size_t numOpen = 0;
        std::size_t numTrips = 1;
        for (std::size_t idx = 1; idx + 1 < route.size(); ++idx)
        {
            // A reload is considered for the gap before the current activity. It needs numOpen ==
            // 0, since a shipment must be delivered in the trip that picked it up, and a trip to
            // spare for the vehicle.
            if (!vehType.reloadDepots.empty() && numOpen == 0
                && numTrips < vehType.maxTrips() && rng.rand() < 0.4)
            {
                auto const depot = vehType.reloadDepots[rng.randBelow(
                    vehType.reloadDepots.size())];
                // The current activity is appended in the same pass, so a reload added here is
                // never the last entry before the end depot.
                activities.emplace_back(ActivityType::DEPOT, depot);
                ++numTrips;
            }

            auto const &activity = route[idx].activity();
            // Updated after the reload check, so that the check sees the load state before this
            // activity. The unsigned count cannot drop below zero as long as each delivery follows
            // its pickup.
            numOpen += activity.type == ActivityType::PICKUP;
            numOpen -= activity.type == ActivityType::DELIVERY;
            activities.push_back(activity);
        }

        routes.emplace_back(data, activities, route.vehicleType());
    }

    return {data, std::move(routes)};
}

// Random lists over all clients and shipment ends, sometimes with a depot
// or an entry beyond the instance, which the insertions must skip.
Neighbours randomNeighbours(ProblemData const &data, RandomNumberGenerator &rng)
{
    std::vector<Activity> all;
    for (std::size_t idx = 0; idx != data.numClients(); ++idx)
        all.emplace_back(ActivityType::CLIENT, idx);
    for (std::size_t idx = 0; idx != data.numShipments(); ++idx)
    {
        all.emplace_back(ActivityType::PICKUP, idx);
        all.emplace_back(ActivityType::DELIVERY, idx);
    }

    Neighbours out;
    for (auto const &key : all)
    {
        // Insertions look up neighbours by client or by pickup; a delivery is placed relative to
        // its pickup and needs no list of its own.
        if (key.type == ActivityType::DELIVERY)
            continue;

        std::vector<Activity> list;
        for (auto const &other : all)
            if (other != key && rng.rand() < 0.6)
                list.push_back(other);

        // These extra entries have no usable node: depots are shared, and index 99 lies beyond the
        // six clients and three shipments. nodeOf() maps them to nullptr for the brute force.
        if (rng.rand() < 0.3)
            list.emplace_back(ActivityType::DEPOT, 0);
        if (rng.rand() < 0.3)
            list.emplace_back(ActivityType::CLIENT, 99);
        if (rng.rand() < 0.3)
            list.emplace_back(ActivityType::DELIVERY, 99);

        // The order matters to the result: among candidates of equal cost the earliest one wins,
        // so shuffling varies which neighbour settles a tie.
        rng.shuffle(list.begin(), list.end());
        out.emplace(key, std::move(list));
    }

    return out;
}

// The node of a neighbour entry, or nullptr for entries without a node.
Node *nodeOf(SearchSolution &solution, Activity const &activity)
{
    auto const &data = solution.data();
    // Pickups and deliveries share the shipment count. Depots get that limit too, but the test
    // below rejects them by type before the limit matters.
    auto const limit = activity.type == ActivityType::CLIENT
                           ? data.numClients()
                           : data.numShipments();
    if (activity.type == ActivityType::DEPOT || activity.index >= limit)
        return nullptr;
    return solution.node(activity);
}

// An insertion position: the contents of routes()[route] with the given
// activities placed at (0-based) list positions, in order of the pairs.
struct Placement
{
    std::size_t route = 0;
    // Each position counts the activities inserted before it. On C0 C1, the pairs (0, L0) and (2,
    // U0) first give L0 C0 C1 and then L0 C0 U0 C1.
    std::vector<std::pair<std::size_t, Activity>> inserts;

    // Takes the lists by value, so the caller's lists stay unchanged and can serve as the base for
    // the next candidate.
    [[nodiscard]] Lists apply(Lists lists) const
    {
        auto &list = lists[route];
        for (auto const &[pos, activity] : inserts)
            list.insert(list.begin() + static_cast<std::ptrdiff_t>(pos),
                        activity);
        return lists;
    }
};

// Picks the cheapest placement by brute force over the given candidates in
// order (a later one must be strictly cheaper), then over the first empty
// route of each vehicle type in the search space's order until one beats
// the best. Returns the placement and its cost.
std::pair<Placement, Cost> cheapest(SearchSolution const &solution,
                                    SearchSpace const &space,
                                    CostEvaluator const &costEvaluator,
                                    std::vector<Placement> const &candidates,
                                    std::optional<Placement> const &fallback,
                                    std::vector<Activity> const &inserted)
{
    auto const lists = listsOf(solution);
    // Costs are differences to this baseline, so a negative cost means that the insertion pays
    // off, prizes included.
    auto const before = priceOf(solution, costEvaluator, lists);
    auto const costOf = [&](Placement const &placement)
    {
        return priceOf(solution, costEvaluator, placement.apply(lists))
               - before;
    };

    // Without a fallback there must be at least one candidate, because front() is used;
    // cheapestClient() always supplies one.
    Placement best = fallback ? *fallback : candidates.front();
    // The fallback starts at the maximum cost and is never priced, so any real candidate or empty
    // route replaces it. If none does, the returned cost is not below zero and the insertion is
    // expected only when it is required.
    Cost bestCost
        = fallback ? Cost(std::numeric_limits<std::int64_t>::max()) : Cost(0);
    // Without a fallback, the initial cost of 0 is only a placeholder. This flag makes the first
    // candidate count even if it costs more than that.
    bool first = !fallback;
    for (auto const &candidate : candidates)
    {
        auto const cost = costOf(candidate);
        if (first || cost < bestCost)
        {
            best = candidate;
            bestCost = cost;
        }
        first = false;
    }

    auto const &routes = solution.routes();
    for (auto const &[type, firstRoute] : space.vehTypeOrder())
    {
        auto idx = firstRoute;
        auto const &vehType = solution.data().vehicleType(type);
        // Routes of one vehicle type lie next to each other, so the block ends numAvailable places
        // after its first route. Reaching the end means that every vehicle of the type is in use.
        auto const end = firstRoute + vehType.numAvailable;
        while (idx != end && !routes[idx].empty())
            ++idx;
        if (idx == end)
            continue;

        Placement placement{idx, {}};
        for (std::size_t pos = 0; pos != inserted.size(); ++pos)
            placement.inserts.emplace_back(pos, inserted[pos]);

        // Returns at the first improvement without looking at later types. With a best cost of -20
        // and empty routes worth -48 and -49 in that order, the answer is -48.
        if (auto const cost = costOf(placement); cost < bestCost)
            return {placement, cost};
    }

    return {best, bestCost};
}

// Brute-force expectation for inserting a client: after the start depot of
// routes()[0], then after every routed neighbour.
std::pair<Placement, Cost> cheapestClient(SearchSolution &solution,
                                          SearchSpace const &space,
                                          CostEvaluator const &costEvaluator,
                                          Node const *client)
{
    auto const activity = client->activity();
    // The start of routes()[0] is always a candidate, even without any routed neighbour, and comes
    // first, so it wins ties.
    std::vector<Placement> candidates = {{0, {{0, activity}}}};
    // The node's route index serves directly as the list position after it: a neighbour at route
    // index 2 is at list position 1, so inserting at 2 places the client right behind it.
    for (auto const &entry : space.neighboursOf(activity))
        if (auto const *node = nodeOf(solution, entry); node && node->route())
            candidates.push_back({solution.routeIndex(node->route()),
                                  {{node->idx(), activity}}});

    return cheapest(solution, space, costEvaluator, candidates, {}, {activity});
}

// Brute-force expectation for inserting a shipment: the pickup after a
// routed neighbour or the node before it, the delivery directly after the
// pickup or after a later node of the same trip.
std::pair<Placement, Cost> cheapestShipment(SearchSolution &solution,
                                            SearchSpace const &space,
                                            CostEvaluator const &costEvaluator,
                                            std::size_t shipment)
{
    Activity const pickup(ActivityType::PICKUP, shipment);
    Activity const delivery(ActivityType::DELIVERY, shipment);

    std::vector<Placement> candidates;
    for (auto const &entry : space.neighboursOf(pickup))
    {
        auto const *node = nodeOf(solution, entry);
        if (!node || !node->route())
            continue;

        auto const &route = *node->route();
        auto const routeIdx = solution.routeIndex(&route);
        // Anchor idx - 1 places the pickup directly before the neighbour, idx directly after it.
        // The subtraction cannot wrap, since routed neighbours are never depots and thus have
        // index 1 or more.
        for (auto const anchor : {node->idx() - 1, node->idx()})
        {
            // List positions are route positions less one.
            candidates.push_back(
                {routeIdx, {{anchor, pickup}, {anchor + 1, delivery}}});
            // Stops at the next depot, be it a reload or the end of the route, which keeps the
            // delivery in the pickup's trip. The + 1 allows for the pickup already inserted: for
            // C0 C1 C2 with anchor 1 and last 2, the pickup gives C0 L0 C1 C2, and position 3 is
            // right after C1.
            for (auto last = anchor + 1; !route[last]->isDepot(); ++last)
                candidates.push_back(
                    {routeIdx, {{anchor, pickup}, {last + 1, delivery}}});
        }
    }

    // Used when no neighbour is routed and no vehicle is free: both ends go to the start of the
    // first route, whatever that costs.
    Placement const fallback{0, {{0, pickup}, {1, delivery}}};
    return cheapest(solution,
                    space,
                    costEvaluator,
                    candidates,
                    fallback,
                    {pickup, delivery});
}

// Instance for the hand-made cases: clients at locations 1..3 on a line
// from the depot, distances |i - j| (times 10), one shipment 1 -> 3.
ProblemData lineInstance(std::vector<trova::VehicleType> vehicleTypes,
                         std::vector<trova::Client> clients)
{
    Instance inst;
    inst.clients = std::move(clients);
    inst.vehicleTypes = std::move(vehicleTypes);
    // The prize of 5 is part of every penalised cost as long as this shipment is unplanned, so
    // expected totals have to include it.
    inst.shipments = {Parcel{.from = 1, .to = 3, .prize = 5}};
    inst.distances = {0,
                      10,
                      20,
                      30,  //
                      10,
                      0,
                      10,
                      20,  //
                      20,
                      10,
                      0,
                      10,  //
                      30,
                      20,
                      10,
                      0};
    return inst.build();
}
}  // namespace

TEST(SearchSolution, BuildsNodesAndRoutesOnce)
{
    Instance inst;
    inst.clients = {Visit{}, Visit{}};
    inst.shipments = {Parcel{}};
    inst.distances = {0, 1, 1, 1, 0, 1, 1, 1, 0};
    inst.vehicleTypes = {Vehicle{.numAvailable = 2},
                         Vehicle{.numAvailable = 1},
                         Vehicle{.numAvailable = 3}};
    auto const data = inst.build();
    SearchSolution solution(data);

    EXPECT_EQ(&solution.data(), &data);
    ASSERT_EQ(solution.routes().size(), 6u);
    std::vector<std::size_t> types;
    for (auto const &route : solution.routes())
    {
        types.push_back(route.vehicleType());
        EXPECT_TRUE(route.empty());
        EXPECT_EQ(route.size(), 2u);
        EXPECT_EQ(solution.routeIndex(&route), types.size() - 1);
    }
    // Vehicle types expand in order into blocks of 2, 1 and 3 routes. load() and the search
    // space's first route indices build on this layout.
    EXPECT_EQ(types, (std::vector<std::size_t>{0, 0, 1, 2, 2, 2}));

    for (auto const &[activity, node] :
         std::vector<std::pair<Activity, Node *>>{
             {Activity("C1"), solution.clientNode(1)},
             {Activity("L0"), solution.pickupNode(0)},
             {Activity("U0"), solution.deliveryNode(0)}})
    {
        EXPECT_EQ(solution.node(activity), node);
        EXPECT_EQ(node->activity(), activity);
        EXPECT_EQ(node->route(), nullptr);
    }

    // Nodes and routes keep their addresses through loads.
    auto *client = solution.clientNode(0);
    // Nodes point back to their route, so a load that moved the routes in memory would leave those
    // pointers dangling.
    auto *firstRoute = solution.routes().data();
    solution.load(trova::Solution(data, tiny::Visits{{0, 1}}));
    EXPECT_EQ(solution.clientNode(0), client);
    EXPECT_EQ(solution.routes().data(), firstRoute);
    EXPECT_EQ(client->route(), firstRoute);

    EXPECT_EQ(text(solution),
              "Route #1: C0 C1\nRoute #2: \nRoute #3: \nRoute #4: \n"
              "Route #5: \nRoute #6: \n");
}

TEST(SearchSolution, LoadThenUnloadGivesTheSameSolution)
{
    RandomNumberGenerator rng(7);
    for (int instance = 0; instance != 6; ++instance)
    {
        auto const data = randomInstance(rng);
        CostEvaluator const costEvaluator({2.5}, 1.5, 0.5);
        // Reused for all rounds, so each load has to clean up after the previous one instead of
        // starting from empty routes.
        SearchSolution search(data);

        // Successive loads move nodes between routes, rebuild some routes
        // and keep others.
        for (int round = 0; round != 15; ++round)
        {
            SCOPED_TRACE("instance " + std::to_string(instance) + ", round "
                         + std::to_string(round));
            // Rounds 6 and 13 load an empty solution, which covers clearing every route and
            // filling them again from nothing.
            auto const solution = round % 7 == 6
                                      ? trova::Solution(data, tiny::Visits{})
                                      : randomSolution(data, rng);
            search.load(solution);
            expectConsistent(search);

            auto const unloaded = search.unload();
            EXPECT_EQ(unloaded, solution);
            EXPECT_EQ(unloaded.routes().size(), solution.routes().size());
            // There is no update() between load and this check, so load itself has to leave the
            // routes ready for costing.
            EXPECT_EQ(costEvaluator.penalisedCost(search),
                      costEvaluator.penalisedCost(solution));

            // Routes of a type are filled in the solution's order.
            std::vector<std::size_t> next = {0, 2, 3};
            for (auto const &route : solution.routes())
            {
                auto const type = route.vehicleType();
                // Each type has its own cursor into its block, starting at 0, 2 and 3. The second
                // route of type 0 is therefore compared with search route 1.
                auto const &target = search.routes()[next[type]++];
                ASSERT_EQ(target.size(), route.size());
                for (std::size_t idx = 0; idx != route.size(); ++idx)
                    EXPECT_EQ(target[idx]->activity(), route[idx].activity());
            }
            // Each pair runs from the first unused route of a type to the end of its block. If
            // only one type 0 vehicle is used, next[0] is 1 and route 1 must have no more than its
            // two depots, with nothing left over from earlier rounds.
            for (auto const &[from, to] :
                 std::vector<std::pair<std::size_t, std::size_t>>{
                     {next[0], 2}, {next[1], 3}, {next[2], 4}})
                for (auto idx = from; idx < to; ++idx)
                    EXPECT_EQ(search.routes()[idx].size(), 2u);
        }
    }
}

TEST(SearchSolution, LoadKeepsRoutesThatAreEqual)
{
    RandomNumberGenerator rng(11);
    auto const data = randomInstance(rng);
    SearchSolution search(data);

    // A solution that uses three routes, one of them reloading, and whose
    // first route visits at least two clients.
    auto const numClientsOf = [](trova::Route const &route)
    {
        std::size_t count = 0;
        for (auto const &visit : route)
            count += visit.activity().type == ActivityType::CLIENT;
        return count;
    };
    // Draws until a solution fits. More trips than routes means at least one reload, and two
    // clients in the first route guarantee that reversing them later gives a different route.
    auto const first = [&]
    {
        for (;;)
            if (auto s = randomSolution(data, rng);
                s.numRoutes() >= 3 && s.numTrips() > s.numRoutes()
                && numClientsOf(s.routes().front()) >= 2)
                return s;
    }();
    search.load(first);

    // Marks every node of the used routes with a trip number that update()
    // would never give it: a rebuilt route loses its marks.
    auto const mark = [&]
    {
        for (auto &route : search.routes())
            for (auto *node : route)
                node->assign(&route, node->idx(), node->trip() + 1000);
    };
    // A single unmarked node, depots included, is enough to show that the route was rebuilt.
    auto const marked = [&](Route const &route)
    {
        bool all = true;
        for (auto const *node : route)
            all = all && node->trip() >= 1000;
        return all;
    };

    mark();
    // Records the node pointers, not just the activities, so the check below also notices when a
    // node, such as a reload depot, is swapped for an equal one.
    std::vector<std::vector<Node *>> sequences;
    for (auto const &route : search.routes())
        sequences.emplace_back(route.begin(), route.end());

    // The same solution again: no route may be rebuilt, and that includes the unused ones.
    search.load(first);
    for (std::size_t idx = 0; idx != search.routes().size(); ++idx)
    {
        auto const &route = search.routes()[idx];
        EXPECT_TRUE(marked(route)) << "route " << idx;
        EXPECT_EQ(std::vector<Node *>(route.begin(), route.end()),
                  sequences[idx]);
    }

    // Changing the first route of the solution (its clients reversed, its
    // shipments and reloads dropped) rebuilds only the search route it
    // lands in: the first of its type.
    std::vector<trova::Route> routes = first.routes();
    auto const type = routes.front().vehicleType();
    std::vector<Activity> reversed;
    // Walks back from the end depot and stops before the start depot. The type filter drops the
    // end depot along with shipments and reloads.
    for (auto it = routes.front().end() - 1; it != routes.front().begin(); --it)
        if (it->activity().type == ActivityType::CLIENT)
            reversed.push_back(it->activity());
    routes.front() = trova::Route(data, reversed, type);
    trova::Solution const second(data, routes);

    // The changed route is the first one in the solution, hence also the first of its type, and
    // lands in the first slot of that type's block.
    std::size_t const target = std::vector<std::size_t>{0, 2, 3}[type];
    // The marks set before the previous load are still there, because that load kept every route.
    // Only the target may lose them now.
    search.load(second);
    expectConsistent(search);
    EXPECT_EQ(search.unload(), second);
    for (std::size_t idx = 0; idx != search.routes().size(); ++idx)
    {
        auto const &route = search.routes()[idx];
        if (route.empty())
            continue;
        EXPECT_EQ(marked(route), idx != target) << "route " << idx;
    }
}

TEST(SearchSolution, UnloadSkipsEmptyRoutesOnly)
{
    // Three vehicles but two stops: the search keeps two routes.
    auto const data = lineInstance(
        {Vehicle{.numAvailable = 3, .reloadDepots = {0}}}, {Visit{}});
    SearchSolution search(data);
    EXPECT_EQ(search.unload().numRoutes(), 0u);
    ASSERT_EQ(search.routes().size(), 2u);

    // Route 1 holds only a reload depot; route 2 a shipment only.
    auto &routes = search.routes();
    Node depot(ActivityType::DEPOT, 0);
    routes[0].push_back(&depot);
    routes[1].push_back(search.pickupNode(0));
    routes[1].push_back(search.deliveryNode(0));
    for (auto &route : routes)
        route.update();

    auto const unloaded = search.unload();
    ASSERT_EQ(unloaded.numRoutes(), 1u);
    EXPECT_EQ(unloaded.numShipments(), 1u);
    EXPECT_EQ(unloaded.routes()[0].vehicleType(), 0u);
    std::ostringstream out;
    out << unloaded;
    EXPECT_EQ(out.str(), "Route #1: L0 U0\n");
    EXPECT_EQ(text(search), "Route #1: |\nRoute #2: L0 U0\n");
}

// A fleet far beyond the number of stops costs one route per stop and type.
TEST(SearchSolution, KeepsNoMoreRoutesOfATypeThanStops)
{
    auto const data = lineInstance({Vehicle{.numAvailable = 999'999},
                                    Vehicle{.numAvailable = 1}},
                                   {Visit{}});
    SearchSolution search(data);
    ASSERT_EQ(search.routes().size(), 3u);
    EXPECT_EQ(search.firstEmptyRoute(1, 2), &search.routes()[2]);

    // Solutions load into the first routes of their types.
    search.load(trova::Solution(data, tiny::Visits{{0}}));
    EXPECT_EQ(search.routes()[0].numClients(), 1u);
    EXPECT_EQ(search.firstEmptyRoute(0, 0), &search.routes()[1]);
}

TEST(SearchSolution, PenalisedCostOfUnusedRoutesIsAllPrizes)
{
    Instance inst;
    inst.clients = {Visit{.prize = 7}, Visit{.prize = 11, .required = false}};
    inst.shipments = {Parcel{.prize = 13}, Parcel{.prize = 17}};
    inst.distances = {0, 4, 4, 4, 0, 4, 4, 4, 0};
    inst.vehicleTypes = {Vehicle{.numAvailable = 2, .fixedCost = 100}};
    auto const data = inst.build();
    CostEvaluator const costEvaluator({}, 1, 1);

    SearchSolution search(data);
    // 7 + 11 + 13 + 17 = 48. The two unused vehicles add nothing, although each has a fixed cost
    // of 100.
    EXPECT_EQ(costEvaluator.penalisedCost(search), Cost(48));

    // A routed shipment no longer pays its prize; the route costs its fixed
    // cost (no distance or duration costs).
    search.load(trova::Solution(data, {trova::Route(data, acts("L1 U1"), 0)}));
    // 31 is what remains of the prizes, 7 + 11 + 13, once L1 and U1 are routed.
    EXPECT_EQ(costEvaluator.penalisedCost(search), Cost(31 + 100));
}

TEST(SearchSolution, InsertClientWithoutRoutedNeighbours)
{
    // Routes[0] is the cheapest place, but costs 2 * 10 + 4, more than the
    // prize of 20.
    auto const data = lineInstance(
        {Vehicle{.numAvailable = 2, .fixedCost = 4, .unitDistanceCost = 1}},
        {Visit{.location = 1, .prize = 20, .required = false},
         Visit{.location = 2}});
    CostEvaluator const costEvaluator({}, 0, 0);
    SearchSpace const space(data, lists("C0: C1; C1: C0; L0: C0"));

    SearchSolution search(data);
    auto *client = search.clientNode(0);
    // Collecting the prize changes the total by 24 - 20 = 4, which is no gain, so an optional
    // insertion must leave the solution as it was. The only neighbour, C1, is unrouted and offers
    // no other place.
    EXPECT_FALSE(search.insert(client, space, costEvaluator, false));
    EXPECT_EQ(client->route(), nullptr);
    EXPECT_EQ(text(search), "Route #1: \nRoute #2: \n");

    EXPECT_TRUE(search.insert(client, space, costEvaluator, true));
    EXPECT_EQ(client->route(), &search.routes()[0]);
    EXPECT_EQ(client->idx(), 1u);
    search.routes()[0].update();
    // 24 is the route, with 20 for distance and 4 fixed; 5 is the prize of the shipment that is
    // still unplanned.
    EXPECT_EQ(costEvaluator.penalisedCost(search), Cost(24 + 5));
}

TEST(SearchSolution, InsertClientPrefersEarlierVehicleTypes)
{
    // Type 0 is busy and charges the long service; types 1 and 2 both pay
    // off more, type 1 most.
    auto const data
        = lineInstance({Vehicle{.unitDurationCost = 1},
                        Vehicle{.fixedCost = 1},
                        Vehicle{.fixedCost = 2}},
                       {Visit{.location = 3},
                        Visit{.location = 1, .service = 30, .prize = 50}});
    CostEvaluator const costEvaluator({}, 0, 0);
    SearchSpace space(data, lists("C0:; C1: C0; L0:"));
    RandomNumberGenerator rng(3);

    bool sawTypeTwoFirst = false;
    for (int round = 0; round != 12; ++round)
    {
        // A fresh solution each round, so that C1 is unplanned again and only the order of the
        // vehicle types differs.
        SearchSolution search(data);
        search.load(trova::Solution(data, tiny::Visits{{0}}));
        auto *client = search.clientNode(1);
        // In the busy route the service alone adds 30 against the prize of 50. An unused vehicle
        // costs just 1 or 2, so either type improves on that route and the order decides between
        // them.
        ASSERT_TRUE(search.insert(client, space, costEvaluator, false));

        // The first type in the order other than the busy type 0.
        std::size_t expected = 0;
        for (auto const &[type, firstRoute] : space.vehTypeOrder())
            if (type != 0)
            {
                expected = type;
                break;
            }
        sawTypeTwoFirst = sawTypeTwoFirst || expected == 2;
        EXPECT_EQ(client->route()->vehicleType(), expected);
        EXPECT_EQ(client->idx(), 1u);

        space.shuffle(rng);
    }
    // Without a round in which type 2 comes first, an insert that simply took the cheapest type
    // would pass as well.
    EXPECT_TRUE(sawTypeTwoFirst);
}

TEST(SearchSolution, InsertShipmentKeepsDeliveryInTheAnchorsTrip)
{
    // Route C0 | C2: the delivery location 3 is best served after C2, but
    // that is behind the reload depot.
    auto const data = lineInstance(
        {Vehicle{.unitDistanceCost = 1, .reloadDepots = {0}}},
        {Visit{.location = 1}, Visit{.location = 2}, Visit{.location = 3}});
    CostEvaluator const costEvaluator({}, 0, 0);
    SearchSpace const space(data, lists("C0:; C1:; C2:; L0: C0"));

    SearchSolution search(data);
    search.load(
        trova::Solution(data, {trova::Route(data, acts("C0 D0 C2"), 0)}));
    ASSERT_TRUE(search.insert(search.pickupNode(0),
                              search.deliveryNode(0),
                              space,
                              costEvaluator,
                              true));
    // Every place around C0 makes the first trip 60 long instead of 20: L0 U0 C0, L0 C0 U0 and C0
    // L0 U0 all tie. The first one tried, with the pickup before C0 and the delivery right behind
    // it, must win.
    EXPECT_EQ(text(search), "Route #1: L0 U0 C0 | C2\n");
    EXPECT_EQ(search.pickupNode(0)->trip(), search.deliveryNode(0)->trip());
}

TEST(SearchSolution, InsertShipmentFallsBackToStartOfFirstRoute)
{
    auto const data = lineInstance(
        {Vehicle{.numAvailable = 2, .unitDistanceCost = 1}},
        {Visit{.location = 3}, Visit{.location = 2}, Visit{.location = 1}});
    CostEvaluator const costEvaluator({}, 0, 0);
    // Neither entry gives a candidate: C2 is never routed here, and a depot has no node to insert
    // after. Both vehicles are busy, so there is no empty route either.
    SearchSpace const space(data, lists("C0:; C1:; C2:; L0: C2 D0"));

    SearchSolution search(data);
    search.load(trova::Solution(data, tiny::Visits{{0}, {1}}));
    auto *pickup = search.pickupNode(0);
    auto *delivery = search.deliveryNode(0);

    // No candidate at all: optional work stays out.
    EXPECT_FALSE(search.insert(pickup, delivery, space, costEvaluator, false));
    EXPECT_EQ(pickup->route(), nullptr);
    EXPECT_EQ(delivery->route(), nullptr);

    // The fallback is a last resort and not a priced choice. L0 U0 before C0 adds no distance, 10
    // + 20 + 0 + 30 against 30 + 30, and would save the prize, yet the optional call above must
    // refuse it.
    EXPECT_TRUE(search.insert(pickup, delivery, space, costEvaluator, true));
    EXPECT_EQ(text(search), "Route #1: L0 U0 C0\nRoute #2: C1\n");
    EXPECT_EQ(pickup->idx(), 1u);
    EXPECT_EQ(delivery->idx(), 2u);
}

// Inserts all unplanned work one at a time, comparing every choice with a
// brute force over the candidates, priced with evaluated solutions.
TEST(SearchSolution, InsertionsPickTheCheapestCandidate)
{
    RandomNumberGenerator rng(2024);
    std::size_t numInserted = 0;
    std::size_t numRefused = 0;
    std::size_t numApart = 0;      // a delivery not directly after its pickup
    std::size_t numElsewhere = 0;  // not in routes()[0]
    for (int instance = 0; instance != 25; ++instance)
    {
        auto const data = randomInstance(rng);
        CostEvaluator const costEvaluator({3.5}, 1.5, 2.0);
        SearchSpace space(data, randomNeighbours(data, rng));
        // Varies the order in which the vehicle types are tried for an empty route.
        space.shuffle(rng);

        // Some routes of a random solution, so that there is work to do.
        auto const full = randomSolution(data, rng);
        std::vector<trova::Route> kept;
        for (auto const &route : full.routes())
            if (rng.rand() < 0.6)
                kept.push_back(route);

        SearchSolution search(data);
        search.load(trova::Solution(data, kept));

        // Shipments are listed by their pickup alone; the delivery is always inserted together
        // with it.
        std::vector<Activity> todo;
        for (std::size_t idx = 0; idx != data.numClients(); ++idx)
            if (!search.clientNode(idx)->route())
                todo.emplace_back(ActivityType::CLIENT, idx);
        for (std::size_t idx = 0; idx != data.numShipments(); ++idx)
            if (!search.pickupNode(idx)->route())
                todo.emplace_back(ActivityType::PICKUP, idx);
        rng.shuffle(todo.begin(), todo.end());

        for (auto const &activity : todo)
        {
            // Built before the insertion, so a failure message shows the routes as the search
            // found them.
            std::ostringstream trace;
            trace << "instance " << instance << ", inserting " << activity
                  << " into\n"
                  << search;
            SCOPED_TRACE(trace.str());

            // Drawn independently of the instance's own required flags, so both outcomes occur for
            // every kind of activity.
            bool const required = rng.rand() < 0.5;
            auto const lists = listsOf(search);
            bool const isClient = activity.type == ActivityType::CLIENT;
            // Has to run before the insertion, as it reads the current routes and uses routed
            // neighbours as anchors.
            auto const [placement, cost]
                = isClient ? cheapestClient(
                      search, space, costEvaluator, search.node(activity))
                           : cheapestShipment(
                               search, space, costEvaluator, activity.index);

            bool const inserted
                = isClient ? search.insert(
                      search.node(activity), space, costEvaluator, required)
                           : search.insert(search.pickupNode(activity.index),
                                           search.deliveryNode(activity.index),
                                           space,
                                           costEvaluator,
                                           required);

            bool const expected = required || cost < Cost(0);
            ASSERT_EQ(inserted, expected);
            // Compares all routes, so a change to a route other than the chosen one fails too, and
            // a refusal must change nothing.
            ASSERT_EQ(listsOf(search),
                      expected ? placement.apply(lists) : lists);
            numInserted += inserted;
            numElsewhere += inserted && placement.route != 0;
            // Only shipments have a second insert, so the isClient test has to come before
            // inserts[1] is read.
            numApart += inserted && !isClient
                        && placement.inserts[1].first
                               != placement.inserts[0].first + 1;
            numRefused += !inserted;

            if (inserted)
            {
                // An insertion touches one route, so updating that one must be enough for the cost
                // below to match a full evaluation. The next insertion starts from this state.
                auto *route = search.node(activity)->route();
                route->update();
                expectConsistent(search);
                EXPECT_EQ(costEvaluator.penalisedCost(search),
                          priceOf(search, costEvaluator, listsOf(search)));
            }
        }
    }

    // The cases are not degenerate.
    EXPECT_GT(numInserted, 50u);
    // The lower bounds make sure that refusals, separated deliveries and places outside the first
    // route really occurred; otherwise the comparisons above could pass without testing them.
    EXPECT_GT(numRefused, 5u);
    EXPECT_GT(numApart, 5u);
    EXPECT_GT(numElsewhere, 20u);
}

// The first empty route of a type is the first in index order, whatever
// was asked before; a route holding only a reload depot is empty too. Routes
// 1 and 3 of a type become empty, 3 first: route 1 is the answer.
TEST(SearchSolution, FirstEmptyRouteIsFirstInIndexOrder)
{
    Instance inst;
    inst.clients = {Visit{}, Visit{}, Visit{}};
    inst.distances = {0, 1, 1, 1, 1, 0, 1, 1, 1, 1, 0, 1, 1, 1, 1, 0};
    inst.vehicleTypes = {Vehicle{.numAvailable = 1},
                         Vehicle{.numAvailable = 3, .reloadDepots = {0}}};
    auto const data = inst.build();
    SearchSolution solution(data);
    auto &routes = solution.routes();

    auto const first = [&] { return solution.firstEmptyRoute(1, 1); };
    EXPECT_EQ(first(), &routes[1]);

    for (std::size_t client = 0; client != 3; ++client)
    {
        routes[client + 1].push_back(solution.clientNode(client));
        routes[client + 1].update();
    }
    EXPECT_EQ(first(), nullptr);

    routes[3].remove(1);
    routes[3].update();
    EXPECT_EQ(first(), &routes[3]);

    // Route 1 keeps a reload depot: no client and no pickup, so empty.
    Node depot(trova::ActivityType::DEPOT, 0);
    routes[1].insert(1, &depot);
    routes[1].remove(2);
    routes[1].update();
    EXPECT_EQ(routes[1].size(), 3u);
    EXPECT_EQ(first(), &routes[1]);

    routes[1].clear();
    routes[2].clear();
    routes[3].push_back(solution.clientNode(0));
    routes[3].update();
    EXPECT_EQ(first(), &routes[1]);
    EXPECT_EQ(solution.firstEmptyRoute(0, 0), &routes[0]);
}

// Depot nodes stay where they are while reload depots come and go, so that
// anchors held across changes (construction, insertion) stay valid.
TEST(SearchSolution, DepotNodesKeepTheirAddresses)
{
    Instance inst;
    inst.clients = {Visit{}, Visit{}};
    inst.distances = {0, 1, 1, 1, 0, 1, 1, 1, 0};
    inst.vehicleTypes = {Vehicle{.reloadDepots = {0}}};
    auto const data = inst.build();
    SearchSolution solution(data);
    auto &route = solution.routes()[0];

    auto *start = route.startDepot();
    auto *end = route.endDepot();
    route.push_back(solution.clientNode(0));
    route.push_back(solution.clientNode(1));

    Node depot(trova::ActivityType::DEPOT, 0);
    std::vector<Node *> reloads;
    for (std::size_t count = 0; count != 40; ++count)
    {
        route.insert(2, &depot);
        reloads.push_back(route[2]);
    }
    EXPECT_EQ(route.startDepot(), start);
    EXPECT_EQ(route.endDepot(), end);
    EXPECT_TRUE(start->isStartDepot());
    EXPECT_EQ(route[route.size() - 1], end);

    // A removed reload leaves the route but remains a valid, unassigned node.
    auto *removed = route[2];
    route.remove(2);
    EXPECT_EQ(removed->route(), nullptr);
    EXPECT_TRUE(removed->isDepot());
    for (std::size_t idx = 0; idx != route.size(); ++idx)
        EXPECT_EQ(route[idx]->idx(), idx);
    EXPECT_EQ(route.numTrips(), 40u);

    route.clear();
    EXPECT_EQ(route.startDepot(), start);
    EXPECT_EQ(route.size(), 2u);
    EXPECT_EQ(route.numTrips(), 1u);
}
