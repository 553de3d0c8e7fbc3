#ifndef TROVA_TESTS_GROUP_WORLD_H
#define TROVA_TESTS_GROUP_WORLD_H

// A test bed for the operators that look nodes up in the search solution
// (optional clients, groups, alternatives): the routes are those of a
// search::Solution, filled from layouts, and the evaluated solution with
// its uncollected prizes is the truth. Also random instances with prizes,
// optional clients and groups, and random layouts that keep the group rule.

#include "cost_evaluator.h"
#include "operator_world.h"
#include "random_number_generator.h"
#include "route.h"
#include "search/route.h"
#include "search/solution.h"
#include "solution.h"
#include "tiny_instance.h"

#include <algorithm>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace group_world
{
using trova::search::FixedArray;
using operator_world::Layout;
using trova::Activity;
using trova::ActivityType;
using trova::Cost;
using trova::CostEvaluator;
using trova::ProblemData;
using trova::RandomNumberGenerator;
using trova::search::Route;
using Node = Route::Node;

// Penalised cost, uncollected prizes included, of the evaluated solution
// whose routes are the layout's (routes without clients and pickups are
// left out).
inline Cost costOf(ProblemData const &data,
                   CostEvaluator const &costEvaluator,
                   Layout const &layout)
{
    std::vector<trova::Route> routes;
    std::size_t first = 0;  // first route of the current vehicle type
    std::size_t type = 0;
    for (std::size_t idx = 0; idx != layout.size(); ++idx)
    {
        while (idx >= first + data.vehicleType(type).numAvailable)
            first += data.vehicleType(type++).numAvailable;

        auto const &stops = layout[idx];
        if (std::ranges::any_of(stops,
                                [](Activity const &stop)
                                {
                                    return stop.type == ActivityType::CLIENT
                                           || stop.type == ActivityType::PICKUP;
                                }))
            routes.emplace_back(data, stops, type);
    }

    return costEvaluator.penalisedCost(trova::Solution(data, routes));
}

struct GroupWorld
{
    ProblemData data;
    CostEvaluator costEvaluator;
    trova::search::Solution solution;

    GroupWorld(ProblemData instance, std::vector<double> loadPenalties)
        : data(std::move(instance)),
          costEvaluator(std::move(loadPenalties), 1.25, 0.75),
          solution(data)
    {
    }

    GroupWorld(GroupWorld const &) = delete;
    GroupWorld &operator=(GroupWorld const &) = delete;

    [[nodiscard]] FixedArray<Route> &routes() { return solution.routes(); }

    // An activity's node, or "^r" for the start depot of route r.
    Node *find(std::string const &text)
    {
        if (text.front() == '^')
            return routes()[std::stoul(text.substr(1))].startDepot();
        return solution.node(Activity(text));
    }

    // Every route as in layout (the others empty), updated.
    void fill(Layout const &layout)
    {
        for (auto &route : routes())
            route.clear();

        for (std::size_t idx = 0; idx != layout.size(); ++idx)
            for (auto const &stop : layout[idx])
                if (stop.type == ActivityType::DEPOT)
                {
                    Node depot(stop);
                    routes()[idx].push_back(&depot);
                }
                else
                    routes()[idx].push_back(solution.node(stop));

        for (auto &route : routes())
            route.update();
    }

    [[nodiscard]] Layout layout()
    {
        Layout layout;
        for (auto const &route : routes())
        {
            std::vector<Activity> stops;
            for (std::size_t idx = 1; idx + 1 < route.size(); ++idx)
                stops.push_back(route[idx]->activity());
            layout.push_back(stops);
        }
        return layout;
    }

    [[nodiscard]] Cost cost() { return costOf(data, costEvaluator, layout()); }

    // What the local search does after a move: update every route, clear
    // the ones left without clients and pickups, tell the operators.
    template <typename... Ops> void refreshAll(Ops &...ops)
    {
        for (auto &route : routes())
        {
            route.update();
            if (route.empty())
                route.clear();
            (ops.update(&route), ...);
        }
    }
};

// The random instance of the operator tests with prizes, optional clients
// and two groups: clients 0-2 form group 0 and clients 3-4 group 1, each
// required as asked; of clients 5-7 about half are required.
inline ProblemData groupInstance(operator_world::Flavour const &flavour,
                                 RandomNumberGenerator &rng,
                                 bool firstRequired,
                                 bool secondRequired)
{
    auto const base = operator_world::randomInstance(flavour, rng);

    auto clients = base.clients();
    for (std::size_t idx = 0; idx != clients.size(); ++idx)
    {
        auto &client = clients[idx];
        client.prize = Cost(tiny::draw(rng, 0, 90));
        client.group = std::nullopt;
        client.required = tiny::coin(rng, 0.35);
        if (idx < 5)
        {
            client.group = idx < 3 ? 0 : 1;
            client.required = false;
        }
    }

    std::vector<trova::ClientGroup> groups
        = {trova::ClientGroup({0, 1, 2}, firstRequired),
           trova::ClientGroup({3, 4}, secondRequired)};

    return base.replace(std::nullopt,
                        clients,
                        std::nullopt,
                        std::nullopt,
                        std::nullopt,
                        std::nullopt,
                        groups);
}

// A random layout of the operator tests, then per group at most one routed
// client, and exactly one for a required group (the state the repair
// leaves). Clients outside groups, required ones too, may stay unrouted.
inline Layout groupLayout(ProblemData const &data, RandomNumberGenerator &rng)
{
    operator_world::World shape(
        data, std::vector<double>(data.numLoadDimensions(), 1.0));
    auto layout = operator_world::randomLayout(shape, rng);

    auto const erase = [&](std::size_t client)
    {
        for (auto &stops : layout)
            std::erase(stops, Activity(ActivityType::CLIENT, client));
    };

    // More unrouted clients outside groups than the base layout leaves.
    for (std::size_t client = 0; client != data.numClients(); ++client)
        if (!data.clients()[client].group && tiny::coin(rng, 0.3))
            erase(client);

    for (auto const &group : data.groups())
    {
        auto const &members = group.clients();
        auto keep = members[rng.randBelow(members.size())];
        bool const none = !group.required && tiny::coin(rng, 0.4);
        for (auto const member : members)
            if (none || member != keep)
                erase(member);

        if (!none
            && !operator_world::placeOf(layout,
                                        operator_world::label('C', keep)))
        {
            auto &stops = layout[rng.randBelow(layout.size())];
            stops.insert(stops.begin()
                             + static_cast<std::ptrdiff_t>(
                                 rng.randBelow(stops.size() + 1)),
                         Activity(ActivityType::CLIENT, keep));
        }
    }

    return operator_world::normalised(layout, layout.size());
}

// Evaluates the move of op at the given nodes. When expected is empty, the
// move must be refused; otherwise it is applied, must give the expected
// layout, and must change the true cost by the delta when that is negative,
// and by at least the delta otherwise. The world is then reset to layout.
// Returns whether the move was reported improving.
template <typename Op, typename... Nodes>
bool checkMove(GroupWorld &world,
               Op &op,
               Layout const &layout,
               std::optional<Layout> const &expected,
               std::string const &what,
               Nodes *...nodes)
{
    auto const [delta, improving] = op.evaluate(nodes..., world.costEvaluator);
    if (!expected)
    {
        EXPECT_EQ(delta, Cost(0)) << what;
        EXPECT_FALSE(improving) << what;
        return false;
    }

    EXPECT_EQ(improving, delta < Cost(0)) << what;

    auto const before = costOf(world.data, world.costEvaluator, layout);
    op.apply(nodes...);
    world.refreshAll(op);

    auto const size = world.routes().size();
    EXPECT_EQ(
        operator_world::textOf(world.layout()),
        operator_world::textOf(operator_world::normalised(*expected, size)))
        << what;

    auto const change = world.cost() - before;
    if (delta < Cost(0))
        EXPECT_EQ(change, delta) << what;
    else
        EXPECT_GE(change, delta) << what;

    world.fill(layout);
    world.refreshAll(op);
    return improving;
}
}  // namespace group_world

#endif  // TROVA_TESTS_GROUP_WORLD_H
