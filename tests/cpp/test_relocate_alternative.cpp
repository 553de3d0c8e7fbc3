#include "cost_evaluator.h"
#include "group_world.h"
#include "operator_world.h"
#include "random_number_generator.h"
#include "search/relocate_alternative.h"
#include "tiny_instance.h"

#include <cstdint>
#include <cstdlib>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <vector>

using group_world::checkMove;
using group_world::costOf;
using group_world::GroupWorld;
using operator_world::label;
using operator_world::Layout;
using operator_world::layoutOf;
using operator_world::placeOf;
using operator_world::textOf;
using operator_world::tripAt;
using trova::Activity;
using trova::Cost;
using trova::ProblemData;
using trova::RandomNumberGenerator;
using trova::search::RelocateAlternative;

namespace
{
// Nine locations on a line (distance |a - b|), client i at location i + 1:
// C0 and C1 required; group 0 {C2, C3}, required, prizes 10 and 20; group
// 1 {C4, C5, C6}, optional, prizes 30, 25 and 35; C7 optional, prize 5.
// One vehicle type of three vehicles with fixed cost 50 and reloads at the
// depot. Without loads, windows and duration costs every delta is exact.
ProblemData lineInstance()
{
    tiny::Instance inst;
    inst.distances.clear();
    for (std::int64_t from = 0; from != 9; ++from)
        for (std::int64_t to = 0; to != 9; ++to)
            inst.distances.push_back(std::abs(from - to));

    std::vector<std::int64_t> const prizes = {0, 0, 10, 20, 30, 25, 35, 5};
    for (std::size_t idx = 0; idx != prizes.size(); ++idx)
    {
        tiny::Visit visit{
            .location = idx + 1, .prize = prizes[idx], .required = idx < 2};
        if (idx == 2 || idx == 3)
            visit.group = 0;
        if (idx >= 4 && idx <= 6)
            visit.group = 1;
        inst.clients.push_back(visit);
    }

    inst.groups = {trova::ClientGroup({2, 3}, true),
                   trova::ClientGroup({4, 5, 6}, false)};
    inst.vehicleTypes = {tiny::Vehicle{.numAvailable = 3,
                                       .fixedCost = 50,
                                       .unitDistanceCost = 1,
                                       .reloadDepots = {0},
                                       .maxReloads = 2}};
    return inst.build();
}

std::string what(char const *U,
                 char const *V,
                 std::vector<std::string> const &layout)
{
    return std::string("RelocateAlternative ") + U + " " + V + " on "
           + textOf(layoutOf(layout));
}
}  // namespace

TEST(RelocateAlternative, NameAndCounters)
{
    GroupWorld world(lineInstance(), {});
    RelocateAlternative op(world.data);
    op.init(world.solution);
    EXPECT_EQ(op.name(), "RelocateAlternative");

    world.fill(layoutOf({"C0 C2 C1"}));
    auto *U = world.find("C2");
    auto *V = world.find("C1");
    auto const [delta, improving] = op.evaluate(U, V, world.costEvaluator);
    // C3 (location 4) after C1 instead: 10 more in prizes, 2 more distance.
    ASSERT_TRUE(improving);
    EXPECT_EQ(delta, Cost(10 - 20 + 2));
    op.apply(U, V);
    EXPECT_EQ(op.numEvaluated(), 1u);
    EXPECT_EQ(op.numApplied(), 1u);

    op.init(world.solution);
    EXPECT_EQ(op.numEvaluated(), 0u);
    EXPECT_EQ(op.numApplied(), 0u);
}

TEST(RelocateAlternative, RefusedMovesReportZeroAndCount)
{
    GroupWorld world(lineInstance(), {});
    RelocateAlternative op(world.data);
    op.init(world.solution);

    struct Case
    {
        char const *U;
        char const *V;
        std::vector<std::string> layout;
        char const *why;
    };

    std::vector<Case> const cases = {
        {"C0", "C1", {"C0 C1"}, "U is in no group"},
        {"C7", "C1", {"C7 C1 C2"}, "U is in no group"},
        {"C2", "C2", {"C0 C2 C1"}, "V is U"},
        {"C2", "C0", {"C0 C2 C1"}, "U directly after V"},
        {"C2", "^0", {"C2 C0 C1"}, "U directly after the start depot"},
        {"C3", "C1", {"C0 C1"}, "U is not routed"},
        {"C2", "C7", {"C0 C2 C1"}, "V is not routed"},
        {"C2", "C1", {"C0 C2 D0 C1"}, "same route, V on the next trip"},
        {"C2", "C0", {"C0 D0 C1 C2"}, "same route, V on the previous trip"},
        {"C2", "^0", {"C0 D0 C2 C1"}, "same route, start depot on trip 0"},
    };

    for (auto const &test : cases)
    {
        world.fill(layoutOf(test.layout));
        auto const before = op.numEvaluated();
        auto const [delta, improving] = op.evaluate(
            world.find(test.U), world.find(test.V), world.costEvaluator);
        EXPECT_EQ(op.numEvaluated(), before + 1);
        EXPECT_EQ(delta, Cost(0)) << test.why;
        EXPECT_FALSE(improving) << test.why;
    }
}

TEST(RelocateAlternative, MovesAreExactAndApplied)
{
    GroupWorld world(lineInstance(), {});
    RelocateAlternative op(world.data);
    op.init(world.solution);

    struct Case
    {
        char const *U;
        char const *V;
        std::vector<std::string> layout;
        std::vector<std::string> after;
    };

    std::vector<Case> const cases = {
        // Within one route, forwards and backwards, and on a later trip.
        {"C2", "C1", {"C2 C0 C1"}, {"C0 C1 C3"}},
        {"C2", "C0", {"C0 C1 C2"}, {"C0 C3 C1"}},
        {"C2", "^0", {"C0 C1 C2"}, {"C3 C0 C1"}},
        {"C2", "C0", {"C7 D0 C0 C1 C2"}, {"C7 D0 C0 C3 C1"}},
        // To another route, also when U is the only client of its route.
        {"C2", "C1", {"C0 C2", "C1"}, {"C0", "C1 C3"}},
        {"C4", "C0", {"C4 D0", "C0"}, {"", "C0 C5"}},
        {"C2", "^2", {"C0 C1", "C2"}, {"C0 C1", "", "C3"}},
    };

    for (auto const &test : cases)
    {
        world.fill(layoutOf(test.layout));
        world.refreshAll(op);
        EXPECT_TRUE(checkMove(world,
                              op,
                              layoutOf(test.layout),
                              layoutOf(test.after),
                              what(test.U, test.V, test.layout),
                              world.find(test.U),
                              world.find(test.V)));
    }
}

// U the only client of its route: its whole route cost is credited and its
// prize charged, the alternative's prize credited. Of the improving
// alternatives the first in group order is taken, not the cheapest.
TEST(RelocateAlternative, FirstImprovingAlternativeInGroupOrder)
{
    GroupWorld world(lineInstance(), {});
    RelocateAlternative op(world.data);
    op.init(world.solution);
    world.fill(layoutOf({"C0", "C4"}));

    // Taking C4 (location 5, prize 30) out saves 50 + 10; C5 (location 6,
    // prize 25) after C0 adds 10, C6 (location 7, prize 35) adds 12.
    auto const removal = Cost(30 - 60);
    auto const viaC5 = removal - Cost(25) + Cost(10);
    auto const viaC6 = removal - Cost(35) + Cost(12);
    ASSERT_LT(viaC6, viaC5);

    auto *U = world.find("C4");
    auto *V = world.find("C0");
    auto const [delta, improving] = op.evaluate(U, V, world.costEvaluator);
    EXPECT_TRUE(improving);
    EXPECT_EQ(delta, viaC5);

    op.apply(U, V);
    world.refreshAll(op);
    EXPECT_EQ(textOf(world.layout()), textOf(layoutOf({"C0 C5", "", ""})));
}

TEST(RelocateAlternative, RemovalCostIsKeptUntilUpdateOrInit)
{
    GroupWorld world(lineInstance(), {});
    RelocateAlternative op(world.data);
    op.init(world.solution);
    auto &route = world.routes()[0];
    auto *U = world.find("C2");
    auto *V = world.find("C1");

    world.fill(layoutOf({"C0 C2", "C1"}));
    auto const fresh = op.evaluate(U, V, world.costEvaluator).first;

    // C7 joins U's route behind C2 (a longer way back to the depot): the
    // cached cost of taking C2 out stays until the operator hears of it.
    route.insert(3, world.find("C7"));
    route.update();
    EXPECT_EQ(op.evaluate(U, V, world.costEvaluator).first, fresh);

    op.update(&world.routes()[1]);
    EXPECT_EQ(op.evaluate(U, V, world.costEvaluator).first, fresh);

    op.update(&route);
    auto const updated = op.evaluate(U, V, world.costEvaluator).first;
    EXPECT_NE(updated, fresh);

    route.remove(3);
    route.update();
    op.init(world.solution);
    EXPECT_EQ(op.evaluate(U, V, world.costEvaluator).first, fresh);
}

namespace
{
// The layout the move (U, V) leads to, or nothing when the operator must
// refuse it or find no improving alternative. The alternatives are priced
// on evaluated solutions, and the first that improves is the one expected.
std::optional<Layout> expectedAfter(ProblemData const &data,
                                    trova::CostEvaluator const &costEvaluator,
                                    Layout const &layout,
                                    std::string const &textU,
                                    std::string const &textV)
{
    auto const placeU = placeOf(layout, textU);
    auto const placeV = placeOf(layout, textV);
    if (textU.front() != 'C' || textU == textV || !placeU || !placeV)
        return std::nullopt;

    auto const [routeU, i] = *placeU;
    auto const [routeV, j] = *placeV;
    bool const sameRoute = routeU == routeV;
    if (sameRoute && i == j + 1)
        return std::nullopt;

    auto const own = Activity(textU).index;
    auto const &group = data.clients()[own].group;
    if (!group)
        return std::nullopt;

    auto const &stops = layout[routeU];
    if (sameRoute && tripAt(stops, i) != (j == 0 ? 0 : tripAt(stops, j)))
        return std::nullopt;

    auto const before = costOf(data, costEvaluator, layout);
    for (auto const member : data.group(*group))
    {
        if (member == own)
            continue;

        auto after = layout;
        auto &into = after[routeV];
        into.insert(into.begin() + static_cast<long>(j),
                    Activity(label('C', member)));

        auto &from = after[routeU];
        auto const at = sameRoute && j < i ? i : i - 1;
        from.erase(from.begin() + static_cast<long>(at));

        if (costOf(data, costEvaluator, after) < before)
            return after;
    }

    return std::nullopt;
}
}  // namespace

// Every (U, V) of random solutions: refused or without an improving
// alternative exactly when the rules and the evaluated solutions say so;
// otherwise the first improving alternative in group order is applied, at
// exactly the true change of the evaluated solution.
TEST(RelocateAlternative, AgreesWithEvaluatedSolutions)
{
    RandomNumberGenerator rng(20240614);
    std::size_t numImproving = 0;
    std::size_t numSameRoute = 0;

    for (auto const &flavour : operator_world::FLAVOURS)
        for (auto const &[first, second] :
             {std::pair(true, false), std::pair(false, true)})
        {
            GroupWorld world(
                group_world::groupInstance(flavour, rng, first, second),
                operator_world::penalties(flavour.numDims));
            RelocateAlternative op(world.data);
            op.init(world.solution);

            std::vector<std::string> us;
            for (std::size_t idx = 0; idx != world.data.numClients(); ++idx)
                us.push_back(label('C', idx));
            auto vs = us;
            for (std::size_t idx = 0; idx != world.data.numShipments(); ++idx)
            {
                us.push_back(label('L', idx));
                vs.push_back(label('L', idx));
                vs.push_back(label('U', idx));
            }
            for (std::size_t idx = 0; idx != world.data.numVehicles(); ++idx)
                vs.push_back(label('^', idx));

            for (std::size_t round = 0; round != 10; ++round)
            {
                auto const layout = group_world::groupLayout(world.data, rng);
                world.fill(layout);
                world.refreshAll(op);

                for (auto const &U : us)
                    for (auto const &V : vs)
                    {
                        auto const expected = expectedAfter(
                            world.data, world.costEvaluator, layout, U, V);
                        auto const name = std::string(flavour.name) + ": " + U
                                          + " " + V + " on " + textOf(layout);
                        if (checkMove(world,
                                      op,
                                      layout,
                                      expected,
                                      name,
                                      world.find(U),
                                      world.find(V)))
                        {
                            ++numImproving;
                            numSameRoute += placeOf(layout, U)->route
                                            == placeOf(layout, V)->route;
                        }
                    }
            }
        }

    EXPECT_GT(numImproving, 200u);
    EXPECT_GT(numSameRoute, 20u);
}
