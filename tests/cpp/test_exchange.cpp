/*
 * Checks five local search operators, two Relocate and three Swap sizes, by comparing the delta
 * they report with the change in evaluated cost. A World is filled from a text layout, nodes are
 * looked up by text, evaluate() prices a move, apply() performs it, and the routes are refreshed
 * before the cost is read again. Hand-written tables cover refusals and typical moves; random
 * solutions are then checked against expectedAfter(), a separate model of the rules on plain
 * activity lists. Relocate keeps removal costs between evaluations, so operators must hear of
 * route changes through update() or init().
 */
#include "cost_evaluator.h"
#include "operator_world.h"
#include "random_number_generator.h"
#include "route.h"
#include "search/exchange.h"
#include "search/local_search_operator.h"
#include "search/route.h"
#include "search/solution.h"
#include "solution.h"
#include "tiny_instance.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

using tiny::Base;
using tiny::INF;
using tiny::Instance;
using tiny::Parcel;
using tiny::Vehicle;
using tiny::Visit;
using trova::Activity;
using trova::ActivityType;
using trova::Cost;
using trova::CostEvaluator;
using trova::Distance;
using trova::Duration;
using trova::ProblemData;
using trova::RandomNumberGenerator;
using trova::search::Relocate;
using trova::search::Route;
using trova::search::Swap;

using namespace operator_world;

namespace
{
using Operator = trova::search::LocalSearchOperator<Node *, Node *>;

// Positions of the five operators in allOperators().
enum Op : std::size_t
{
    R1,
    R2,
    S11,
    S21,
    S22
};

std::vector<std::unique_ptr<Operator>> allOperators(ProblemData const &data)
{
    std::vector<std::unique_ptr<Operator>> ops;
    // The push order must follow Op, because the tests index this vector with its enumerators;
    // reordering one without the other would run cases on the wrong operator.
    ops.push_back(std::make_unique<Relocate<1>>(data));
    ops.push_back(std::make_unique<Relocate<2>>(data));
    ops.push_back(std::make_unique<Swap<1, 1>>(data));
    ops.push_back(std::make_unique<Swap<2, 1>>(data));
    ops.push_back(std::make_unique<Swap<2, 2>>(data));
    return ops;
}

// Seven clients at locations 1..7 (C6 is left unrouted by the tests), two
// shipments, one vehicle type with four vehicles and reloads at depot 0.
// Without load dimensions, time windows and duration costs every delta is
// exact, and the random asymmetric distances make the deltas non-zero.
ProblemData lineInstance(bool flat = false)
{
    Instance inst;
    // Client k sits at location k + 1, which leaves location 0 to the depot.
    for (std::size_t client = 0; client != 7; ++client)
        inst.clients.push_back(Visit{.location = client + 1});

    // The second shipment is delivered at location 2, which it shares with client C1, so the
    // highest location in use is 10 and eleven locations suffice.
    inst.shipments = {Parcel{.from = 8, .to = 9}, Parcel{.from = 10, .to = 2}};
    inst.vehicleTypes = {Vehicle{.numAvailable = 4,
                                 .fixedCost = 100,
                                 .unitDistanceCost = 1,
                                 .reloadDepots = {0},
                                 .maxReloads = 3}};

    // The fixed seed gives the same distances on each run, so the hand-written cases cannot meet a
    // different matrix from one run to the next.
    RandomNumberGenerator rng(42);
    std::size_t const numLocs = 11;
    inst.distances.clear();
    // The matrix is filled row by row, from before to. Adding 1 keeps distances between different
    // locations above zero unless flat is set, in which case the whole matrix is zero.
    for (std::size_t from = 0; from != numLocs; ++from)
        for (std::size_t to = 0; to != numLocs; ++to)
            inst.distances.push_back(
                flat || from == to
                    ? 0
                    : 1 + static_cast<std::int64_t>(rng.randBelow(60)));

    return inst.build();
}
}  // namespace

TEST(Exchange, NamesAndCounters)
{
    World world(lineInstance(), {});
    trova::search::Solution solution(world.data);
    auto const ops = allOperators(world.data);

    // Per operator: its name and a move it can apply on C0 C1 C2 C3 C4.
    struct Expected
    {
        std::string_view name;
        char const *U;
        char const *V;
    };

    // Entries are in the same order as Op, since the loop below pairs them with the operators by
    // position. The moves leave a gap between the segments: Swap21 takes C0 C1 and C3, with C2 in
    // between.
    std::vector<Expected> const expected = {{"Relocate1", "C0", "C2"},
                                            {"Relocate2", "C0", "C3"},
                                            {"Swap11", "C0", "C2"},
                                            {"Swap21", "C0", "C3"},
                                            {"Swap22", "C0", "C3"}};

    auto const layout = layoutOf({"C0 C1 C2 C3 C4"});
    for (std::size_t idx = 0; idx != ops.size(); ++idx)
    {
        auto &op = *ops[idx];
        EXPECT_EQ(op.name(), expected[idx].name);
        EXPECT_EQ(&op.data(), &world.data);
        EXPECT_EQ(op.numEvaluated(), 0u);

        // The previous operator's apply() changed the routes, so the layout is restored and the
        // nodes are looked up afresh for each operator.
        world.fill(layout);
        auto *U = world.find(expected[idx].U);
        auto *V = world.find(expected[idx].V);
        // Two evaluations and one application give the two counters different values, so mixing
        // them up would show. It also proves that apply() does not count as an evaluation.
        for (std::size_t count = 0; count != 2; ++count)
        {
            [[maybe_unused]] auto const evaluation
                = op.evaluate(U, V, world.costEvaluator);
        }
        op.apply(U, V);
        EXPECT_EQ(op.numEvaluated(), 2u);
        EXPECT_EQ(op.numApplied(), 1u);

        op.init(solution);
        EXPECT_EQ(op.numEvaluated(), 0u) << op.name();
        EXPECT_EQ(op.numApplied(), 0u) << op.name();
    }
}

TEST(Exchange, RefusedMovesReportZeroAndCount)
{
    World world(lineInstance(), {});
    auto const ops = allOperators(world.data);
    // One layout serves all cases because nothing is applied here. C6 is left out to be the
    // unrouted client, C5 sits inside shipment 0, D0 splits the first route into two trips, and
    // the fourth route, reached through ^3, stays empty.
    world.fill(layoutOf({"C0 C1 C2 D0 C3 C4", "L0 C5 U0", "L1 U1"}));

    struct Case
    {
        Op op;
        char const *U;
        char const *V;
        char const *why;
    };

    std::vector<Case> const cases = {
        {R1, "C6", "C0", "U not in a route"},
        {R1, "C0", "C6", "V not in a route"},
        {S11, "C0", "C6", "V not in a route"},
        {R1, "C1", "C0", "after its own predecessor"},
        {R2, "C1", "C0", "after its own predecessor"},
        {R1, "C1", "C1", "into itself"},
        {R2, "C0", "C0", "into itself"},
        {R2, "C0", "C1", "V inside the segment"},
        {R1, "C0", "C3", "same route, V on the next trip"},
        {R1, "C4", "C1", "same route, V on the previous trip"},
        {R1, "C3", "^0", "same route, start depot on another trip"},
        {R2, "C3", "C0", "same route, V on the previous trip"},
        {S11, "C0", "C3", "same route, different trips"},
        {S21, "C0", "C4", "same route, different trips"},
        {R2, "C2", "C5", "segment holds a reload depot"},
        {R2, "C4", "L1", "segment runs into the end depot"},
        {R1, "L1", "C0", "pickup without its delivery"},
        {R1, "U1", "C0", "U is a delivery"},
        {R2, "L0", "C0", "segment leaves the shipment open"},
        {R1, "C5", "C0", "client inside a shipment"},
        {R2, "C5", "C0", "client inside a shipment"},
        {S11, "C0", "C5", "client inside a shipment"},
        {S21, "C5", "C0", "client inside a shipment"},
        {S21, "C0", "C5", "client inside a shipment"},
        {S22, "C0", "C5", "client inside a shipment"},
        {S11, "C0", "C1", "adjacent clients"},
        {S11, "C2", "C0", "V's index is smaller"},
        {S22, "C3", "L1", "V's index is smaller"},
        {S22, "L1", "C1", "equal indices"},
        {S21, "C0", "C2", "V directly after U's segment"},
        {S21, "C1", "C0", "U directly after V"},
        {S11, "C0", "^1", "V is a start depot"},
        {S21, "C0", "^3", "V is the start depot of an empty route"},
        {S22, "C0", "^1", "V is a start depot"},
    };

    for (auto const &test : cases)
    {
        auto &op = *ops[test.op];
        // Cases share the operators, so the count is compared with its value just before the call
        // instead of an absolute number.
        auto const before = op.numEvaluated();
        auto const [delta, improving] = op.evaluate(
            world.find(test.U), world.find(test.V), world.costEvaluator);

        EXPECT_EQ(delta, Cost(0)) << op.name() << " " << test.why;
        EXPECT_FALSE(improving) << op.name() << " " << test.why;
        // A refused move still counts as an evaluation.
        EXPECT_EQ(op.numEvaluated(), before + 1);
    }
}

TEST(Exchange, MovesAreExactAndApplied)
{
    World world(lineInstance(), {});
    auto const ops = allOperators(world.data);
    std::vector<std::string> const mixed
        = {"C0 C1 C2 D0 C3 C4", "L0 C5 U0", "L1 U1"};

    struct Case
    {
        std::vector<std::string> layout;
        Op op;
        char const *U;
        char const *V;
        // Expected routes after the move. Trailing empty routes may be left out, while an emptied
        // route in front of a filled one is written as an empty string to keep the positions
        // right.
        std::vector<std::string> after;
    };

    std::vector<Case> const cases = {
        // The only client leaves: the whole route cost, fixed cost included,
        // is saved.
        {{"C0", "C1 C2"}, R1, "C0", "C1", {"", "C1 C0 C2"}},
        {{"L0 U0", "C1"}, R2, "L0", "C1", {"", "C1 L0 U0"}},
        {{"C0 C1 D0", "C2"}, R2, "C0", "C2", {"", "C2 C0 C1"}},
        // Into an empty route through its start depot: the fixed cost is due.
        {{"C0 C1"}, R1, "C1", "^1", {"C0", "C1"}},
        {{"C0 C1 C2"}, R2, "C1", "^3", {"C0", "", "", "C1 C2"}},
        {{"C0 C1 C2 C3"}, R1, "C0", "C2", {"C1 C2 C0 C3"}},
        {{"C0 C1 C2 C3"}, R1, "C3", "C0", {"C0 C3 C1 C2"}},
        {{"C0 C1 C2 C3"}, R1, "C2", "^0", {"C2 C0 C1 C3"}},
        {{"C0 C1 C2 C3"}, R2, "C0", "C3", {"C2 C3 C0 C1"}},
        {{"C0 C1 C2 C3"}, R2, "C2", "C0", {"C0 C2 C3 C1"}},
        {{"C0 D0 C1 C2 C3"}, R1, "C3", "C1", {"C0 D0 C1 C3 C2"}},
        {{"C0 L0 U0 C1", "C2"}, R2, "L0", "C2", {"C0 C1", "C2 L0 U0"}},
        {{"L0 U0", "C0"}, R1, "C0", "L0", {"L0 C0 U0"}},
        {mixed, R1, "C0", "L0", {"C1 C2 D0 C3 C4", "L0 C0 C5 U0", "L1 U1"}},
        {mixed, R2, "L1", "C3", {"C0 C1 C2 D0 C3 L1 U1 C4", "L0 C5 U0"}},
        {{"C0 C1", "C2 C3"}, S11, "C1", "C2", {"C0 C2", "C1 C3"}},
        {{"C0 C1 C2"}, S11, "C0", "C2", {"C2 C1 C0"}},
        {{"C3 C4 C5", "C0 C1"}, S21, "C3", "C1", {"C1 C5", "C0 C3 C4"}},
        {{"C0 C1 C2 C3"}, S21, "C2", "C0", {"C2 C3 C1 C0"}},
        {{"C0 C1 C2 C3 C4"}, S21, "C0", "C3", {"C3 C2 C0 C1 C4"}},
        {{"C5 C1 C2", "L0 U0"}, S22, "L0", "C1", {"C5 L0 U0", "C1 C2"}},
        {{"C0 C1 C2 C3 C4"}, S22, "C0", "C3", {"C3 C4 C2 C0 C1"}},
        {{"C0 C1 D0 C3 C4 C2", "L1 U1"},
         S22,
         "L1",
         "C3",
         {"C0 C1 D0 L1 U1 C2", "C3 C4"}},
    };

    for (auto const &test : cases)
    {
        auto &op = *ops[test.op];
        world.fill(layoutOf(test.layout));
        auto const what = [&]
        {
            return std::string(op.name()) + " " + test.U + " " + test.V + " on "
                   + textOf(layoutOf(test.layout));
        };

        auto *U = world.find(test.U);
        auto *V = world.find(test.V);
        // The routes are noted before the move, because apply() can put the nodes in other routes
        // and the route that lost them must be refreshed too.
        auto *rU = U->route();
        auto *rV = V->route();

        auto const before = world.cost();
        auto const [delta, improving] = op.evaluate(U, V, world.costEvaluator);
        // A zero delta would also be reported for a refusal, so a non-zero one shows that the move
        // was really priced.
        EXPECT_NE(delta, Cost(0)) << what();
        EXPECT_EQ(improving, delta < Cost(0)) << what();

        op.apply(U, V);
        // Both routes must be up to date before the layout and cost are read. For a move within
        // one route rU equals rV and the same route is simply refreshed twice.
        world.refresh(rU, ops);
        world.refresh(rV, ops);
        // The expected layout is normalised for the world's four routes before comparing, since
        // the table omits trailing empty ones. When C0 C1 leave "C0 C1 D0", the reload depot left
        // behind is not expected to remain either.
        EXPECT_EQ(textOf(world.layout()),
                  textOf(normalised(layoutOf(test.after), 4)))
            << what();
        EXPECT_EQ(world.cost() - before, delta) << what();
    }
}

TEST(Exchange, ZeroDeltaIsNotImproving)
{
    // With all distances zero and the moves staying within one used route, neither distance nor
    // fixed cost changes. These moves are all allowed, so the zero comes from pricing and not from
    // a refusal, and improving must mean strictly below zero.
    World world(lineInstance(true), {});
    auto const ops = allOperators(world.data);
    world.fill(layoutOf({"C0 C1 C2 C3 C4"}));

    for (auto const op : {R1, R2, S11, S21, S22})
    {
        auto const [delta, improving] = ops[op]->evaluate(
            world.find("C0"), world.find("C3"), world.costEvaluator);
        EXPECT_EQ(delta, Cost(0));
        EXPECT_FALSE(improving);
    }
}

TEST(Relocate, RemovalCostIsKeptUntilUpdateOrInit)
{
    World world(lineInstance(), {});
    trova::search::Solution solution(world.data);
    Relocate<1> op(world.data);
    // The nodes are looked up once and used across several fills below, so the test relies on
    // their pointers staying valid when the world is refilled.
    auto *U = world.find("C0");
    auto *V = world.find("C3");
    auto &route = world.routes[0];

    // The true delta, from the evaluated solutions before and after.
    auto const truth = [&]
    {
        // The layout is saved and restored so that measuring leaves the world as it was. Only the
        // routes are updated: calling op.update() or op.init() here would discard the cached value
        // the test is about.
        auto const layout = world.layout();
        auto const before = world.cost();
        op.apply(U, V);
        for (auto &each : world.routes)
            each.update();
        auto const change = world.cost() - before;
        world.fill(layout);
        return change;
    };

    world.fill(layoutOf({"C0 C1 C2", "C3"}));
    EXPECT_EQ(op.evaluate(U, V, world.costEvaluator).first, truth());

    // C4 becomes U's successor, which changes the removal cost; until the
    // operator hears of the change it keeps the cached value.
    route.insert(2, world.find("C4"));
    route.update();
    auto const stale = op.evaluate(U, V, world.costEvaluator).first;
    EXPECT_NE(stale, truth());

    // Caching is per route, so news about V's route must leave the removal cost of U's route in
    // place.
    op.update(&world.routes[1]);  // another route: nothing changes
    EXPECT_EQ(op.evaluate(U, V, world.costEvaluator).first, stale);

    op.update(&route);
    EXPECT_EQ(op.evaluate(U, V, world.costEvaluator).first, truth());

    // Taking C4 out again makes the value cached a moment ago wrong once more, so the last check
    // can pass only if init() drops it as well.
    route.remove(2);
    route.update();
    op.init(solution);
    EXPECT_EQ(op.evaluate(U, V, world.costEvaluator).first, truth());
}

namespace
{

// Whether the length stops from index start can move as one block: no
// depot among them, and no shipment whose pickup and delivery lie on
// different sides of the block's first or last stop.
bool movable(std::vector<Activity> const &stops,
             std::size_t start,
             std::size_t length)
{
    // Positions count from 1, with 0 for the start depot, and end is inclusive: start 3 with
    // length 2 covers stops 3 and 4.
    auto const end = start + length - 1;
    // A block may neither include the start depot nor run into the end depot: with 4 stops, start
    // 4 and length 2 give end 5, which is refused.
    if (start == 0 || end > stops.size())
        return false;

    for (auto idx = start; idx <= end; ++idx)
        if (stops[idx - 1].type == ActivityType::DEPOT)
            return false;

    for (std::size_t pickup = 1; pickup <= stops.size(); ++pickup)
        if (stops[pickup - 1].type == ActivityType::PICKUP)
        {
            // The search has no upper bound, so it relies on the delivery following its pickup in
            // the same route.
            auto delivery = pickup + 1;
            while (stops[delivery - 1]
                   != Activity(ActivityType::DELIVERY, stops[pickup - 1].index))
                ++delivery;

            // The first test finds shipments open when the block starts, the second those still
            // open when it ends. In L0 C5 U0 the block C5 fails because 1 < 2 and 2 <= 3; the
            // block L0 fails because 1 <= 1 and 1 < 3. A block holding both L0 and U0 passes.
            if ((pickup < start && start <= delivery)
                || (pickup <= end && end < delivery))
                return false;
        }

    return true;
}

std::vector<Activity> cut(std::vector<Activity> const &stops,
                          std::size_t start,
                          std::size_t length)
{
    // The result is a copy, so it outlives later edits of stops. Callers check movable() first,
    // which keeps the range inside the route.
    auto const first = stops.begin() + static_cast<std::ptrdiff_t>(start - 1);
    return {first, first + static_cast<std::ptrdiff_t>(length)};
}

// The layout after the move, or nothing when the move must be refused.
std::optional<Layout> expectedAfter(Op op,
                                    Layout layout,
                                    std::string const &textU,
                                    std::string const &textV)
{
    std::size_t const lengthU = op == R1 || op == S11 ? 1 : 2;
    std::size_t const lengthV = op == S22 ? 2 : 1;

    // The layout was passed by value, so it can be edited in place and returned. An activity
    // without a place is unrouted, and no move exists for it.
    auto const placeU = placeOf(layout, textU);
    auto const placeV = placeOf(layout, textV);
    if (!placeU || !placeV)
        return std::nullopt;

    auto const [routeU, i] = *placeU;
    auto const [routeV, j] = *placeV;
    // For a move within one route both references name the same vector, so an edit through one
    // shifts positions seen through the other.
    auto &stopsU = layout[routeU];
    auto &stopsV = layout[routeV];
    if (!movable(stopsU, i, lengthU))
        return std::nullopt;

    bool const sameRoute = routeU == routeV;
    auto const erase =
        [](std::vector<Activity> &stops, std::size_t start, std::size_t length)
    {
        auto const first
            = stops.begin() + static_cast<std::ptrdiff_t>(start - 1);
        return stops.erase(first, first + static_cast<std::ptrdiff_t>(length));
    };

    auto const segmentU = cut(stopsU, i, lengthU);
    if (op == R1 || op == R2)
    {
        // These limits apply within one route only. U and V must share a trip, the start depot
        // counting as trip 0; V may not lie inside the segment (i = 1, j = 2, length 2); and V may
        // not be directly before it, as the move would change nothing.
        if (sameRoute
            && (tripAt(stopsU, i) != (j == 0 ? 0 : tripAt(stopsU, j))
                || (i <= j && j < i + lengthU) || j + 1 == i))
            return std::nullopt;

        erase(stopsU, i, lengthU);
        // Erasing the segment shifts the stops behind it. Moving C0 C1 behind C3 in C0 C1 C2 C3
        // has i = 1 and j = 4, so the insertion point becomes 4 - 2 = 2 and the result is C2 C3 C0
        // C1.
        auto const after = sameRoute && j > i ? j - lengthU : j;
        stopsV.insert(stopsV.begin() + static_cast<std::ptrdiff_t>(after),
                      segmentU.begin(),
                      segmentU.end());
        return layout;
    }

    // This also refuses a start depot as V, whose position is 0.
    if (!movable(stopsV, j, lengthV))
        return std::nullopt;

    // Swapping equal lengths is symmetric, so only the order with the smaller index as U is
    // accepted: C0 with C2 passes, C2 with C0 does not. The type is ignored, so L1 and C1 tie and
    // are refused.
    if (lengthU == lengthV && Activity(textU).index >= Activity(textV).index)
        return std::nullopt;

    auto const segmentV = cut(stopsV, j, lengthV);
    auto const replace = [&](std::vector<Activity> &stops,
                             std::size_t start,
                             std::size_t length,
                             std::vector<Activity> const &segment)
    {
        // Inserting at the iterator erase() returns fills the gap exactly, even when the two
        // segments differ in length.
        stops.insert(
            erase(stops, start, length), segment.begin(), segment.end());
    };
    if (!sameRoute)
    {
        replace(stopsU, i, lengthU, segmentV);
        replace(stopsV, j, lengthV, segmentU);
        return layout;
    }

    // At least one stop must separate the segments. For Swap21 on C0 and C3, 1 + 2 < 4 holds; on
    // C0 and C2, 3 < 3 fails because V directly follows the segment.
    if (tripAt(stopsU, i) != tripAt(stopsU, j)
        || !(i + lengthU < j || j + lengthV < i))
        return std::nullopt;

    // Replace the later segment first, so the earlier one keeps its place.
    if (i < j)
    {
        // For Swap21 on C0 and C3 in C0 C1 C2 C3 C4, this gives C0 C1 C2 C0 C1 C4 and the next
        // step C3 C2 C0 C1 C4. The other order would first shift C3 from position 4 to 3.
        replace(stopsU, j, lengthV, segmentU);
        replace(stopsU, i, lengthU, segmentV);
    }
    else
    {
        replace(stopsU, i, lengthU, segmentV);
        replace(stopsU, j, lengthV, segmentU);
    }

    return layout;
}

}  // namespace

// Every operator on every (U, V) of random solutions: refused exactly when
// the rules say so, applied as the layout predicts, and priced at the true
// change of the evaluated solution (a lower bound when not negative).
TEST(Exchange, AgreesWithEvaluatedSolutions)
{
    RandomNumberGenerator rng(20240612);
    // The counters guard against a hollow pass: if nearly all moves were refused, the checks on
    // applied moves would hardly run.
    std::size_t numImproving = 0;
    std::size_t numApplicable = 0;

    for (auto const &flavour : FLAVOURS)
        for (std::size_t instance = 0; instance != 3; ++instance)
        {
            World world(randomInstance(flavour, rng),
                        penalties(flavour.numDims));
            auto const ops = allOperators(world.data);
            auto const us = candidates(world, false);
            auto const vs = candidates(world, true);

            for (std::size_t round = 0; round != 6; ++round)
            {
                auto const layout = randomLayout(world, rng);
                world.fill(layout);
                // This stays valid for the whole round, since the layout is restored after each
                // applied move.
                auto const before = world.cost();

                for (auto const op : {R1, R2, S11, S21, S22})
                    for (auto const &textU : us)
                        for (auto const &textV : vs)
                        {
                            auto const what = [&]
                            {
                                return std::string(flavour.name) + ": "
                                       + std::string(ops[op]->name()) + " "
                                       + textU + " " + textV + " on "
                                       + textOf(layout);
                            };

                            auto *U = world.find(textU);
                            auto *V = world.find(textV);
                            auto const [delta, improving]
                                = ops[op]->evaluate(U, V, world.costEvaluator);

                            // The prediction works on the text layout alone, so it shares no state
                            // with the operator being tested.
                            auto const expected
                                = expectedAfter(op, layout, textU, textV);
                            if (!expected)
                            {
                                EXPECT_EQ(delta, Cost(0)) << what();
                                EXPECT_FALSE(improving) << what();
                                // Refused moves are never applied, so there is nothing to restore.
                                continue;
                            }

                            ++numApplicable;
                            numImproving += improving;
                            EXPECT_EQ(improving, delta < Cost(0)) << what();

                            ops[op]->apply(U, V);
                            for (auto &route : world.routes)
                                world.refresh(&route);

                            auto const size = world.routes.size();
                            // A fatal assertion is used because comparing costs has no meaning
                            // once the routes differ from the prediction.
                            ASSERT_EQ(textOf(world.layout()),
                                      textOf(normalised(*expected, size)))
                                << what();

                            auto const change = world.cost() - before;
                            // An improving delta must be exact. Otherwise the delta only has to be
                            // a lower bound: 5 reported for a true change of 8 passes, but for a
                            // true change of 3 it fails.
                            if (delta < Cost(0))
                                EXPECT_EQ(change, delta) << what();
                            else
                                EXPECT_GE(change, delta) << what();

                            // Applying and restoring both touched the routes, so the operators are
                            // told about all of them before the next pair is evaluated.
                            world.fill(layout);
                            for (auto &route : world.routes)
                                for (auto const &each : ops)
                                    each->update(&route);
                        }
            }
        }

    // The states are varied enough to exercise both outcomes.
    EXPECT_GT(numApplicable, 2000u);
    EXPECT_GT(numImproving, 200u);
}

// A first-improvement descent with the local search's bookkeeping (update
// of the changed routes only): every applied move changes the evaluated
// solution by exactly the reported delta, so cached removal costs never go
// stale.
TEST(Exchange, DescentWithCachedRemovalCosts)
{
    RandomNumberGenerator rng(7);
    std::size_t numMoves = 0;

    for (auto const &flavour : FLAVOURS)
        for (std::size_t instance = 0; instance != 3; ++instance)
        {
            World world(randomInstance(flavour, rng),
                        penalties(flavour.numDims));
            trova::search::Solution solution(world.data);
            auto const ops = allOperators(world.data);
            auto const us = candidates(world, false);
            auto const vs = candidates(world, true);

            for (std::size_t round = 0; round != 4; ++round)
            {
                world.fill(randomLayout(world, rng));
                // A new random layout makes earlier removal costs meaningless, so the operators
                // start each descent from init().
                for (auto const &op : ops)
                    op->init(solution);

                auto current = world.cost();
                // The descent ends when improveOnce() returns false or after 200 steps, which
                // bounds the run time even if moves kept being found.
                for (std::size_t step = 0;
                     step != 200 && improveOnce(world, ops, us, vs, current);
                     ++step)
                    ++numMoves;
            }
        }

    // Without enough applied moves, the descent would say little about removal costs kept from one
    // move to the next.
    EXPECT_GT(numMoves, 100u);
}
