// What the core refuses because it cannot represent it (fleets beyond the
// vehicle bound, non-finite weights), and cost arithmetic that saturates
// instead of wrapping, so that huge figures and weights keep their order and
// the search still only takes improving moves.

#include "cost_evaluator.h"
#include "matrix.h"
#include "measure.h"
#include "operator_world.h"
#include "plans.h"
#include "problem_data.h"
#include "random_number_generator.h"
#include "route.h"
#include "search/cost_delta.h"
#include "search/exchange.h"
#include "search/local_search_operator.h"
#include "search/route.h"
#include "search/solution.h"
#include "searchers.h"
#include "solution.h"
#include "tiny_instance.h"

#include <cstdint>
#include <functional>
#include <gtest/gtest.h>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

using tiny::Base;
using tiny::Instance;
using tiny::Vehicle;
using tiny::Visit;
using trova::Client;
using trova::Depot;
using trova::Shipment;
using trova::Cost;
using trova::CostEvaluator;
using trova::Distance;
using trova::Duration;
using trova::Load;
using trova::MAX_ROUTE_COST;
using trova::MAX_VEHICLES;
using trova::ProblemData;
using trova::RandomNumberGenerator;
using trova::VehicleType;

namespace
{
constexpr std::int64_t MAX = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t MIN = std::numeric_limits<std::int64_t>::min();
constexpr double DBL_HUGE = std::numeric_limits<double>::max();
constexpr double INF_WEIGHT = std::numeric_limits<double>::infinity();
constexpr double NAN_WEIGHT = std::numeric_limits<double>::quiet_NaN();

// The expected messages spell out the bound as digits, so a change to MAX_VEHICLES must be carried
// over to both strings by hand.
std::string const PER_TYPE = "num_available must be <= 1000000.";
std::string const TOTAL
    = "Total num_available over all vehicle types must be <= 1000000.";

// One depot, one client, and the given fleet.
ProblemData withFleet(std::vector<VehicleType> fleet)
{
    Instance instance;
    instance.distances = {0, 1, 1, 0};
    instance.clients = {Visit{}};
    instance.vehicleTypes = std::move(fleet);
    return instance.build();
}

// A type whose count was changed after construction, past its own check.
VehicleType mutated(std::size_t numAvailable)
{
    // The count is written straight into the field of a default-built type, so the constructor
    // never sees it. Whatever refuses the fleet later must therefore be the check made while the
    // problem data is built.
    VehicleType vehType;
    vehType.numAvailable = numAvailable;
    return vehType;
}
}  // namespace

// Both ways of making a type with a given count, the constructor and replace(), must apply the
// same bound and give the same message. The bound itself is accepted and one more is refused,
// which pins the comparison as "at most" rather than "less than".
TEST(Limits, VehicleTypeRefusesFleetsBeyondTheBound)
{
    // Pins the constant to the number written out in the expected messages, so the two cannot
    // drift apart unnoticed.
    EXPECT_EQ(MAX_VEHICLES, 1'000'000u);
    EXPECT_EQ(VehicleType(MAX_VEHICLES).numAvailable, MAX_VEHICLES);

    // A billion, and what -1 and -2^63 become as unsigned counts.
    for (std::size_t const count : {MAX_VEHICLES + 1,
                                    std::size_t(1'000'000'000),
                                    SIZE_MAX,
                                    std::size_t(1) << 63})
    {
        SCOPED_TRACE(count);
        tiny::expectThrows<std::invalid_argument>(
            [&]
            {
                (void)VehicleType(count);
            },
            PER_TYPE);
        // replace() starts here from a valid default type, so only the new count can be the cause
        // of the exception.
        tiny::expectThrows<std::invalid_argument>(
            [&]
            {
                (void)VehicleType().replace(count);
            },
            PER_TYPE);
    }

    // Zero is still refused first, with its own message.
    tiny::expectThrows<std::invalid_argument>(
        []
        {
            (void)VehicleType(0);
        },
        "num_available must be > 0.");
}

// The fleet is checked per type and as a total. The total alone would not do: counts that wrap
// around in unsigned addition can sum to something small, so each count must be bounded before the
// sum means anything.
TEST(Limits, ProblemDataRefusesFleetsItCannotRepresent)
{
    struct Case
    {
        char const *what;
        std::vector<std::size_t> counts;
        std::string message;  // empty: accepted
    };

    // Ten types of 100,000 make exactly 1,000,000 vehicles, the largest fleet accepted.
    std::vector<std::size_t> const tenOfAHundredThousand(10, 100'000);
    auto elevenTypes = tenOfAHundredThousand;
    // One more vehicle gives 1,000,001. Each type is still far below the bound on its own, so only
    // the check of the total can refuse this fleet.
    elevenTypes.push_back(1);

    // The wrapping cases expect the per-type message, which shows that this check comes first.
    // 2^63 + 2^63 is 2^64, or 0 in 64 bits; SIZE_MAX + 2 is 1; and 2^31 + 2^31 + 5 is 2^32 + 5,
    // which would shrink to 5 if it were ever held in 32 bits. The last case breaks the lower
    // bound instead.
    std::vector<Case> const cases = {
        {"at the bound", tenOfAHundredThousand, ""},
        {"one past the bound", elevenTypes, TOTAL},
        {"sum wraps to 0",
         {std::size_t(1) << 63, std::size_t(1) << 63},
         PER_TYPE},
        {"sum wraps to 1", {SIZE_MAX, 2}, PER_TYPE},
        {"sum past 2^32",
         {std::size_t(1) << 31, (std::size_t(1) << 31) + 5},
         PER_TYPE},
        {"no vehicles at all", {0, 0}, "num_available must be > 0."},
    };

    for (auto const &test : cases)
    {
        SCOPED_TRACE(test.what);
        std::vector<VehicleType> fleet;
        // Every count goes through mutated(), since building the types normally would throw here,
        // outside the expectThrows below.
        for (auto const count : test.counts)
            fleet.push_back(mutated(count));

        if (test.message.empty())
        {
            auto const data = withFleet(fleet);
            EXPECT_EQ(data.numVehicles(), MAX_VEHICLES);

            // Random solutions draw a vehicle type per route from the fleet.
            RandomNumberGenerator rng(1);
            // Drawing from a fleet at the bound must work too, not just storing it. With a single
            // client to visit, the solution has one route however many vehicles there are.
            trova::Solution const solution(data, rng);
            EXPECT_EQ(solution.numRoutes(), 1u);
        }
        else
            tiny::expectThrows<std::invalid_argument>(
                [&]
                {
                    (void)withFleet(fleet);
                },
                test.message);
    }

    // replace() validates the new fleet as well.
    auto const data = withFleet({VehicleType(MAX_VEHICLES)});
    // The starting data is valid and each new type is valid alone, but together they hold
    // 1,000,001 vehicles. The exception must therefore come from replace() checking the total
    // again.
    tiny::expectThrows<std::invalid_argument>(
        [&]
        {
            (void)data.replace(std::nullopt,
                               std::nullopt,
                               std::nullopt,
                               std::vector<VehicleType>{
                                   VehicleType(MAX_VEHICLES), VehicleType(1)});
        },
        TOTAL);
}

// The number of elements is rows times columns, and that product must be checked for overflow
// before it is used to allocate or to compare sizes.
TEST(Limits, MatrixSizesMustBeRepresentable)
{
    std::size_t const side = std::size_t(1) << 32;  // side * side wraps to 0
    tiny::expectThrows<std::invalid_argument>(
        [&]
        {
            trova::Matrix<Distance>(side, side);
        },
        "Matrix dimensions are too large.");
    // An empty list is the telling input here: its size, 0, equals the wrapped product, so a plain
    // comparison of sizes would accept it and leave a matrix of 2^32 rows with no elements behind
    // it.
    tiny::expectThrows<std::invalid_argument>(
        [&]
        {
            trova::Matrix<Distance>(side, side, std::vector<std::int64_t>{});
        },
        "Matrix dimensions are too large.");

    // Lookups are unchecked, so a short element list is refused up front.
    tiny::expectThrows<std::invalid_argument>(
        []
        {
            // Two rows of three columns need six elements. Five are refused here, and the six
            // given below are accepted.
            trova::Matrix<Duration>(2, 3, std::vector<Duration>(5));
        },
        "Matrix data size must equal rows times columns.");
    EXPECT_EQ(trova::Matrix<Duration>(2, 3, std::vector<Duration>(6)).numCols(),
              3u);
}

// Sums, differences, negation, products and conversions from double are all held at the ends of
// the 64-bit range. Results that fit must still be exact, so clamping must not start early.
TEST(Limits, MeasureArithmeticSaturates)
{
    // These run at compile time, where signed overflow is not a constant expression. An operator
    // that overflowed first and corrected afterwards would fail to compile rather than pass by
    // luck.
    static_assert((Cost(MAX) + Cost(1)).get() == MAX);
    static_assert((Cost(MIN) - Cost(1)).get() == MIN);
    // The negative range is one longer than the positive one, so the exact result, 2^63, does not
    // fit and becomes MAX.
    static_assert((-Cost(MIN)).get() == MAX);
    static_assert((Distance(1) + Distance(2)).get() == 3);

    struct Case
    {
        char const *what;
        Cost actual;
        std::int64_t expected;
    };

    // The compound operators are tested through variables because they need something to modify.
    // Both overshoot by 5: MAX - 5 + 10 and MIN + 5 - 10.
    Cost accumulated(MAX - 5);
    accumulated += Cost(10);
    Cost drained(MIN + 5);
    drained -= Cost(10);

    // Several cases miss the range by exactly one. MAX / 2 + 1 is 2^62, and twice that is 2^63,
    // one above MAX; -2 - MAX is -2^63 - 1, one below MIN. The exact product, 9 * 10^18, is still
    // below MAX at about 9.22 * 10^18 and must not be clamped. As a double, 2^63 is exact but just
    // out of range, while -2^63 is MIN itself.
    std::vector<Case> const cases = {
        {"sum of positives", Cost(MAX / 2 + 1) + Cost(MAX / 2 + 1), MAX},
        {"sum of negatives", Cost(MIN / 2) + Cost(MIN / 2 - 1), MIN},
        {"positive minus negative", Cost(MAX) - Cost(-1), MAX},
        {"negative minus positive", Cost(-2) - Cost(MAX), MIN},
        {"+=", accumulated, MAX},
        {"-=", drained, MIN},
        {"in range", Cost(MAX) - Cost(MAX) + Cost(MIN) + Cost(MAX), -1},
        {"distance times rate", Distance(MAX / 3) * Cost(4), MAX},
        {"rate times duration", Cost(-4) * Duration(MAX / 3), MIN},
        {"negatives multiplied", Duration(MIN) * Cost(-1), MAX},
        {"exact product",
         Distance(3'000'000'000) * Cost(3'000'000'000),
         9'000'000'000'000'000'000},
        {"from a huge double", Cost(1e300), MAX},
        {"from a huge negative double", Cost(-1e300), MIN},
        {"from 2^63", Cost(9223372036854775808.0), MAX},
        {"from -2^63", Cost(-9223372036854775808.0), MIN},
        {"from NaN", Cost(NAN_WEIGHT), 0},
        {"from a double, truncated", Cost(-2.75), -2},
    };

    for (auto const &test : cases)
        EXPECT_EQ(test.actual.get(), test.expected) << test.what;

    // The cases above are all costs, so loads and durations are sampled here as well.
    EXPECT_EQ(Load(MAX) + Load(MAX), Load(MAX));
    EXPECT_EQ(Duration(MIN) + Duration(MIN), Duration(MIN));
}

namespace
{
// Four locations 2^62 apart, with travel durations at the time limit, and
// three clients, one per location; the type charges per distance and per
// duration unit.
ProblemData hugeLine()
{
    auto const square = [](std::int64_t far)
    {
        std::vector<std::int64_t> out(16, far);
        // In a 4 by 4 matrix stored as 16 elements, the diagonal lies at 0, 5, 10 and 15, hence
        // the step of 5. Staying at a location costs nothing.
        for (std::size_t idx = 0; idx != 4; ++idx)
            out[idx * 5] = 0;
        return out;
    };

    Instance instance;
    instance.distances = square(std::int64_t(1) << 62);
    instance.durations = square(trova::MAX_TIME);
    // Only the second client has a window that closes early, at 10, so a route that gets there
    // after any leg of this length has time warp of a known size.
    instance.clients = {Visit{.location = 1},
                        Visit{.location = 2, .twLate = 10},
                        Visit{.location = 3}};
    instance.vehicleTypes = {Vehicle{.numAvailable = 2,
                                     .maxDistance = 5,
                                     .unitDistanceCost = 3,
                                     .unitDurationCost = 2}};
    return instance.build();
}
}  // namespace

// One instance is followed through a single route, a solution and the search's own routes. Each
// sum of distances must stop at MAX, while durations, bounded per leg, must stay exact.
TEST(Limits, HugeDistancesAndDurationsNeverSumNegative)
{
    auto const data = hugeLine();
    CostEvaluator const costEvaluator({}, 1, 1);
    auto const leg = trova::MAX_TIME;

    // Four legs of 2^62 sum to 2^64, which wraps to 0 in plain arithmetic.
    // Durations stay within their limit and add up exactly.
    trova::Route const all(data, std::vector<std::size_t>{0, 1, 2}, 0);
    // The distance is already at MAX, so charging 3 per unit leaves it there, and the excess over
    // the limit of 5 is MAX - 5. The duration of four legs, charged at 2 per unit, gives 8 legs of
    // cost. The second client is reached after two legs but closes at 10, which makes the time
    // warp 2 * leg - 10.
    EXPECT_EQ(all.distance(), Distance(MAX));
    EXPECT_EQ(all.distanceCost(), Cost(MAX));
    EXPECT_EQ(all.excessDistance(), Distance(MAX - 5));
    EXPECT_EQ(all.duration(), Duration(4 * leg));
    EXPECT_EQ(all.durationCost(), Cost(8 * leg));
    EXPECT_EQ(all.timeWarp(), Duration(2 * leg - 10));
    // The penalised cost of a route has its own cap, MAX_ROUTE_COST, which leaves room to add up
    // several routes.
    EXPECT_EQ(costEvaluator.penalisedCost(all), Cost(MAX_ROUTE_COST));

    // Two legs: 2^63 is just out of range as well.
    trova::Route const one(data, std::vector<std::size_t>{0}, 0);
    EXPECT_EQ(one.distance(), Distance(MAX));
    EXPECT_EQ(one.duration(), Duration(2 * leg));

    // The first route has three legs and the second two, hence five legs of duration. Both routes
    // reach their cap, and the total is exactly twice the cap, so the solution's cost is not
    // itself clamped to that of one route.
    trova::Solution const solution(data, tiny::Visits{{0, 1}, {2}});
    EXPECT_EQ(solution.distance(), Distance(MAX));
    EXPECT_EQ(solution.distanceCost(), Cost(MAX));
    EXPECT_EQ(solution.duration(), Duration(5 * leg));
    EXPECT_GT(solution.timeWarp(), Duration(0));
    EXPECT_EQ(costEvaluator.penalisedCost(solution), Cost(2 * MAX_ROUTE_COST));

    // The search prices its routes the same way.
    trova::search::Solution search(data);
    search.load(solution);
    EXPECT_EQ(costEvaluator.penalisedCost(search),
              costEvaluator.penalisedCost(solution));
    // A wrapped sum could show up as a negative distance, so the search's routes are checked
    // directly and not only through their cost.
    for (auto const &route : search.routes())
        EXPECT_GE(route.distance(), Distance(0));
}

// Schedules add times without overflow checks, so every time an instance
// holds is bounded, unless it stands for "unbounded" where that means
// something.
TEST(Limits, TimesBeyondTheLimitAreRefused)
{
    auto const over = trova::MAX_TIME + 1;
    auto const limit = std::to_string(trova::MAX_TIME);

    struct Case
    {
        // Construction is wrapped in a function so that it runs inside expectThrows, and not while
        // the table of cases is being filled.
        std::function<void()> build;
        std::string message;
    };

    // The messages differ on purpose. "Or unbounded" appears for window ends, shift durations and
    // overtime, where having no limit makes sense, and not for service, release or opening times,
    // which must be real numbers.
    std::vector<Case> const cases = {
        {[&] { Client(Visit{.service = over}); },
         "service_duration must be <= " + limit + "."},
        {[&] { Client(Visit{.twEarly = over}); },
         "tw_early must be <= " + limit + "."},
        {[&] { Client(Visit{.twLate = over}); },
         "tw_late must be <= " + limit + " or unbounded."},
        {[&] { Client(Visit{.release = over}); },
         "release_time must be <= " + limit + "."},
        {[&] { Depot(Base{.twLate = over}); },
         "tw_late must be <= " + limit + " or unbounded."},
        {[&] { Depot(Base{.service = over}); },
         "service_duration must be <= " + limit + "."},
        {[&] { VehicleType(Vehicle{.twEarly = over}); },
         "tw_early must be <= " + limit + "."},
        {[&] { VehicleType(Vehicle{.shiftDuration = over}); },
         "shift_duration must be <= " + limit + " or unbounded."},
        {[&] { VehicleType(Vehicle{.maxOvertime = over}); },
         "max_overtime must be <= " + limit + " or unbounded."},
        {[&] { Shipment::Step(0, Duration(0), Duration(over), Duration(0)); },
         "tw_late must be <= " + limit + " or unbounded."},
        {[&]
         {
             Instance instance;
             instance.distances = {0, 1, 1, 0};
             // A negative entry tests the lower end, since matrix durations are bounded on both
             // sides.
             instance.durations = {0, -over, 1, 0};
             static_cast<void>(instance.build());
         },
         "Duration matrix entries must be between -" + limit + " and "
             + limit + "."},
    };

    for (auto const &test : cases)
    {
        SCOPED_TRACE(test.message);
        tiny::expectThrows<std::invalid_argument>(test.build, test.message);
    }

    // The limit itself, and unbounded windows and shifts, are fine.
    auto const at = trova::MAX_TIME;
    EXPECT_NO_THROW(Client(Visit{.twEarly = at, .service = at, .release = at}));
    EXPECT_NO_THROW(VehicleType(Vehicle{.shiftDuration = at, .maxOvertime = at}));
    EXPECT_NO_THROW(VehicleType(Vehicle{.shiftDuration = tiny::INF}));
}

// Non-finite weights are refused with the negative ones, in the cost
// evaluator's tests; the largest finite weight saturates.
TEST(Limits, LargestWeightsSaturate)
{
    CostEvaluator const largest({DBL_HUGE}, DBL_HUGE, DBL_HUGE);
    // The largest finite weight times zero is still zero, whereas infinity times zero would be
    // NaN. A route without time warp therefore stays free of penalty under any weight accepted.
    EXPECT_EQ(largest.timeWarpPenalty(Duration(0)), Cost(0));
    EXPECT_EQ(largest.timeWarpPenalty(Duration(1)), Cost(MAX));
    EXPECT_EQ(largest.excessLoadPenalty(Load(MAX), 0), Cost(MAX));
}

namespace
{
using namespace operator_world;

// Weights from nothing to the largest double, in increasing order.
std::vector<double> const LADDER
    = {0, 0.25, 1, 7.5, 1e6, 1e12, 1e17, 1e18, 1e19, 1e300, DBL_HUGE};

// Weights are numbered with the load dimensions first, then time warp, then distance. With two
// dimensions, 0 and 1 are loads, 2 is time warp and 3 is distance, so callers loop over numDims +
// 2 values.
CostEvaluator withWeight(std::size_t which,
                         double weight,
                         double others,
                         std::size_t numDims)
{
    std::vector<double> loads(numDims, others);
    double tw = others;
    double dist = others;
    if (which < numDims)
        loads[which] = weight;
    else if (which == numDims)
        tw = weight;
    else
        dist = weight;
    return {loads, tw, dist};
}

// The evaluated routes of the world, one per non-empty search route.
std::vector<std::pair<Route const *, trova::Route>> evaluated(
    World const &world)
{
    // The pairs point into the world's routes and hold a copy of their stops as they are now. They
    // must be built again after each fill, or the two sides would describe different layouts.
    std::vector<std::pair<Route const *, trova::Route>> out;
    for (auto const &route : world.routes)
        if (!route.empty())
        {
            std::vector<Activity> stops;
            // The first and last nodes are the route's ends and are left out, as the evaluated
            // route is given only what lies between them. Writing idx + 1 < size avoids
            // subtracting from an unsigned size.
            for (std::size_t idx = 1; idx + 1 < route.size(); ++idx)
                stops.push_back(route[idx]->activity());
            out.emplace_back(
                &route, trova::Route(world.data, stops, route.vehicleType()));
        }
    return out;
}
}  // namespace

// Raising any one weight never lowers the penalised cost, however large the
// weight, and the search prices every route as the evaluated route.
TEST(Limits, PenalisedCostIsMonotoneInEachWeight)
{
    RandomNumberGenerator rng(424242);
    std::size_t numRaised = 0;

    for (auto const &flavour : FLAVOURS)
        for (std::size_t instance = 0; instance != 2; ++instance)
        {
            World world(randomInstance(flavour, rng),
                        penalties(flavour.numDims));
            auto const numWeights = flavour.numDims + 2;

            for (std::size_t round = 0; round != 4; ++round)
            {
                world.fill(randomLayout(world, rng));
                // Once per layout is enough: the loops below change only the weights, not the
                // stops.
                auto const routes = evaluated(world);

                for (std::size_t which = 0; which != numWeights; ++which)
                    for (double const others : {0.0, 1.5, 1e300})
                    {
                        // Starting from the lowest cost lets the first rung of the ladder pass
                        // whatever it is. The count of raised costs leaves that rung out, because
                        // it has nothing to be compared with.
                        Cost previous(MIN);
                        for (double const weight : LADDER)
                        {
                            world.costEvaluator = withWeight(
                                which, weight, others, flavour.numDims);
                            auto const cost = world.cost();
                            // Equal costs are allowed, because a layout may not violate the limit
                            // being weighted, or its cost may already have reached the cap.
                            EXPECT_GE(cost, previous)
                                << flavour.name << ": weight " << which
                                << " at " << weight << ", others " << others;
                            numRaised
                                += cost > previous && previous != Cost(MIN);
                            previous = cost;

                            for (auto const &[search, route] : routes)
                                EXPECT_EQ(
                                    world.costEvaluator.penalisedCost(*search),
                                    world.costEvaluator.penalisedCost(route));
                        }
                    }
            }
        }

    // The layouts violate enough for raised weights to show.
    EXPECT_GT(numRaised, 50u);
}

namespace
{
using Operator = trova::search::LocalSearchOperator<Node *, Node *>;

// Covers moves of one and two nodes, both one-way and exchanged, including the uneven swap of two
// against one.
std::vector<std::unique_ptr<Operator>> exchangeOperators(
    ProblemData const &data)
{
    std::vector<std::unique_ptr<Operator>> ops;
    ops.push_back(std::make_unique<trova::search::Relocate<1>>(data));
    ops.push_back(std::make_unique<trova::search::Relocate<2>>(data));
    ops.push_back(std::make_unique<trova::search::Swap<1, 1>>(data));
    ops.push_back(std::make_unique<trova::search::Swap<2, 1>>(data));
    ops.push_back(std::make_unique<trova::search::Swap<2, 2>>(data));
    return ops;
}
}  // namespace

// With weights that saturate the penalty terms, every move the exchange
// operators take changes the evaluated cost by exactly the reported delta,
// so each one strictly improves and a descent always ends.
TEST(Limits, DeltasStayExactWithSaturatingWeights)
{
    RandomNumberGenerator rng(99);
    std::size_t numMoves = 0;
    std::size_t numSaturated = 0;

    for (auto const &flavour : FLAVOURS)
        for (double const huge : {1e18, 1e300, DBL_HUGE})
        {
            World world(randomInstance(flavour, rng),
                        std::vector<double>(flavour.numDims, huge));
            // Loads and time warp get the huge weight while distance stays at 0.5, so small
            // differences have to survive next to terms that saturate.
            world.costEvaluator = CostEvaluator(
                std::vector<double>(flavour.numDims, huge), huge, 0.5);
            trova::search::Solution solution(world.data);
            auto const ops = exchangeOperators(world.data);
            auto const us = candidates(world, false);
            auto const vs = candidates(world, true);

            for (std::size_t round = 0; round != 3; ++round)
            {
                world.fill(randomLayout(world, rng));
                // Operators are initialised after each fill, before they price moves on the new
                // layout.
                for (auto const &op : ops)
                    op->init(solution);

                auto current = world.cost();
                // Counts the starts whose cost is at least one full route cap. Without enough of
                // them the test would pass without ever having met saturation.
                numSaturated += current >= Cost(MAX_ROUTE_COST);

                auto const context
                    = std::string(flavour.name) + " at " + std::to_string(huge) + ": ";
                // Strictly improving moves over finitely many layouts end;
                // the cap only keeps a fault from hanging the test.
                std::size_t step = 0;
                // The descent stops by itself when improveOnce finds no further move. Reaching 500
                // steps instead counts as a failure below.
                while (step != 500
                       && improveOnce(world, ops, us, vs, current, context))
                    ++step;
                EXPECT_LT(step, 500u) << flavour.name << " at " << huge;
                numMoves += step;
            }
        }

    EXPECT_GT(numMoves, 50u);
    EXPECT_GT(numSaturated, 5u);
}

namespace
{
// Six clients with tight windows for two vehicles, so that most solutions
// have time warp.
ProblemData tightWindows(std::uint32_t seed)
{
    RandomNumberGenerator rng(seed);
    std::vector<std::int64_t> xs;
    std::vector<std::int64_t> ys;
    // Seven locations are drawn: location 0 and one for each of the six clients, which are
    // numbered from 1.
    for (std::size_t idx = 0; idx != 7; ++idx)
    {
        xs.push_back(tiny::draw(rng, 0, 40));
        ys.push_back(tiny::draw(rng, 0, 40));
    }

    Instance instance;
    instance.distances = tiny::manhattan(xs, ys);
    for (std::size_t idx = 1; idx != 7; ++idx)
    {
        // The opening time is kept in a variable because the closing time is built on it: it lies
        // at most 15 later and never before it. Members in braces are evaluated in order, so a
        // seed gives the same instance each time.
        auto const early = tiny::draw(rng, 0, 60);
        instance.clients.push_back(
            Visit{.location = idx,
                  .twEarly = early,
                  .twLate = early + tiny::draw(rng, 0, 15),
                  .service = tiny::draw(rng, 1, 10),
                  .delivery = {tiny::draw(rng, 1, 5)}});
    }

    // The clients ask for up to 30 units in total against 2 * 10 of capacity, so excess load can
    // occur beside time warp.
    instance.vehicleTypes = {Vehicle{.numAvailable = 2,
                                     .capacity = {10},
                                     .fixedCost = 7,
                                     .maxDistance = 90,
                                     .unitDistanceCost = 1}};
    return instance.build();
}
}  // namespace

// An exhaustive run with time warp priced beyond the cost range ends, does
// not worsen the start and leaves no improving relocation or exchange.
TEST(Limits, ExhaustiveSearchWithHugeWeightsEndsLocallyOptimal)
{
    using plans::costOf;
    using plans::Plans;

    // With 1e300 or more, a single unit of time warp already exceeds the cost range. With 1e17 one
    // unit still fits, but about 93 do not, so that weighting tests the region where some
    // penalties saturate and others do not.
    std::vector<CostEvaluator> const weightings = {
        CostEvaluator({0}, 1e300, 0),
        CostEvaluator({0}, DBL_HUGE, 1),
        CostEvaluator({1e300}, 1e300, 1e300),
        CostEvaluator({3}, 1e17, 2),
    };

    for (std::uint32_t seed = 1; seed != 7; ++seed)
        for (std::size_t weighting = 0; weighting != weightings.size();
             ++weighting)
        {
            SCOPED_TRACE("seed " + std::to_string(seed) + ", weighting "
                         + std::to_string(weighting));
            auto const &weights = weightings[weighting];
            auto const data = tightWindows(seed);
            searchers::Searcher<> searcher(data);

            // The generator starts again from the seed, apart from the one that drew the instance,
            // so a failing seed and weighting can be rerun alone.
            RandomNumberGenerator rng(seed);
            trova::Solution const initial(data, rng);
            searcher.localSearch.shuffle(rng);
            auto const result = searcher.localSearch(initial, weights, true);

            auto const cost = weights.penalisedCost(result);
            // Equality is allowed: the random start may already be locally optimal, or both costs
            // may be held at the cap.
            EXPECT_LE(cost, weights.penalisedCost(initial));

            // Penalties only add: wrapped sums made time warp look cheap.
            CostEvaluator const unpenalised({0}, 0, 0);
            EXPECT_GE(cost, unpenalised.penalisedCost(result));
            // Applies to all four weightings, the smallest time warp weight being 1e17. Any time
            // warp left must then bring the cost to at least one route's cap.
            if (result.hasTimeWarp() && weights.twPenalty() >= 1e17)
            {
                EXPECT_GE(cost, Cost(MAX_ROUTE_COST));
            }

            // Local optimality is checked on plans taken from the result, against the cost
            // computed above, rather than by asking the search whether it has finished.
            plans::expectNoImprovingMove(
                data, weights, plans::plansOf(result), cost);
        }
}
