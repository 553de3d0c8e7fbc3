/*
 * Checks that a proposal, a route change described by a prefix, some middle segments and a suffix,
 * predicts the cost of the route it would give. Small instances with figures worked by hand come
 * first and pin down the fixed cost, the early stop and reload depots. After them, random worlds
 * are filled with search routes, proposals are drawn on these, and those that give a valid
 * visiting sequence are compared with a trova::Route built from it. Search routes cache their
 * figures, so update() has to run after nodes change and before costs or segments are read.
 */
#include "cost_evaluator.h"
#include "random_number_generator.h"
#include "route.h"
#include "search/cost_delta.h"
#include "search/fixed_array.h"
#include "search/proposal.h"
#include "search/route.h"
#include "tiny_instance.h"

#include <algorithm>
#include <cstdint>
#include <gtest/gtest.h>
#include <map>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

using tiny::Base;
using tiny::INF;
using tiny::Instance;
using tiny::Vehicle;
using tiny::Visit;
using trova::Activity;
using trova::search::FixedArray;
using trova::ActivityType;
using trova::Cost;
using trova::CostEvaluator;
using trova::Distance;
using trova::Duration;
using trova::DurationSegment;
using trova::Load;
using trova::ProblemData;
using trova::RandomNumberGenerator;
using trova::search::ClientSegment;
using trova::search::DeliverySegment;
using trova::search::DepotSegment;
using trova::search::PickupSegment;
using trova::search::Route;

namespace
{
using Node = Route::Node;
using Before = Route::SegmentBefore;
using After = Route::SegmentAfter;
using Between = Route::SegmentBetween;

// Prices the proposals from a start value of zero. With `exact` false the evaluator may stop as
// soon as the running delta is no longer negative, so a result of zero or more is then only a
// lower bound, while a negative one is complete.
template <bool exact = false, typename... Proposals>
Cost deltaOf(CostEvaluator const &costEvaluator, Proposals const &...proposals)
{
    Cost delta(0);
    costEvaluator.template costDelta<exact>(delta, proposals...);
    return delta;
}

// Reads the cached figures of a search route, so a route whose nodes changed needs update() first.
Cost costOf(CostEvaluator const &costEvaluator, Route const &route)
{
    return costEvaluator.penalisedCost(route);
}

// Route 0 -> 1 -> 0 of the worked example, with client 1 (location 2) as
// the alternative: distances 0<->1 25 each, 0<->2 `there` and `back`.
ProblemData workedExample(std::int64_t there, std::int64_t back)
{
    Instance inst;
    inst.clients = {Visit{.location = 1, .delivery = {5}},
                    Visit{.location = 2, .delivery = {12}}};
    inst.vehicleTypes = {Vehicle{.capacity = {10},
                                 .fixedCost = 10,
                                 .unitDistanceCost = 1,
                                 .unitDurationCost = 1}};
    // Both matrices are read row by row, from * 3 + to, so `there` is the leg from 0 to 2 and
    // `back` the leg from 2 to 0. The durations of these two legs stay 12 and 13 whatever the
    // distances are, which keeps the duration term at 25.
    inst.distances = {0, 25, there, 25, 0, 10, back, 10, 0};
    inst.durations = {0, 20, 12, 20, 0, 5, 13, 5, 0};
    return inst.build();
}
}  // namespace

TEST(CostDelta, WorkedExample)
{
    CostEvaluator const costEvaluator({5.5}, 0, 0);
    // With 30 + 30 the delta goes -100 + 10 + 60 = -30, then +11 for load and +25 for duration,
    // giving 6 in both forms. With 47 + 48 it is already -100 + 10 + 95 = 5 before the load term,
    // so the inexact form stops at 5 while the exact one goes on to 41.
    for (auto const &[there, back, exact, inexact] :
         std::vector<std::tuple<int, int, int, int>>{{30, 30, 6, 6},
                                                     {47, 48, 41, 5}})
    {
        SCOPED_TRACE("distance cost " + std::to_string(there + back));
        auto const data = workedExample(there, back);
        Route route(data, 0);
        Node client(ActivityType::CLIENT, 0);
        route.push_back(&client);
        route.update();
        // Fixed cost 10, distance 25 + 25 and duration 20 + 20 make 100; the load of 5 fits the
        // capacity of 10. The expected deltas in the table rest on this figure.
        ASSERT_EQ(costOf(costEvaluator, route), Cost(100));

        // Client 0 replaced by client 1: distance cost, then 2 units of
        // excess load at 5.5, then duration 25.
        Route::Proposal const proposal(
            route.before(0), ClientSegment(data, 1), route.after(2));
        EXPECT_EQ(deltaOf<true>(costEvaluator, proposal), Cost(exact));
        EXPECT_EQ(deltaOf(costEvaluator, proposal), Cost(inexact));
    }
}

TEST(CostDelta, UsedAndEmptyRoutes)
{
    Instance inst;
    inst.clients = {Visit{.location = 1}};
    inst.vehicleTypes = {Vehicle{.fixedCost = 10, .unitDistanceCost = 1}};
    // Going out costs 3 and coming back 4, so the round trip is 7 and, with the fixed cost of 10,
    // a used route costs 17.
    inst.distances = {0, 3, 4, 0};
    auto const data = inst.build();
    CostEvaluator const costEvaluator({}, 0, 0);

    Route route(data, 0);
    // An unused vehicle is free: the fixed cost of 10 is charged only once the route holds a
    // visit.
    EXPECT_EQ(costOf(costEvaluator, route), Cost(0));

    // An empty route receiving a client pays the fixed cost.
    Route::Proposal const insert(
        route.before(0), ClientSegment(data, 0), route.after(1));
    EXPECT_EQ(insert.distance().first, Cost(7));
    EXPECT_EQ(deltaOf<true>(costEvaluator, insert), Cost(17));

    // Removing the only client is still priced as a used vehicle.
    Node client(ActivityType::CLIENT, 0);
    route.push_back(&client);
    route.update();
    EXPECT_EQ(costOf(costEvaluator, route), Cost(17));
    Route::Proposal const removal(route.before(0), route.after(2));
    // Only the distance of 7 is saved. The fixed cost stays in the delta, so it is -7 and not the
    // -17 that the route's own cost would drop by once it is really empty; `priced` below follows
    // the same rule.
    EXPECT_EQ(deltaOf<true>(costEvaluator, removal), Cost(-7));
}

// The early stop sits before each load dimension only: with no dimensions
// the duration term always follows the distance term.
TEST(CostDelta, EarlyStopOnlyBeforeLoadTerms)
{
    for (bool const withLoad : {false, true})
    {
        SCOPED_TRACE(withLoad ? "one load dimension" : "no load dimension");
        Instance inst;
        inst.clients = {withLoad ? Visit{.location = 1, .delivery = {1}}
                                 : Visit{.location = 1}};
        Vehicle vehicle{.unitDistanceCost = 1, .unitDurationCost = 1};
        if (withLoad)
            vehicle.capacity = {5};
        inst.vehicleTypes = {vehicle};
        // No durations are given, and the expected values show them equal to the distances: 7 for
        // distance plus 7 for duration make the exact 14.
        inst.distances = {0, 3, 4, 0};
        auto const data = inst.build();
        CostEvaluator const costEvaluator(
            withLoad ? std::vector<double>{1} : std::vector<double>{}, 0, 0);

        Route route(data, 0);
        Route::Proposal const proposal(
            route.before(0), ClientSegment(data, 0), route.after(1));
        EXPECT_EQ(deltaOf<true>(costEvaluator, proposal), Cost(14));
        // With a load dimension the check before it sees 7, which is not negative, and stops
        // there. Without one there is no such check for a single proposal, so the duration is
        // added and the result is 14.
        EXPECT_EQ(deltaOf(costEvaluator, proposal), Cost(withLoad ? 7 : 14));

        // A caller-supplied start value is added to, not replaced.
        Cost delta(-100);
        // Starting from -100, the delta is still -93 after the distance, so the inexact form does
        // not stop at the load check and also adds the duration of 7, giving -86.
        costEvaluator.costDelta(delta, proposal);
        EXPECT_EQ(delta, Cost(-86));
    }
}

// Two proposals: with no load dimensions the inexact form still stops
// before the duration terms once the delta is no longer negative.
TEST(CostDelta, TwoProposalsStopBeforeDuration)
{
    Instance inst;
    inst.clients = {Visit{.location = 1}, Visit{.location = 2}};
    inst.vehicleTypes
        = {Vehicle{.unitDistanceCost = 1, .unitDurationCost = 1},
           Vehicle{.unitDistanceCost = 10, .unitDurationCost = 1}};
    // Location 1 is 10 away from the depot and location 2 only 1 away, so the round trips are 20
    // and 2. Times the unit distance costs of 1 and 10, both routes start with a distance cost of
    // 20.
    inst.distances = {0, 10, 1, 10, 0, 10, 1, 10, 0};
    auto const data = inst.build();
    CostEvaluator const costEvaluator({}, 0, 0);

    // The far client on the cheap vehicle, the near one on the dear one.
    Route cheap(data, 0);
    Route dear(data, 1);
    Node far(ActivityType::CLIENT, 0);
    Node near(ActivityType::CLIENT, 1);
    cheap.push_back(&far);
    dear.push_back(&near);
    cheap.update();
    dear.update();
    ASSERT_EQ(costEvaluator.penalisedCost(cheap), Cost(40));
    ASSERT_EQ(costEvaluator.penalisedCost(dear), Cost(22));

    // The two proposals together swap the clients. Both read the routes as they are now, so
    // neither sees the effect of the other; the middle segment of each comes from the route that
    // the other one changes.
    Route::Proposal const toCheap(
        cheap.before(0), dear.between(1, 1), cheap.after(2));
    Route::Proposal const toDear(
        dear.before(0), cheap.between(1, 1), dear.after(2));

    // Distance costs 2 and 200 give 140; durations 2 and 20 would add 22.
    EXPECT_EQ(deltaOf(costEvaluator, toCheap, toDear), Cost(140));
    // The new routes cost 2 + 2 and 200 + 20, or 224 in all, against the present 40 + 22 = 62,
    // hence 162. The stop before the durations leaves 202 - 62 = 140.
    EXPECT_EQ(deltaOf<true>(costEvaluator, toCheap, toDear), Cost(162));
    EXPECT_EQ(deltaOf<true>(costEvaluator, toCheap, toDear),
              deltaOf<true>(costEvaluator, toCheap)
                  + deltaOf<true>(costEvaluator, toDear));
}

// Without distance cost or limit, time windows, duration cost or maximum
// duration, neither distance nor waiting for a release time shows in the delta.
TEST(CostDelta, SkipsIrrelevantDistanceAndDuration)
{
    Instance inst;
    inst.clients = {Visit{.location = 1, .release = 50}};
    inst.vehicleTypes = {Vehicle{.fixedCost = 1}};
    inst.distances = {0, 3, 4, 0};
    auto const data = inst.build();
    // A release time alone does not count as a time window. Were that to change, the duration
    // terms would matter here and the test would no longer cover the case it is meant for.
    ASSERT_FALSE(data.hasTimeWindows());
    CostEvaluator const costEvaluator({}, 1, 1);

    Route route(data, 0);
    Route::Proposal const proposal(
        route.before(0), ClientSegment(data, 0), route.after(1));
    EXPECT_EQ(proposal.totalDistance(), Distance(7));
    EXPECT_EQ(proposal.durationSegment().duration(), Duration(7));
    // Distance and duration are both 7 when asked for directly, yet the delta holds the fixed cost
    // of 1 alone, as nothing in this instance puts a price or a limit on them.
    EXPECT_EQ(deltaOf<true>(costEvaluator, proposal), Cost(1));
}

TEST(Proposal, EmptyRouteReceivingAClient)
{
    Instance inst;
    inst.depots = {Base{.location = 0, .service = 2}, Base{.location = 2}};
    inst.clients
        = {Visit{.location = 1, .twEarly = 20, .twLate = 30, .service = 5}};
    inst.vehicleTypes = {Vehicle{.startDepot = 0, .endDepot = 1, .twLate = 30}};
    // The legs in use are 4 out and 6 on to the end depot. The other legs are 9, so one read
    // backwards, or to the wrong depot, would show in the total.
    inst.distances = {0, 4, 9, 9, 0, 6, 9, 9, 0};
    auto const data = inst.build();

    Route route(data, 0);
    Route::Proposal const proposal(
        route.before(0), ClientSegment(data, 0), route.after(1));
    EXPECT_EQ(proposal.totalDistance(), Distance(4 + 6));

    // Leave at 14 after the depot's service, serve 20-25, arrive at 31 at
    // the end depot: one unit late for the vehicle.
    auto const segment = proposal.durationSegment();
    // Depot service 2, travel 4, client service 5 and travel 6 add up to 17 with no waiting,
    // because the departure at 14 reaches the client exactly when its window opens at 20.
    EXPECT_EQ(segment.duration(), Duration(17));
    EXPECT_EQ(segment.timeWarp(), Duration(1));
}

// Depots inside proposals: a one-node between holding a reload depot acts
// like a depot stop, while a reload depot strictly inside a between does not
// end a trip.
TEST(Proposal, ReloadDepotsInBetweenSegments)
{
    Instance inst;
    inst.depots = {Base{.location = 0},
                   Base{.location = 3, .twEarly = 30, .service = 4}};
    inst.clients = {Visit{.location = 1, .service = 1, .delivery = {8}},
                    Visit{.location = 2, .service = 2, .delivery = {8}}};
    inst.vehicleTypes = {Vehicle{.capacity = {10}, .reloadDepots = {1}}};
    // An entry is 10 * from + to, so a wrong or reversed leg can be told from the total. The route
    // below drives 1 + 13 + 32 + 20 = 66.
    inst.distances = {0,
                      1,
                      2,
                      3,  //
                      10,
                      0,
                      12,
                      13,  //
                      20,
                      21,
                      0,
                      23,  //
                      30,
                      31,
                      32,
                      0};
    auto const data = inst.build();

    Route route(data, 0);
    Node c0(ActivityType::CLIENT, 0);
    Node c1(ActivityType::CLIENT, 1);
    Node depot(ActivityType::DEPOT, 1);
    for (auto *node : {&c0, &depot, &c1})
        route.push_back(node);
    route.update();
    // Each client needs 8 of the capacity of 10, so there is no excess only because the reload
    // depot between them starts a new trip.
    ASSERT_EQ(route.excessLoad(0), Load(0));

    // Positions are 0 for the start depot, 1 for client 0, 2 for the reload depot, 3 for client 1
    // and 4 for the end depot. Taking the reload depot from the route or naming it afresh must
    // give the same proposal.
    Route::Proposal const viaBetween(
        route.before(1), route.between(2, 2), route.after(3));
    Route::Proposal const viaDepot(
        route.before(1), DepotSegment(data, 1), route.after(3));
    EXPECT_EQ(viaBetween.totalDistance(), viaDepot.totalDistance());
    EXPECT_EQ(viaBetween.durationSegment(), viaDepot.durationSegment());
    EXPECT_EQ(viaBetween.excessLoad(0), Load(0));
    EXPECT_EQ(viaDepot.excessLoad(0), Load(0));

    // The route itself, read as prefix + suffix, agrees with its statistics.
    Route::Proposal const same(route.before(2), route.after(3));
    EXPECT_EQ(same.durationSegment().duration(), route.duration());
    EXPECT_EQ(same.totalDistance(), route.distance());

    Route::Proposal const inside(
        route.before(0), route.between(1, 3), route.after(4));
    EXPECT_EQ(inside.totalDistance(), route.distance());
    // Both deliveries fall into one trip here: 8 + 8 is 6 over the capacity of 10. This is why the
    // random draws further down reject a between with a depot strictly inside.
    EXPECT_EQ(inside.excessLoad(0), Load(6));
    // Leave at 15 to reach the depot as it opens at 30; without the
    // depot's service of 4 inside the between.
    EXPECT_EQ(route.duration(), Duration(73));
    // The start at 15 reaches the depot at 15 + 1 + 1 + 13 = 30, and the route ends at 30 + 4 + 32
    // + 2 + 20 = 88, which makes 73. Leaving out the depot's service of 4 makes 69.
    EXPECT_EQ(inside.durationSegment().duration(), Duration(69));
}

// A trip released after its reload depot has closed: the evaluated route
// starts the depot's service at the release time and charges the time warp
// against the depot's closing time once. The search route's caches and every
// proposal shape that meets the depot must charge exactly the same.
TEST(Proposal, ReleaseAfterReloadDepotCloses)
{
    Instance inst;
    inst.depots = {Base{.location = 0},
                   Base{.location = 3, .twLate = 20, .service = 4}};
    inst.clients = {Visit{.location = 1, .service = 2},
                    Visit{.location = 2, .service = 3, .release = 50},
                    Visit{.location = 4, .twEarly = 40, .service = 1}};
    inst.vehicleTypes = {
        Vehicle{.unitDurationCost = 1, .reloadDepots = {1}, .maxReloads = 2}};
    inst.distances = {0, 4, 7, 9, 5,  //
                      4, 0, 3, 6, 8,  //
                      7, 3, 0, 2, 6,  //
                      9, 6, 2, 0, 3,  //
                      5, 8, 6, 3, 0};
    auto const data = inst.build();
    CostEvaluator const costEvaluator({}, 2.0, 1.0);

    // depot - C0 - reload - C1 - C2 - depot, and the same clients in one
    // trip in a second route.
    Route reload(data, 0);
    Route plain(data, 0);
    std::vector<Node> nodes;
    // Two nodes per client, as both routes visit all three. The vector is filled before any
    // pointer into it is taken, since growing it could move the nodes and leave the routes
    // pointing at the old ones.
    for (std::size_t idx = 0; idx != 6; ++idx)
        nodes.emplace_back(ActivityType::CLIENT, idx % 3);
    Node depot(ActivityType::DEPOT, 1);
    for (auto *node : {&nodes[0], &depot, &nodes[1], &nodes[2]})
        reload.push_back(node);
    for (auto *node : {&nodes[3], &nodes[4], &nodes[5]})
        plain.push_back(node);
    reload.update();
    plain.update();

    Activity const C0(ActivityType::CLIENT, 0);
    Activity const C1(ActivityType::CLIENT, 1);
    Activity const C2(ActivityType::CLIENT, 2);
    Activity const D1(ActivityType::DEPOT, 1);

    trova::Route const evaluated(data, {C0, D1, C1, C2}, 0);
    // Guards the scenario itself: client 1 is released at 50 and the reload depot closes at 20, so
    // the time warp must be at least 30. Without it the comparisons below could agree without
    // meeting the case.
    ASSERT_GE(evaluated.timeWarp(), Duration(50 - 20));
    EXPECT_EQ(reload.duration(), evaluated.duration());
    EXPECT_EQ(reload.timeWarp(), evaluated.timeWarp());
    // Position 5 is the end depot, so this prefix covers the whole route. The time warp needs no
    // limit passed in, as the vehicle has no maximum duration.
    EXPECT_EQ(reload.before(5).duration().duration(), evaluated.duration());
    EXPECT_EQ(reload.before(5).duration().timeWarp(), evaluated.timeWarp());
    EXPECT_EQ(costOf(costEvaluator, reload),
              costEvaluator.penalisedCost(evaluated));

    // Checks a proposal against a route evaluated from `activities`, the visiting sequence it
    // should give, written without the start and end depots. The expected delta is the new route's
    // cost less that of the proposal's own route, so the caller has to list the sequence that the
    // segments really spell out.
    auto const agrees
        = [&](auto const &proposal, std::vector<Activity> const &activities)
    {
        trova::Route const changed(data, activities, 0);
        SCOPED_TRACE(::testing::Message() << "giving " << changed);
        auto const segment = proposal.durationSegment();
        EXPECT_EQ(segment.duration(), changed.duration());
        EXPECT_EQ(segment.timeWarp(), changed.timeWarp());
        EXPECT_EQ(deltaOf<true>(costEvaluator, proposal),
                  costEvaluator.penalisedCost(changed)
                      - costOf(costEvaluator, proposal.route()));
    };

    // The route itself, split at every position and around the depot.
    for (std::size_t end = 0; end + 1 != reload.size(); ++end)
    {
        SCOPED_TRACE(end);
        agrees(Route::Proposal(reload.before(end), reload.after(end + 1)),
               {C0, D1, C1, C2});
    }
    agrees(Route::Proposal(
               reload.before(1), reload.between(2, 2), reload.after(3)),
           {C0, D1, C1, C2});
    agrees(Route::Proposal(
               reload.before(1), reload.between(2, 3), reload.after(4)),
           {C0, D1, C1, C2});

    // A depot inserted into the single trip.
    agrees(
        Route::Proposal(plain.before(1), DepotSegment(data, 1), plain.after(2)),
        {C0, D1, C1, C2});
    // In `plain` positions 1 to 3 are C0, C1 and C2, so the two one-node segments put C2 ahead of
    // C1. The release time of C1 then reaches the new depot through C2's segment.
    agrees(Route::Proposal(plain.before(1),
                           DepotSegment(data, 1),
                           plain.between(3, 3),
                           plain.between(2, 2),
                           plain.after(4)),
           {C0, D1, C2, C1});

    // Between segments that start or end at the reload depot.
    agrees(Route::Proposal(reload.before(0),
                           reload.between(2, 3),
                           reload.between(1, 1),
                           reload.after(4)),
           {D1, C1, C0, C2});
    agrees(Route::Proposal(reload.before(0),
                           reload.between(4, 4),
                           reload.between(1, 2),
                           reload.between(3, 3),
                           reload.after(5)),
           {C2, C0, D1, C1});
    agrees(
        Route::Proposal(plain.before(1), reload.between(2, 3), plain.after(3)),
        {C0, D1, C1, C2});
}

// ---------------------------------------------------------------------------
// Oracle: proposals on random routes against the evaluated route of the same
// visiting sequence.

namespace
{
using tiny::amounts;
using tiny::coin;
using tiny::draw;
using tiny::firstOf;

// The knobs of one random test setup. The setups at the end of the file fill these fields by
// position, so a new field belongs after the present ones, with a default, or it would shift their
// values.
struct Flavour
{
    char const *name;
    bool timeWindows;   // time windows, start late, tight limits
    bool durationCost;  // duration rates, shift and overtime
    // From 0 to 2: the capacities, initial loads and penalties below are written out for two
    // dimensions.
    std::size_t numDims;
    double releaseChance = 0.3;
    std::int64_t shiftDuration = 250;  // of the first vehicle type
    std::int64_t depotLate = 1000;     // closing time of the depots
    std::int64_t releaseMax = 250;     // at most the client's closing time
};

// Test names show the flavour by name rather than its (padded) bytes.
void PrintTo(Flavour const &flavour, std::ostream *out)
{
    *out << flavour.name;
}

// Twelve locations, two depots, ten clients, four shipments, two vehicle
// types with their own profile, depots, reloads, costs and limits. Also the
// same instance with no maximum duration.
std::pair<ProblemData, ProblemData> randomInstance(Flavour const &flavour,
                                                   RandomNumberGenerator &rng)
{
    std::size_t const numLocs = 12;
    // Sets both ends whichever way the coin falls, so callers may pass variables they have not
    // initialised. When the flavour has no time windows the coin is not drawn at all, and so the
    // random stream differs between flavours.
    auto const window = [&](std::int64_t &early, std::int64_t &late)
    {
        early = 0;
        late = INF;
        if (flavour.timeWindows && coin(rng, 0.6))
        {
            early = draw(rng, 0, 200);
            late = early + draw(rng, 10, 150);
        }
    };

    std::vector<trova::Client> clients;
    for (std::size_t idx = 0; idx != 10; ++idx)
    {
        std::int64_t early, late;
        window(early, late);
        // The release is capped by the client's own closing time as well as by releaseMax: with a
        // closing time of 90 and a releaseMax of 250 it is drawn up to 90. An open-ended window
        // leaves releaseMax as the cap.
        auto const release
            = coin(rng, flavour.releaseChance)
                  ? draw(rng, 0, std::min(late, flavour.releaseMax))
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
    for (std::size_t idx = 0; idx != 4; ++idx)
    {
        std::int64_t pEarly, pLate, dEarly, dLate;
        window(pEarly, pLate);
        window(dEarly, dLate);
        // Keeps the delivery from closing before the pickup opens. With a pickup window opening at
        // 180 and a delivery window of 20 to 60, the delivery's end is moved to 280.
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

    // Without time windows the depots stay open for good too; one closing time would be enough to
    // give the instance time windows, which the test asserts it lacks.
    auto const depotLate = flavour.timeWindows ? flavour.depotLate : INF;
    std::vector<trova::Depot> depots
        = {Base{.location = 0, .twLate = depotLate, .service = 2},
           Base{.location = 1, .twLate = depotLate, .service = 4}};

    Vehicle first{.numAvailable = 2,
                  .capacity = firstOf({12, 9}, flavour.numDims),
                  .fixedCost = 7,
                  .maxDistance = 180,
                  .unitDistanceCost = 2,
                  .profile = 0,
                  .initialLoad = firstOf({3, 0}, flavour.numDims),
                  .reloadDepots = {0, 1},
                  .maxReloads = 2};
    // Differs from the first type in profile, start depot, reload depots and costs, so a proposal
    // that borrows nodes from the other type's route must be priced with its own route's data and
    // not with the lender's.
    Vehicle second{.numAvailable = 2,
                   .capacity = firstOf({15, 7}, flavour.numDims),
                   .startDepot = 1,
                   .endDepot = 0,
                   .fixedCost = 3,
                   .profile = 1,
                   .initialLoad = firstOf({0, 2}, flavour.numDims),
                   .reloadDepots = {1}};

    if (flavour.timeWindows)
    {
        first.twLate = 600;
        first.startLate = 150;
        second.twEarly = 10;
    }

    if (flavour.durationCost)
    {
        first.unitDurationCost = 1;
        first.shiftDuration = flavour.shiftDuration;
        first.maxOvertime = 40;
        first.unitOvertimeCost = 3;
        second.unitDistanceCost = 1;
        second.unitDurationCost = 2;
        second.shiftDuration = 300;
        second.maxOvertime = INF;
        second.unitOvertimeCost = 1;
    }
    else
        first.unitOvertimeCost = 5;  // without overtime allowed: irrelevant

    std::vector<trova::Matrix<Distance>> distances;
    std::vector<trova::Matrix<Duration>> durations;
    for (std::size_t profile = 0; profile != 2; ++profile)
    {
        std::vector<std::int64_t> dist(numLocs * numLocs);
        std::vector<std::int64_t> dur(numLocs * numLocs);
        for (std::size_t from = 0; from != numLocs; ++from)
            for (std::size_t to = 0; to != numLocs; ++to)
                if (from != to)
                {
                    // Each direction is drawn by itself, and distance and duration independently,
                    // so a swapped leg or matrix is likely to change the result. The diagonal
                    // keeps the zero from the vector's initialisation.
                    dist[from * numLocs + to] = draw(rng, 1, 40);
                    dur[from * numLocs + to] = draw(rng, 1, 30);
                }
        distances.emplace_back(numLocs, numLocs, std::move(dist));
        durations.emplace_back(numLocs, numLocs, std::move(dur));
    }

    std::vector<trova::Location> locations;
    for (std::size_t idx = 0; idx != numLocs; ++idx)
        locations.emplace_back(trova::Coordinate(idx), trova::Coordinate(0));

    ProblemData data(locations,
                     clients,
                     depots,
                     {first, second},
                     distances,
                     durations,
                     {},
                     shipments);

    // The second instance differs in the overtime allowance alone: the first one already holds its
    // own copies of both vehicle types, and no random draw happens in between. For a given
    // visiting sequence, any difference in time warp thus comes from the maximum duration.
    first.maxOvertime = INF;
    second.maxOvertime = INF;
    ProblemData unlimited(locations,
                          clients,
                          depots,
                          {first, second},
                          distances,
                          durations,
                          {},
                          shipments);

    return {std::move(data), std::move(unlimited)};
}

// An instance, its nodes and one search route per vehicle. Routes refer to
// the data and the nodes, so a world is never moved.
struct World
{
    ProblemData data;
    ProblemData unlimited;  // the data without maximum durations
    CostEvaluator costEvaluator;
    std::vector<Node> clients;
    std::vector<Node> pickups;
    std::vector<Node> deliveries;
    // Declared after the data and the nodes that the routes refer to, so that it is destroyed
    // before them.
    FixedArray<Route> routes;

    World(std::pair<ProblemData, ProblemData> instances, std::size_t numDims)
        : data(std::move(instances.first)),
          unlimited(std::move(instances.second)),
          costEvaluator(firstPenalties(numDims), 1.25, 0.75)
    {
        for (std::size_t idx = 0; idx != data.numClients(); ++idx)
            clients.emplace_back(ActivityType::CLIENT, idx);

        for (std::size_t idx = 0; idx != data.numShipments(); ++idx)
        {
            pickups.emplace_back(ActivityType::PICKUP, idx);
            deliveries.emplace_back(ActivityType::DELIVERY, idx);
        }

        // Room for all vehicles, filled type by type: with two of each type, routes 0 and 1 are of
        // the first type and 2 and 3 of the second. They are built from the member `data`, which
        // stays at its address because a world cannot be copied.
        routes = FixedArray<Route>(data.numVehicles());
        for (std::size_t type = 0; type != data.numVehicleTypes(); ++type)
            for (std::size_t count = 0;
                 count != data.vehicleType(type).numAvailable;
                 ++count)
                routes.emplace_back(data, type);
    }

    World(World const &) = delete;
    World &operator=(World const &) = delete;

    static std::vector<double> firstPenalties(std::size_t numDims)
    {
        std::vector<double> penalties = {2.5, 1.5};
        // Cuts the two values to the number of dimensions in use; with one dimension only 2.5 is
        // left, with none the list is empty.
        penalties.resize(numDims);
        return penalties;
    }

    Route &randomRoute(RandomNumberGenerator &rng)
    {
        return routes[rng.randBelow(routes.size())];
    }

    // Fills the routes at random through inserts, removals and swaps. Each
    // shipment stays within one trip.
    void refill(RandomNumberGenerator &rng)
    {
        // The order of the steps matters. Reload depots go in before the shipments, because one
        // inserted later could land between a pickup and its delivery and split them over two
        // trips. Clients can go anywhere, so they come last.
        for (auto &route : routes)
            route.clear();

        for (auto &route : routes)
        {
            auto const &vehType = route.vehicleTypeData();
            for (auto count = rng.randBelow(4); count != 0; --count)
                if (route.numTrips() < vehType.maxTrips())
                {
                    auto const &reloads = vehType.reloadDepots;
                    Node depot(ActivityType::DEPOT,
                               reloads[rng.randBelow(reloads.size())]);
                    // Gives a position from 1 to size - 1, that is, behind the start depot and at
                    // the latest just before the end depot. In an empty route, which has size 2,
                    // this is position 1.
                    route.insert(1 + rng.randBelow(route.size() - 1), &depot);
                }
        }

        for (std::size_t idx = 0; idx != pickups.size(); ++idx)
            if (coin(rng, 0.7))
            {
                auto &route = randomRoute(rng);
                auto const at = 1 + rng.randBelow(route.size() - 1);
                route.insert(at, &pickups[idx]);

                // Looks for the depot that ends the pickup's trip; the route's end depot stops the
                // loop at the latest. With the pickup at 2 and that depot at 4, the delivery goes
                // in at 3 or 4, where 4 means right before the depot.
                auto nextDepot = at + 1;
                while (!route[nextDepot]->isDepot())
                    ++nextDepot;
                route.insert(at + 1 + rng.randBelow(nextDepot - at),
                             &deliveries[idx]);
            }

        for (auto &client : clients)
            if (coin(rng, 0.8))
            {
                auto &route = randomRoute(rng);
                route.insert(1 + rng.randBelow(route.size() - 1), &client);
            }

        for (std::size_t count = 0; count != 3; ++count)
        {
            auto &route = randomRoute(rng);
            if (route.size() > 2)
            {
                auto const idx = 1 + rng.randBelow(route.size() - 2);
                // Pickups and deliveries are left alone, as removing one would leave half a
                // shipment. Taking out a reload depot only joins two trips, so the shipments in
                // them still lie within one trip.
                if (route[idx]->isClient() || route[idx]->isDepot())
                    route.remove(idx);
            }

            // The two draws may hit the same client, or one that the coin above left out of the
            // routes, so swapping meets these cases as well.
            auto &first = clients[rng.randBelow(clients.size())];
            auto &second = clients[rng.randBelow(clients.size())];
            Route::swap(&first, &second);
        }

        // Inserts, removals and swaps are done, so the cached figures can be computed once; the
        // checks and proposals that follow read them.
        for (auto &route : routes)
            route.update();
    }

    [[nodiscard]] std::size_t indexOf(Route const &route) const
    {
        // Works by address, so the route must be an element of this world's `routes` and not a
        // copy.
        return static_cast<std::size_t>(&route - routes.data());
    }
};

std::vector<Activity> activitiesOf(Route const &route)
{
    // Leaves out the start and end depots, which trova::Route is not given in its activities.
    // Reload depots stay in. The bound is written as idx + 1 < size so that the unsigned
    // arithmetic cannot wrap.
    std::vector<Activity> activities;
    for (std::size_t idx = 1; idx + 1 < route.size(); ++idx)
        activities.push_back(route[idx]->activity());
    return activities;
}

// The price a proposal puts on its result, built term by term because the vehicle's fixed cost is
// charged even when no visit is left. penalisedCost cannot serve here, as it treats an empty route
// as an unused vehicle.
Cost priced(World const &world, trova::Route const &evaluated)
{
    auto const &costEvaluator = world.costEvaluator;
    auto const &vehType = world.data.vehicleType(evaluated.vehicleType());
    Cost cost
        = evaluated.distanceCost() + evaluated.durationCost()
          + vehType.fixedCost
          + costEvaluator.timeWarpPenalty(evaluated.timeWarp())
          + costEvaluator.excessDistancePenalty(evaluated.excessDistance());
    for (std::size_t dim = 0; dim != evaluated.excessLoad().size(); ++dim)
        cost += costEvaluator.excessLoadPenalty(evaluated.excessLoad()[dim],
                                                dim);
    return cost;
}

// Every cache-derived figure of a search route against its evaluated twin.
void checkRoute(World const &world, Route const &route)
{
    trova::Route const evaluated(
        world.data, activitiesOf(route), route.vehicleType());
    SCOPED_TRACE(::testing::Message()
                 << "route " << world.indexOf(route) << ": " << route);

    EXPECT_EQ(route.distance(), evaluated.distance());
    EXPECT_EQ(route.distanceCost(), evaluated.distanceCost());
    EXPECT_EQ(route.excessDistance(), evaluated.excessDistance());
    EXPECT_EQ(route.duration(), evaluated.duration());
    EXPECT_EQ(route.durationCost(), evaluated.durationCost());
    EXPECT_EQ(route.timeWarp(), evaluated.timeWarp());
    EXPECT_EQ(route.excessLoads(), evaluated.excessLoad());
    EXPECT_EQ(route.empty(), evaluated.empty());

    // The front-to-back prefix of the whole route sums up the same.
    auto const &whole = route.before(route.size() - 1).duration();
    auto const maxDuration = route.vehicleTypeData().maxDuration;
    EXPECT_EQ(whole.duration(), evaluated.duration());
    // The prefix's time warp covers the maximum duration only when that is passed in, while the
    // evaluated figure includes it.
    EXPECT_EQ(whole.timeWarp(maxDuration), evaluated.timeWarp());
    EXPECT_EQ(route.numTrips(), evaluated.numTrips());
    EXPECT_EQ(costOf(world.costEvaluator, route),
              world.costEvaluator.penalisedCost(evaluated));

    // Also covers the start and end depots, since an evaluated route holds them at the same
    // positions as a search route does.
    for (std::size_t idx = 0; idx != route.size(); ++idx)
    {
        EXPECT_EQ(route[idx]->idx(), idx);
        EXPECT_EQ(route[idx]->trip(), evaluated[idx].trip());
        EXPECT_EQ(route[idx]->route(), &route);
    }
}

// Text and activities of each segment kind.
std::string describe(World const &world, Before const &segment)
{
    return "before(r" + std::to_string(world.indexOf(segment.route())) + ", "
           + std::to_string(segment.end()) + ")";
}

std::string describe(World const &world, After const &segment)
{
    return "after(r" + std::to_string(world.indexOf(segment.route())) + ", "
           + std::to_string(segment.start()) + ")";
}

std::string describe(World const &world, Between const &segment)
{
    return "between(r" + std::to_string(world.indexOf(segment.route())) + ", "
           + std::to_string(segment.start()) + ", "
           + std::to_string(segment.end()) + ")";
}

std::string describe(World const &, ClientSegment const &segment)
{
    return "client(" + std::to_string(segment.index()) + ")";
}

std::string describe(World const &, DepotSegment const &segment)
{
    return "depot(" + std::to_string(segment.index()) + ")";
}

std::string describe(World const &, PickupSegment const &segment)
{
    return "pickup(" + std::to_string(segment.index()) + ")";
}

std::string describe(World const &, DeliverySegment const &segment)
{
    return "delivery(" + std::to_string(segment.index()) + ")";
}

// Positions of a stretch, without the depots at either end of its route.
template <typename Stretch>
void appendStretch(std::vector<Activity> &out, Stretch const &segment)
{
    // `start` and `end` are both included. A between that holds just the route's end depot
    // therefore adds nothing, which is right for the shapes that end in one.
    auto const &route = segment.route();
    for (auto idx = segment.start(); idx <= segment.end(); ++idx)
        if (idx != 0 && idx + 1 != route.size())
            out.push_back(route[idx]->activity());
}

void append(std::vector<Activity> &out, Before const &segment)
{
    appendStretch(out, segment);
}

void append(std::vector<Activity> &out, After const &segment)
{
    appendStretch(out, segment);
}

void append(std::vector<Activity> &out, Between const &segment)
{
    appendStretch(out, segment);
}

void append(std::vector<Activity> &out, ClientSegment const &segment)
{
    out.emplace_back(ActivityType::CLIENT, segment.index());
}

void append(std::vector<Activity> &out, DepotSegment const &segment)
{
    out.emplace_back(ActivityType::DEPOT, segment.index());
}

void append(std::vector<Activity> &out, PickupSegment const &segment)
{
    out.emplace_back(ActivityType::PICKUP, segment.index());
}

void append(std::vector<Activity> &out, DeliverySegment const &segment)
{
    out.emplace_back(ActivityType::DELIVERY, segment.index());
}

// Draws the segments of one proposal on `route`: a prefix up to `end`, a
// suffix from `start`, and random middle segments. A between never holds a
// reload depot strictly inside (such a depot would not end a trip).
struct Drawer
{
    // The segments of a proposal are made left to right through one Drawer, since each may depend
    // on where the last one left `cursor`. When `ok` turns false the segments are still usable
    // objects, but the caller has to drop the proposal.
    World &world;
    RandomNumberGenerator &rng;
    Route const &route;
    std::size_t cursor;  // last position of the route used so far
    bool ok = true;

    template <typename Kind> Kind make(bool last);

    // Mostly a shipment whose other end is in the proposal's route, on the
    // side of the positions used so far that can make a valid route.
    std::size_t shipment(std::vector<Node> const &otherEnds, bool otherEndLater)
    {
        // For a pickup the delivery has to lie beyond `cursor`, where a later segment can still
        // include it; for a delivery the pickup has to lie at or before it. With `cursor` at 2, a
        // pickup at position 1 or 2 is a candidate for a delivery segment.
        std::vector<std::size_t> candidates;
        for (std::size_t idx = 0; idx != otherEnds.size(); ++idx)
            if (otherEnds[idx].route() == &route
                && (otherEnds[idx].idx() > cursor) == otherEndLater)
                candidates.push_back(idx);

        if (!candidates.empty() && coin(rng, 0.7))
            return candidates[rng.randBelow(candidates.size())];
        // The other draws take any shipment, even one that is in another route or in none. Many of
        // these make no valid route, and checkProposal then sorts them out.
        return rng.randBelow(otherEnds.size());
    }
};

template <> Before Drawer::make<Before>(bool)
{
    return route.before(cursor);
}

// Skips up to two positions after the last one used.
template <> After Drawer::make<After>(bool)
{
    // Positions skipped here are missing from the proposal, so removals are tested too. With
    // `cursor` at 1 in a route of size 4 the suffix starts at 2 or 3; a draw of 4 is cut to 3, the
    // end depot.
    return route.after(
        std::min(cursor + 1 + rng.randBelow(3), route.size() - 1));
}

template <> Between Drawer::make<Between>(bool last)
{
    if (last)  // the tail-swap shape: the route's own end depot alone
        return route.between(route.size() - 1, route.size() - 1);

    // Half the time the stretch continues the proposal's route (possibly
    // skipping a position), as in moves within one route.
    bool const continues = coin(rng, 0.5) && cursor + 2 < route.size();
    Route const &from = continues ? route : world.randomRoute(rng);
    // An empty route has no stretch to lend. The function still has to return some segment, so it
    // hands back a harmless one and clears `ok`.
    if (from.size() <= 2)
    {
        ok = false;
        return route.between(route.size() - 1, route.size() - 1);
    }

    // Stays between the two end depots. A continued stretch starts one or two positions past
    // `cursor`, cut to size - 2; the condition on `continues` ensures that there is at least one
    // such position.
    auto const first
        = continues ? std::min(cursor + 1 + rng.randBelow(2), route.size() - 2)
                    : 1 + rng.randBelow(from.size() - 2);
    // The stretch has one to four nodes, fewer if the route ends sooner.
    auto const last2 = std::min(first + rng.randBelow(4), from.size() - 2);
    // Moves on only when the stretch comes from the proposal's own route, so that the next
    // segments start behind it. A borrowed stretch uses up no position here.
    if (continues)
        cursor = last2;
    // Looks at the inner positions alone: a reload depot at the first or last position is allowed,
    // and the tally counts such cases.
    for (auto idx = first + 1; idx < last2; ++idx)
        if (from[idx]->isDepot())
            ok = false;

    return from.between(first, last2);
}

template <> ClientSegment Drawer::make<ClientSegment>(bool)
{
    return {world.data, rng.randBelow(world.data.numClients())};
}

template <> DepotSegment Drawer::make<DepotSegment>(bool)
{
    return {world.data, rng.randBelow(world.data.numDepots())};
}

template <> PickupSegment Drawer::make<PickupSegment>(bool)
{
    return {world.data, shipment(world.deliveries, true)};
}

template <> DeliverySegment Drawer::make<DeliverySegment>(bool)
{
    return {world.data, shipment(world.pickups, false)};
}

// Carries a list of segment kinds as a plain value without data, so that a tuple of shapes can be
// created and handed to drawShape, which reads the kinds back from the type.
template <typename... Kinds> struct Shape
{
};

// Shows that the random draws really reached the cases they are for; the test demands minimum
// counts at its end. `valid` is keyed by the kinds of a shape in order.
struct Tally
{
    std::map<std::string, std::size_t> valid;
    std::size_t crossProfile = 0;
    // Proposals with a trip released after its reload depot closes, and
    // among them those that meet such a depot in a depot segment or in a
    // between segment that starts or ends there.
    std::size_t lateRelease = 0;
    std::size_t lateAtDepotSegment = 0;
    std::size_t lateAtBetweenEnd = 0;
};

template <typename... Kinds>
std::vector<Activity> activitiesOf(Route::Proposal<Kinds...> const &proposal)
{
    // The comma fold appends the segments from left to right, so the result is in visiting order.
    std::vector<Activity> activities;
    std::apply(
        [&](auto const &...segments)
        {
            (append(activities, segments), ...);
        },
        proposal.segments());
    return activities;
}

// Whether some trip that starts at a reload depot holds a client released
// after that depot closes.
bool releasedAfterReloadCloses(ProblemData const &data,
                               std::vector<Activity> const &activities)
{
    // Infinite until the first reload depot, so clients of the first trip do not count, and set
    // anew at each later depot. With a depot closing at 120 followed by a client released at 300
    // the answer is true; a release at exactly 120 would not count.
    auto closes = Duration(INF);
    for (auto const &activity : activities)
        if (activity.type == ActivityType::DEPOT)
            closes = data.depots()[activity.index].twLate;
        else if (activity.type == ActivityType::CLIENT
                 && data.clients()[activity.index].releaseTime > closes)
            return true;
    return false;
}

// AGREED says that the comparison was made, not that it held: mismatches are reported through the
// EXPECT macros.
enum class Outcome
{
    INVALID,  // not a route the search could make
    AGREED,
};

// Compares one proposal with the evaluated route of its visiting sequence.
template <typename... Kinds>
Outcome checkProposal(World const &world,
                      Route::Proposal<Kinds...> const &proposal)
{
    auto const activities = activitiesOf(proposal);

    auto const &route = proposal.route();
    std::optional<trova::Route> evaluated;
    try
    {
        // Uses the vehicle type of the proposal's own route even if a middle segment comes from a
        // route of another type. The constructor throws for sequences that break its rules, which
        // serves as the filter for the random draws.
        evaluated.emplace(world.data, activities, route.vehicleType());
    }
    catch (std::invalid_argument const &)
    {
        return Outcome::INVALID;
    }

    // Remembers earlier failures, so that the description of segments and route below is printed
    // only for the proposal that fails first.
    bool const failedBefore = ::testing::Test::HasFailure();

    EXPECT_EQ(proposal.totalDistance(), evaluated->distance());
    EXPECT_EQ(
        proposal.distance(),
        std::make_pair(evaluated->distanceCost(), evaluated->excessDistance()));

    auto const segment = proposal.durationSegment();
    auto const [durationCost, timeWarp] = proposal.duration();
    EXPECT_EQ(segment.duration(), evaluated->duration());
    EXPECT_EQ(durationCost, evaluated->durationCost());

    // Time warp from windows and release times, before the maximum duration.
    trova::Route const unlimited(
        world.unlimited, activities, route.vehicleType());
    // Must be compared with the unlimited instance, because the segment knows nothing of the
    // maximum duration. The time warp from proposal.duration(), checked next, does include it.
    EXPECT_EQ(segment.timeWarp(), unlimited.timeWarp());

    EXPECT_EQ(timeWarp, evaluated->timeWarp());
    for (std::size_t dim = 0; dim != world.data.numLoadDimensions(); ++dim)
        EXPECT_EQ(proposal.excessLoad(dim), evaluated->excessLoad()[dim]);

    auto const &costEvaluator = world.costEvaluator;
    auto const expected
        = priced(world, *evaluated) - costOf(costEvaluator, route);

    auto const exact = deltaOf<true>(costEvaluator, proposal);
    EXPECT_EQ(exact, expected);

    // The early stop leaves a lower bound that is already >= 0.
    auto const inexact = deltaOf(costEvaluator, proposal);
    // The terms left out by an early stop only add cost, so the inexact delta cannot exceed the
    // exact one. If either is negative there was no early stop, and the two must be equal; a
    // search that accepts only negative deltas thus decides the same with both.
    EXPECT_LE(inexact, exact);
    if (exact < Cost(0) || inexact < Cost(0))
    {
        EXPECT_EQ(inexact, exact);
    }

    if (!failedBefore && ::testing::Test::HasFailure())
    {
        std::string text;
        std::apply(
            [&](auto const &...segments)
            {
                ((text += describe(world, segments) + " "), ...);
            },
            proposal.segments());
        ADD_FAILURE() << "for " << text << "on route " << route << " giving "
                      << *evaluated;
    }

    return Outcome::AGREED;
}

// Whatever no branch names comes out as "delivery", so a new segment kind needs its own branch;
// otherwise two shapes could share one key in the tally.
template <typename Kind> std::string kindName()
{
    if constexpr (std::is_same_v<Kind, Before>)
        return "before";
    else if constexpr (std::is_same_v<Kind, After>)
        return "after";
    else if constexpr (std::is_same_v<Kind, Between>)
        return "between";
    else if constexpr (std::is_same_v<Kind, ClientSegment>)
        return "client";
    else if constexpr (std::is_same_v<Kind, DepotSegment>)
        return "depot";
    else if constexpr (std::is_same_v<Kind, PickupSegment>)
        return "pickup";
    else
        return "delivery";
}

template <typename... Kinds, std::size_t... Is>
void drawShape(World &world,
               RandomNumberGenerator &rng,
               Tally &tally,
               std::index_sequence<Is...>)
{
    constexpr auto N = sizeof...(Kinds);
    auto &route = world.randomRoute(rng);
    // The cursor starts between 0 and size - 2, so that the end depot at least remains for a
    // suffix.
    Drawer drawer{world, rng, route, rng.randBelow(route.size() - 1)};
    // The braces matter: they guarantee that the segments are made from left to right. Each call
    // draws from `rng` and may move the cursor, and in a parenthesised argument list the order
    // would be unspecified. Is == N - 1 tells the last segment that it has to finish the route.
    Route::Proposal<Kinds...> const proposal{
        drawer.template make<Kinds>(Is == N - 1)...};
    if (!drawer.ok)
        return;

    auto const outcome = checkProposal(world, proposal);
    if (outcome == Outcome::INVALID)
        return;

    std::string name;
    ((name += kindName<Kinds>() + " "), ...);
    ++tally.valid[name];

    std::apply(
        [&](auto const &...segments)
        {
            // Only a between can bring in nodes from another route. Its cached figures were
            // computed with that route's profile, so a proposal with a different profile cannot
            // simply take them over; the test wants enough of these cases.
            auto const crossed = [&](auto const &segment)
            {
                if constexpr (std::is_same_v<std::decay_t<decltype(segment)>,
                                             Between>)
                    return segment.route().profile() != route.profile();
                return false;
            };
            tally.crossProfile += (crossed(segments) || ...);

            // Leaves only the lambda; the counters above are already updated, and those below are
            // for late releases alone.
            if (!releasedAfterReloadCloses(world.data, activitiesOf(proposal)))
                return;

            auto const atReload = [&](auto const &segment)
            {
                using Kind = std::decay_t<decltype(segment)>;
                if constexpr (std::is_same_v<Kind, Between>)
                    return segment.route().hasReloadAt(segment.start())
                           || segment.route().hasReloadAt(segment.end());
                return false;
            };
            ++tally.lateRelease;
            tally.lateAtDepotSegment
                += (std::is_same_v<Kinds, DepotSegment> || ...);
            tally.lateAtBetweenEnd += (atReload(segments) || ...);
        },
        proposal.segments());
}

template <typename... Kinds> void drawShape(World &world,
                                            RandomNumberGenerator &rng,
                                            Tally &tally,
                                            Shape<Kinds...>)
{
    // Turns the shape value back into a list of kinds and adds the index of each, which the
    // overload above needs to recognise the last one.
    drawShape<Kinds...>(world, rng, tally, std::index_sequence_for<Kinds...>{});
}

using Shapes
    = std::tuple<Shape<Before, After>,
                 Shape<Before, Between>,
                 Shape<Before, Between, Between>,
                 Shape<Before, Between, After>,
                 Shape<Before, Between, Between, After>,
                 Shape<Before, Between, Between, Between, After>,
                 Shape<Before, ClientSegment, After>,
                 Shape<Before, ClientSegment, Between, After>,
                 Shape<Before, Between, ClientSegment, After>,
                 Shape<Before, DepotSegment, Between, After>,
                 Shape<Before, Between, DepotSegment, After>,
                 Shape<Before, DepotSegment, Between, Between, After>,
                 Shape<Before, Between, Between, DepotSegment, After>,
                 Shape<Before, Between, DepotSegment, Between, After>,
                 Shape<Before, PickupSegment, DeliverySegment, After>,
                 Shape<Before, PickupSegment, Between, DeliverySegment, After>,
                 Shape<Before, PickupSegment, Between, After>,
                 Shape<Before, Between, PickupSegment, After>,
                 Shape<Before, DeliverySegment, Between, After>,
                 Shape<Before, Between, DeliverySegment, After>>;

// Two exchanges between different routes, costed together.
void checkPair(World &world, RandomNumberGenerator &rng)
{
    // Draws two routes and exchanges one node between them. Equal or empty routes are passed over,
    // as the exchange needs a visit on both sides.
    auto &first = world.randomRoute(rng);
    auto &second = world.randomRoute(rng);
    if (&first == &second || first.size() <= 2 || second.size() <= 2)
        return;

    auto const idx1 = 1 + rng.randBelow(first.size() - 2);
    auto const idx2 = 1 + rng.randBelow(second.size() - 2);
    // The results are not checked for validity, and an exchange may well tear a shipment apart.
    // That does no harm here, since only the joint price is compared with the two separate ones.
    Route::Proposal const proposal1(first.before(idx1 - 1),
                                    second.between(idx2, idx2),
                                    first.after(idx1 + 1));
    Route::Proposal const proposal2(second.before(idx2 - 1),
                                    first.between(idx1, idx1),
                                    second.after(idx2 + 1));

    auto const &costEvaluator = world.costEvaluator;
    auto const separate = deltaOf<true>(costEvaluator, proposal1)
                          + deltaOf<true>(costEvaluator, proposal2);
    EXPECT_EQ(deltaOf<true>(costEvaluator, proposal1, proposal2), separate);

    auto const together = deltaOf(costEvaluator, proposal1, proposal2);
    // The same rule as for one proposal, now for the sum: stopping early may leave terms out, but
    // not when the total is negative.
    EXPECT_LE(together, separate);
    if (separate < Cost(0) || together < Cost(0))
    {
        EXPECT_EQ(together, separate);
    }
}

class Oracle : public ::testing::TestWithParam<Flavour>
{
};
}  // namespace

TEST_P(Oracle, ProposalsAgreeWithEvaluatedRoutes)
{
    auto const &flavour = GetParam();
    // One fixed stream feeds all instances and draws, so the counts below are repeatable. An
    // added, removed or reordered draw changes everything after it and can move a count below its
    // minimum.
    RandomNumberGenerator rng(20240611);
    Tally tally;

    for (std::size_t instance = 0; instance != 4; ++instance)
    {
        World world(randomInstance(flavour, rng), flavour.numDims);
        // Confirms that the instance has the property its flavour stands for, as the evaluator may
        // skip duration terms without time windows.
        ASSERT_EQ(world.data.hasTimeWindows(), flavour.timeWindows);

        for (std::size_t round = 0; round != 30; ++round)
        {
            world.refill(rng);
            // The routes are checked before any proposal is drawn on them: a proposal builds on
            // their cached figures, and a fault there would otherwise show up as a wrong delta.
            for (auto const &route : world.routes)
                checkRoute(world, route);

            for (std::size_t attempt = 0; attempt != 25; ++attempt)
            {
                // Draws one proposal of every shape per attempt. Over 4 instances, 30 rounds and
                // 25 attempts that makes 3000 draws per shape, of which the valid ones are
                // counted.
                std::apply(
                    [&](auto... shapes)
                    {
                        (drawShape(world, rng, tally, shapes), ...);
                    },
                    Shapes{});
                checkPair(world, rng);
            }

            // Ends the test after the first round with a failure, so that one mistake does not
            // fill the output with thousands of repeats.
            if (HasFailure())
                return;
        }
    }

    // A shape gets its entry with its first valid proposal, so a smaller map means that some shape
    // did not yield a single one. The loop below would miss that, since it visits existing entries
    // only.
    ASSERT_EQ(tally.valid.size(), std::tuple_size_v<Shapes>);
    for (auto const &[name, count] : tally.valid)
    {
        SCOPED_TRACE(name);
        EXPECT_GE(count, 40U);
    }
    EXPECT_GE(tally.crossProfile, 100U);

    // Holds for the last flavour alone, with releases up to 400 and depots closing at 120. The
    // short-shift flavour stays just outside, with 250 against 260, and the others keep the
    // defaults of 250 and 1000.
    if (flavour.releaseMax > flavour.depotLate)
    {
        EXPECT_GE(tally.lateRelease, 1000U);
        EXPECT_GE(tally.lateAtDepotSegment, 200U);
        EXPECT_GE(tally.lateAtBetweenEnd, 200U);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Flavours,
    Oracle,
    ::testing::Values(
        Flavour{"everything", true, true, 2},
        Flavour{"noTimeWindowsNoDurationCost", false, false, 1},
        Flavour{"noLoadDimensions", true, true, 0},
        Flavour{"releasesAndShortShifts", true, true, 1, 0.7, 100, 260},
        Flavour{
            "releasesAfterReloadsClose", true, true, 1, 0.6, 250, 120, 400}),
    [](auto const &info)
    {
        // The name becomes part of the test's name, so googletest needs it to be unique and made
        // of letters, digits and underscores only.
        return std::string(info.param.name);
    });
