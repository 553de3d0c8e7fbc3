// Every local search operator against skills: on the same routes, a move
// the operator finds without skills either keeps every stop on a type that
// may serve it, and is then found with skills at the same delta, or is not
// made with skills. Whatever it makes with skills keeps to them, and the
// solution evaluated from scratch changes by exactly its delta.

#include "cost_evaluator.h"
#include "problem_data.h"
#include "random_number_generator.h"
#include "rich_instance.h"
#include "search/operator_set.h"
#include "search/reverse_segment.h"
#include "search/solution.h"
#include "search/swap_star.h"
#include "skill_rules.h"
#include "solution.h"

#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

using skill_rules::skillFaults;
using trova::Activity;
using trova::ActivityType;
using trova::Cost;
using trova::CostEvaluator;
using trova::ProblemData;
using trova::RandomNumberGenerator;
using trova::search::OperatorSet;
using Node = trova::search::Route::Node;

namespace
{
// Runs node pairs and single nodes through the operators on two beds, one holding an instance with
// its skills and one the same instance stripped of them. For each move, compare loads the same
// start routes into both beds, evaluates, applies what improves, and unloads the result to be
// checked from outside the search. Moves arrive as callables taking a bed and an apply flag, so
// binary and unary operators share that path. SwapStar uses a single bed and lets its moves build
// on each other. Evaluations and cost checks share these weights, since a delta matches a cost
// difference only at equal weights.
CostEvaluator const weights({20}, 6, 6, 15);

// The same instance without its skills.
ProblemData withoutSkills(ProblemData const &data)
{
    // Clearing clients and shipments is enough: vehicle types keep their skills, which restrict
    // nothing when no stop asks for any.
    auto clients = data.clients();
    for (auto &client : clients)
        client.skills.clear();
    auto shipments = data.shipments();
    for (auto &shipment : shipments)
        shipment.skills.clear();
    return data.replace(std::nullopt,
                        clients,
                        std::nullopt,
                        std::nullopt,
                        std::nullopt,
                        std::nullopt,
                        std::nullopt,
                        shipments);
}

// The routes of solution for another instance of the same shape.
trova::Solution rebuilt(ProblemData const &data, trova::Solution const &from)
{
    // Building a route throws when its type may not serve a stop, so routes that break skills can
    // be rebuilt only for the instance without them.
    std::vector<trova::Route> routes;
    for (auto const &route : from.routes())
    {
        std::vector<Activity> stops;
        // Skips the first and last entries, the route's own depots, but keeps reloads in between.
        // A route of size 5 yields entries 1, 2 and 3.
        for (std::size_t idx = 1; idx + 1 < route.size(); ++idx)
            stops.push_back(route[idx].activity());
        routes.emplace_back(data, stops, route.vehicleType());
    }
    return {data, std::move(routes)};
}

// An instance, a search solution over it and its operators.
struct Bed
{
    // Must stay the first member: members are initialised in declaration order, and the three
    // below are built from this one, not from the constructor's moved-from argument.
    ProblemData data;
    trova::search::Solution solution;
    OperatorSet ops;
    trova::search::ReverseSegment reversal;

    explicit Bed(ProblemData instance)
        : data(std::move(instance)),
          solution(data),
          ops(data),
          reversal(data)
    {
    }

    void load(trova::Solution const &routes)
    {
        // The operators are initialised after the routes are in place, and again on every load, so
        // none works from the previous routes.
        solution.load(rebuilt(data, routes));
        for (auto const &op : ops.unary())
            op->init(solution);
        for (auto const &op : ops.binary())
            op->init(solution);
        reversal.init(solution);
    }

    // What the local search does after a move.
    void refresh(trova::search::Route *route)
    {
        route->update();
        if (route->empty())
            route->clear();
    }

    // Refreshing every route spares the caller from working out which ones a move touched.
    void refreshAll()
    {
        for (auto &route : solution.routes())
            refresh(&route);
    }

    // The order depends only on the instance's shape, so an index means the same stop in both
    // beds. With 6 clients, index 7 is the delivery of shipment 0.
    std::vector<Node *> stops()
    {
        std::vector<Node *> out;
        for (std::size_t idx = 0; idx != data.numClients(); ++idx)
            out.push_back(solution.clientNode(idx));
        for (std::size_t idx = 0; idx != data.numShipments(); ++idx)
        {
            out.push_back(solution.pickupNode(idx));
            out.push_back(solution.deliveryNode(idx));
        }
        return out;
    }

    // Start depots come last and let a move aim at the head of a route. For an empty route they
    // are the only target.
    std::vector<Node *> targets()
    {
        auto out = stops();
        for (auto &route : solution.routes())
            out.push_back(route.startDepot());
        return out;
    }

    std::vector<trova::search::OperatorSet::BinaryOperator *> binary()
    {
        std::vector<trova::search::OperatorSet::BinaryOperator *> out;
        for (auto const &op : ops.binary())
            out.push_back(op.get());
        // Operators are matched between beds by index, so both instances must give the same list,
        // and support for reversal must not differ between them.
        if (trova::search::ReverseSegment::supports(data))
            out.push_back(&reversal);
        return out;
    }
};

// Both fields count moves that improve without skills: agreed when the result keeps to skills,
// refused when it breaks them. A move that improves only with skills counts in neither.
struct Tally
{
    std::size_t agreed = 0;
    std::size_t refused = 0;
};

// Runs one move (evaluate, then apply when improving) on both beds from
// the same routes and checks the outcomes as the header says.
template <typename Move> void compare(Bed &skilled,
                                      Bed &plain,
                                      trova::Solution const &start,
                                      Move const &move,
                                      std::string const &what,
                                      Tally &tally)
{
    skilled.load(start);
    plain.load(start);
    auto const before = weights.penalisedCost(start);

    auto const [plainDelta, plainImproves] = move(plain, false);
    auto const [delta, improves] = move(skilled, false);
    if (!plainImproves && !improves)
        return;

    if (plainImproves)
    {
        static_cast<void>(move(plain, true));
        auto const after = plain.solution.unload();
        // The routes were unloaded from the bed without skills, so they are judged against the
        // instance that has them.
        if (skillFaults(skilled.data, after).empty())
        {
            ++tally.agreed;
            EXPECT_TRUE(improves) << what;
            EXPECT_EQ(delta, plainDelta) << what;
        }
        else
        {
            // Finding a move here with skills is no failure in itself, as the operator may pick
            // another one for the same nodes. The block below then checks that one.
            ++tally.refused;
            skilled.load(start);
        }
    }

    if (improves)
    {
        skilled.load(start);
        // Evaluated anew because load has just initialised the operators again, and apply should
        // follow an evaluation of the same routes.
        static_cast<void>(move(skilled, false));
        static_cast<void>(move(skilled, true));
        auto const after = skilled.solution.unload();
        EXPECT_EQ(skillFaults(skilled.data, after), "") << what;
        // The delta must match exactly: a cost going from 1000 to 940 needs a delta of -60.
        EXPECT_EQ(weights.penalisedCost(after) - before, delta) << what;
    }
}
}  // namespace

TEST(SkillMoves, EveryOperatorRefusesWhatSkillsForbid)
{
    Tally tally;
    for (std::uint32_t seed = 1; seed != 7; ++seed)
    {
        RandomNumberGenerator rng(seed);
        auto const data = skill_rules::withSkills(
            rich::richInstance(seed), rng, 3, 0.6, {6, 8});
        Bed skilled(data);
        Bed plain(withoutSkills(data));

        for (std::size_t round = 0; round != 2; ++round)
        {
            // Drawn from the instance with skills, so the routes load into both beds. The
            // generator runs on between rounds, giving the second round its own draw.
            trova::Solution const start(data, rng);
            // Collected once and used after every later load, so the nodes must keep their
            // addresses when a solution is loaded.
            auto const us = skilled.stops();
            auto const vs = skilled.targets();
            auto const plainUs = plain.stops();
            auto const plainVs = plain.targets();

            for (std::size_t k = 0; k != skilled.binary().size(); ++k)
                for (std::size_t u = 0; u != us.size(); ++u)
                    for (std::size_t v = 0; v != vs.size(); ++v)
                    {
                        auto const move = [&](Bed &bed, bool apply)
                        {
                            bool const own = &bed == &skilled;
                            auto *U = (own ? us : plainUs)[u];
                            auto *V = (own ? vs : plainVs)[v];
                            auto *op = bed.binary()[k];
                            // An optional stop may be unrouted, and then gives no place to move
                            // to. U is not filtered, so unrouted stops are tried as U.
                            if (!V->route())  // as the local search
                                return std::pair(Cost(0), false);
                            if (!apply)
                                return op->evaluate(U, V, weights);
                            op->apply(U, V);
                            bed.refreshAll();
                            // Only fills the pair, whose type must equal that of evaluate for the
                            // lambda's return type to be deduced. The caller ignores it.
                            return std::pair(Cost(0), true);
                        };
                        std::string const what
                            = std::string(skilled.binary()[k]->name()) + " "
                              + std::to_string(u) + " " + std::to_string(v);
                        compare(skilled, plain, start, move, what, tally);
                    }

            for (std::size_t k = 0; k != skilled.ops.unary().size(); ++k)
                for (std::size_t u = 0; u != us.size(); ++u)
                {
                    auto const move = [&](Bed &bed, bool apply)
                    {
                        auto *U = (&bed == &skilled ? us : plainUs)[u];
                        auto &op = *bed.ops.unary()[k];
                        if (!apply)
                            return op.evaluate(U, weights);
                        op.apply(U);
                        bed.refreshAll();
                        return std::pair(Cost(0), true);
                    };
                    compare(skilled,
                            plain,
                            start,
                            move,
                            std::string(skilled.ops.unary()[k]->name()),
                            tally);
                }
        }
    }

    // Both outcomes occur often enough to mean something.
    EXPECT_GT(tally.agreed, 200u);
    EXPECT_GT(tally.refused, 50u);
}

// SwapStar picks its own places, so its moves are only checked to keep to
// skills, at the delta the evaluated solutions show.
TEST(SkillMoves, SwapStarKeepsToSkills)
{
    std::size_t numMoves = 0;
    for (std::uint32_t seed = 1; seed != 30; ++seed)
    {
        RandomNumberGenerator rng(seed);
        auto const data
            = skill_rules::withSkills(rich::richInstance(seed), rng, 3, 0.8);
        Bed bed(data);
        trova::search::SwapStar swapStar(data);

        bed.load(trova::Solution(data, rng));
        auto &routes = bed.solution.routes();
        for (std::size_t first = 0; first != routes.size(); ++first)
            for (std::size_t second = 0; second != routes.size(); ++second)
            {
                // Taken anew for each pair, because earlier moves stay in the bed and change the
                // cost to compare with.
                auto const before = bed.solution.unload();
                // Searches and makes the move in one call. A null U means that nothing was
                // changed.
                auto const [U, V]
                    = swapStar.apply(routes[first], routes[second], weights);
                if (!U)
                    continue;

                ++numMoves;
                // Both routes are brought up to date before the next pair reads them.
                bed.refresh(&routes[first]);
                bed.refresh(&routes[second]);
                auto const after = bed.solution.unload();
                EXPECT_EQ(skillFaults(data, after), "") << seed;
                // The call hands back nodes and no delta, so the check is that the cost strictly
                // falls.
                EXPECT_LT(weights.penalisedCost(after),
                          weights.penalisedCost(before));
            }
    }
    // Without this the test would also pass if no move were ever made.
    EXPECT_GT(numMoves, 10u);
}
