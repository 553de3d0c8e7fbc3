/*
 * Checks how CostEvaluator prices violations and adds them to real costs, from single penalty
 * terms up to routes and whole solutions. Several tests share the instance of costing48, whose
 * visited route has a real cost of 10 + 20 + 5 = 35, so changing its numbers changes expected
 * values in all of them. Facts about a route are checked with ASSERT before it is priced, so that
 * a test stops there when the route, not the evaluator, is off.
 */
#include "cost_evaluator.h"
#include "tiny_instance.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <stdexcept>
#include <vector>

using tiny::Instance;
using tiny::Vehicle;
using tiny::Visit;
using tiny::Visits;
using trova::Activity;
using trova::Cost;
using trova::CostEvaluator;
using trova::Distance;
using trova::Duration;
using trova::Load;
using trova::ProblemData;
using trova::Route;
using trova::Solution;

namespace
{
// One client at location 1, reached after 10 (distance 5) through a window
// [0, 6]: time warp 4. Distance 10 against a limit of 7: excess 3. Distance
// cost 10, duration cost 20, fixed cost 5. One load dimension, capacity 10.
ProblemData costing48(std::vector<std::int64_t> delivery = {0})
{
    Instance inst;
    // The tests that visit a client visit client 0, so the prize of 4 of client 1 stays
    // uncollected. The delivery parameter reaches client 0 alone, which lets a test overload the
    // vehicle without changing distance or time.
    inst.clients = {Visit{.twLate = 6, .delivery = delivery, .prize = 9},
                    Visit{.delivery = {0}, .prize = 4, .required = false}};
    inst.vehicleTypes = {Vehicle{.capacity = {10},
                                 .fixedCost = 5,
                                 .maxDistance = 7,
                                 .unitDistanceCost = 1,
                                 .unitDurationCost = 1}};
    inst.distances = {0, 5, 5, 0};
    // Durations are twice the distances, so a mix-up of distance cost 10 and duration cost 20
    // would show.
    inst.durations = {0, 10, 10, 0};
    return inst.build();
}

// Two load penalties are accepted without any problem data: their number is compared with the load
// dimensions only when something is priced.
TEST(CostEvaluator, StoresItsWeights)
{
    CostEvaluator const eval({1.5, 2}, 3.25, 4);
    EXPECT_EQ(eval.loadPenalties(), (std::vector<double>{1.5, 2}));
    EXPECT_EQ(eval.twPenalty(), 3.25);
    EXPECT_EQ(eval.distPenalty(), 4);
}

// The checks run in two passes, each in the order load, time warp, distance: first for negative
// weights, then for non-finite ones. NaN is not below zero, so it gets through the first pass, and
// a negative time warp weight is reported ahead of a NaN load penalty.
TEST(CostEvaluator, NegativeOrNonFiniteWeightsAreRefusedInOrder)
{
    struct Case
    {
        std::vector<double> loadPenalties;
        double twPenalty;
        double distPenalty;
        char const *message;
    };

    std::vector<Case> const cases = {
        {{-1}, -1, -1, "load_penalties must be >= 0."},
        {{0, -0.5}, 0, 0, "load_penalties must be >= 0."},
        {{0}, -1, -1, "tw_penalty must be >= 0."},
        {{0}, 0, -1e-9, "dist_penalty must be >= 0."},
        {{NAN}, 0, 0, "load_penalties must be finite."},
        {{1, INFINITY}, 0, 0, "load_penalties must be finite."},
        {{0}, NAN, 0, "tw_penalty must be finite."},
        {{0}, INFINITY, NAN, "tw_penalty must be finite."},
        {{0}, 0, INFINITY, "dist_penalty must be finite."},
        // Negative weights are reported first, -Inf among them.
        {{NAN}, -INFINITY, 0, "tw_penalty must be >= 0."},
        {{-INFINITY}, 0, 0, "load_penalties must be >= 0."},
    };

    for (auto const &test : cases)
    {
        SCOPED_TRACE(test.message);
        tiny::expectThrows<std::invalid_argument>(
            [&]
            {
                CostEvaluator(
                    test.loadPenalties, test.twPenalty, test.distPenalty);
            },
            test.message);
    }
}

TEST(CostEvaluator, PenaltyTermsTruncateTowardZero)
{
    CostEvaluator const eval({0.5, 2}, 0.5, 1.5);

    // The second argument selects the load penalty: 0.5 * 1 truncates to 0 in dimension 0, while
    // dimension 1 gives 2 * 3 = 6. Negative load and distance amounts cost 0, but a negative time
    // warp keeps its sign, and -1.5 becomes -1 rather than -2.
    EXPECT_EQ(eval.excessLoadPenalty(Load(1), 0), Cost(0));
    EXPECT_EQ(eval.excessLoadPenalty(Load(3), 1), Cost(6));
    EXPECT_EQ(eval.excessLoadPenalty(Load(-5), 1), Cost(0));
    EXPECT_EQ(eval.timeWarpPenalty(Duration(3)), Cost(1));
    EXPECT_EQ(eval.timeWarpPenalty(Duration(-3)), Cost(-1));  // no clamp
    EXPECT_EQ(eval.excessDistancePenalty(Distance(3)), Cost(4));
    EXPECT_EQ(eval.excessDistancePenalty(Distance(-3)), Cost(0));
}

TEST(CostEvaluator, PenaltyTermsOutsideTheCostRangeSaturate)
{
    // 1e300 is far beyond 64 bits, and converting such a double to an integer directly is
    // undefined in C++, so the result has to be limited to the end of the range on its side.
    CostEvaluator const huge({1e300}, 1e300, 1e300);

    EXPECT_EQ(huge.timeWarpPenalty(Duration(1)), Cost(INT64_MAX));
    EXPECT_EQ(huge.timeWarpPenalty(Duration(-1)), Cost(INT64_MIN));
    EXPECT_EQ(huge.excessLoadPenalty(Load(1), 0), Cost(INT64_MAX));
    EXPECT_EQ(huge.excessDistancePenalty(Distance(1)), Cost(INT64_MAX));
}

TEST(CostEvaluator, RouteCostsRealCostsPlusPenalties)
{
    auto const data = costing48();
    Route const route(data, std::vector<std::size_t>{0}, 0);
    ASSERT_EQ(route.distanceCost(), Cost(10));
    ASSERT_EQ(route.durationCost(), Cost(20));
    ASSERT_EQ(route.timeWarp(), Duration(4));
    ASSERT_EQ(route.excessDistance(), Distance(3));

    // The load fits, so the weight of 1000 adds nothing: 35 + 2.5 * 4 + 1 * 3 = 48.
    EXPECT_EQ(CostEvaluator({1000}, 2.5, 1).penalisedCost(route), Cost(48));

    // All weights zero: the real cost, whatever the violations.
    EXPECT_EQ(CostEvaluator({0}, 0, 0).penalisedCost(route), Cost(35));

    // Excess load is priced per unit.
    auto const heavy = costing48({13});
    // A load of 13 against the capacity of 10 leaves an excess of 3, priced at 2 each.
    Route const loaded(heavy, std::vector<std::size_t>{0}, 0);
    EXPECT_EQ(CostEvaluator({2}, 0, 0).penalisedCost(loaded), Cost(35 + 6));
}

TEST(CostEvaluator, EachTermIsTruncatedBeforeTheSum)
{
    Instance inst;
    // The vehicle arrives at 10 and the window closes at 7, which gives the time warp of 3.
    // Capacity 0 in both dimensions turns each delivered unit into excess.
    inst.clients = {Visit{.twLate = 7, .delivery = {1, 1}}};
    inst.vehicleTypes = {Vehicle{.capacity = {0, 0}}};
    inst.distances = {0, 10, 10, 0};
    auto const data = inst.build();

    Route const route(data, std::vector<std::size_t>{0}, 0);
    ASSERT_EQ(route.excessLoad(), tiny::loads({1, 1}));
    ASSERT_EQ(route.timeWarp(), Duration(3));

    // 0.5 + 0.5 + 1.5 would give 2; term by term it is 0 + 0 + 1.
    EXPECT_EQ(CostEvaluator({0.5, 0.5}, 0.5, 0).penalisedCost(route), Cost(1));
}

TEST(CostEvaluator, EmptyRouteCostsNothing)
{
    auto const data = costing48();
    Route const empty(data, std::vector<Activity>{}, 0);
    // The vehicle type does have a fixed cost, so the zero below comes from the route being empty
    // and not from a free vehicle.
    ASSERT_EQ(empty.fixedVehicleCost(), Cost(5));

    EXPECT_EQ(CostEvaluator({1}, 1, 1).penalisedCost(empty), Cost(0));
    // A penalty list of the wrong length is accepted too, because an empty route is not checked
    // against the load dimensions.
    EXPECT_EQ(CostEvaluator({}, 1, 1).penalisedCost(empty), Cost(0));
}

TEST(CostEvaluator, SolutionCostAddsUncollectedPrizes)
{
    auto const data = costing48();

    Solution const visited(data, Visits{{0}});
    // Client 0 is visited, so only the prize of client 1 is added to the route's 48.
    EXPECT_EQ(CostEvaluator({1}, 2.5, 1).penalisedCost(visited), Cost(48 + 4));
    EXPECT_EQ(CostEvaluator({0}, 0, 0).penalisedCost(visited), Cost(35 + 4));

    Solution const none(data, std::vector<Route>{});
    // Without routes both prizes are missed: 9 + 4 = 13.
    EXPECT_EQ(CostEvaluator({1}, 1, 1).penalisedCost(none), Cost(13));
}

TEST(CostEvaluator, LoadPenaltiesMustMatchLoadDimensions)
{
    auto const data = costing48();
    Route const route(data, std::vector<std::size_t>{0}, 0);
    Solution const sol(data, Visits{{0}});
    Solution const none(data, std::vector<Route>{});

    struct Case
    {
        std::vector<double> loadPenalties;
        char const *message;
    };

    // The instance has one load dimension, so one list is too long and the other too short. The
    // constructor takes both; the exception comes from penalisedCost.
    std::vector<Case> const cases = {
        {{1, 1},
         "Number of load penalties (2) does not match the number of load "
         "dimensions (1)."},
        {{},
         "Number of load penalties (0) does not match the number of load "
         "dimensions (1)."},
    };

    for (auto const &test : cases)
    {
        SCOPED_TRACE(test.message);
        CostEvaluator const eval(test.loadPenalties, 1, 1);
        tiny::expectThrows<std::invalid_argument>(
            [&]
            {
                (void)eval.penalisedCost(route);
            },
            test.message);
        tiny::expectThrows<std::invalid_argument>(
            [&]
            {
                (void)eval.penalisedCost(sol);
            },
            test.message);

        // Nothing to pair without routes: only the prizes count.
        EXPECT_EQ(eval.penalisedCost(none), Cost(13));
    }
}
}  // namespace
