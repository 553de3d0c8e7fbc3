#include "layout_rules.h"
#include "operator_world.h"
#include "search/reverse_segment.h"
#include "tiny_instance.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <vector>

using trova::search::ReverseSegment;

using namespace operator_world;
using namespace layout_rules;

namespace
{
// Points on a plane, so that distances are symmetric; two depots, ten
// clients that only deliver, and two vehicle types with reloads, fixed
// costs and a distance limit that the random layouts often exceed.
tiny::Instance planeInstance(RandomNumberGenerator &rng)
{
    std::size_t const numLocs = 12;
    tiny::Instance inst;
    inst.distances = tiny::planeDistances(rng, numLocs, 50);

    inst.depots = {Base{.location = 0}, Base{.location = 1}};
    for (std::size_t client = 0; client != 10; ++client)
        inst.clients.push_back(Visit{.location = 2 + client,
                                     .service = draw(rng, 0, 5),
                                     .delivery = {draw(rng, 1, 6)}});

    inst.vehicleTypes = {Vehicle{.numAvailable = 2,
                                 .capacity = {12},
                                 .fixedCost = 7,
                                 .maxDistance = 150,
                                 .unitDistanceCost = 2,
                                 .reloadDepots = {0, 1},
                                 .maxReloads = 2},
                         Vehicle{.numAvailable = 2,
                                 .capacity = {15},
                                 .startDepot = 1,
                                 .endDepot = 0,
                                 .unitDistanceCost = 1}};
    return inst;
}

// The data with the distances declared symmetric, as the coordinate
// readers build them.
ProblemData symmetricData(tiny::Instance const &inst)
{
    // The plain build has the right numbers but does not declare them symmetric. Only the distance
    // matrices are handed to replace; the other arguments are empty.
    auto const data = inst.build();
    auto const size = data.numLocations();
    trova::Matrix<Distance> distances(
        trova::Matrix<Distance>::Symmetric{}, size, inst.distances);
    return data.replace(std::nullopt,
                        std::nullopt,
                        std::nullopt,
                        std::nullopt,
                        std::vector{distances});
}

// The layout with the stops strictly after the earlier of U and V and up to
// the later one reversed, or nothing when the move must be refused.
std::optional<Layout> expectedReversal(Layout layout,
                                       std::string const &textU,
                                       std::string const &textV)
{
    auto const placeU = placeOf(layout, textU);
    auto const placeV = placeOf(layout, textV);
    if (!placeU || !placeV || placeU->route != placeV->route)
        return std::nullopt;

    // The layout came in by value, so it can be reversed in place while the caller keeps its own
    // for the next pair.
    auto &stops = layout[placeU->route];
    // Ordering by position makes (U, V) and (V, U) the same move. With lo = 1 and hi = 4, stops 2
    // to 4 turn round: C0 C1 C2 C3 becomes C0 C3 C2 C1.
    auto const lo = std::min(placeU->idx, placeV->idx);
    auto const hi = std::max(placeU->idx, placeV->idx);
    // The first condition covers U equal to V and also neighbours, where the part to reverse is a
    // single stop and nothing would change.
    if (hi <= lo + 1 || tripOf(stops, lo) != tripOf(stops, hi))
        return std::nullopt;

    // Stop k sits at stops[k - 1].
    std::reverse(stops.begin() + static_cast<std::ptrdiff_t>(lo),
                 stops.begin() + static_cast<std::ptrdiff_t>(hi));
    return layout;
}
}  // namespace

TEST(ReverseSegment, SupportsOnlyWhereTheEndsAloneChange)
{
    RandomNumberGenerator rng(3);
    auto const base = planeInstance(rng);
    EXPECT_TRUE(ReverseSegment::supports(symmetricData(base)));
    // These distances equal their mirror images too, so the refusal shows that the declaration
    // counts and not the values.
    EXPECT_FALSE(
        ReverseSegment::supports(base.build()));  // not known symmetric

    // Each change works on a fresh copy with symmetric distances, so a refusal can only come from
    // that one change.
    auto const without = [&](auto &&change)
    {
        auto inst = base;
        change(inst);
        return ReverseSegment::supports(symmetricData(inst));
    };

    // Each of these changes the cost of a reversed part, or its order.
    using Change = void (*)(tiny::Instance &);
    std::vector<Change> const refused
        = {[](tiny::Instance &inst)
           {
               // A shipment's pickup has to come before its delivery, an order that a reversal
               // would turn round.
               inst.shipments = {tiny::Parcel{.amounts = {1}}};
           },
           [](tiny::Instance &inst)
           {
               inst.clients[3]
                   = Visit{.location = 5, .twLate = 40, .delivery = {1}};
           },
           [](tiny::Instance &inst)
           {
               // With both kinds of load the peak can depend on the order: delivering 5 before
               // picking up 5 peaks at 5, the other way round at 10.
               inst.clients[3]
                   = Visit{.location = 5, .delivery = {1}, .pickup = {1}};
           },
           [](tiny::Instance &inst)
           {
               // Only the second vehicle type is changed, so looking at the first one is not
               // enough.
               inst.vehicleTypes[1]
                   = Vehicle{.capacity = {15}, .unitDurationCost = 1};
           },
           [](tiny::Instance &inst)
           {
               inst.vehicleTypes[1] = Vehicle{.capacity = {15},
                                              .shiftDuration = 50,
                                              .unitOvertimeCost = 1};
           }};
    for (std::size_t idx = 0; idx != refused.size(); ++idx)
        EXPECT_FALSE(without(refused[idx])) << idx;

    // Pickups only keep a trip's peak load as well.
    EXPECT_TRUE(without(
        [](tiny::Instance &inst)
        {
            // Loads now grow to the trip's total instead of falling from it. The peak is that
            // total in any order, for example 7 for amounts of 2 and 5.
            for (auto &client : inst.clients)
                std::swap(client.pickup, client.delivery);
        }));
}

// Every (U, V) of random layouts: refused exactly when the stops between
// them are not in one trip, applied as the reversed layout, and priced at
// the true change of the evaluated solution.
TEST(ReverseSegment, AgreesWithEvaluatedSolutions)
{
    RandomNumberGenerator rng(20261216);
    std::size_t numApplicable = 0;
    std::size_t numImproving = 0;

    for (std::size_t instance = 0; instance != 6; ++instance)
    {
        World world(symmetricData(planeInstance(rng)), {3.0});
        ASSERT_TRUE(ReverseSegment::supports(world.data));
        ReverseSegment op(world.data);
        auto const us = candidates(world, false);
        auto const vs = candidates(world, true);

        for (std::size_t round = 0; round != 12; ++round)
        {
            auto const layout = randomLayout(world, rng);
            world.fill(layout);
            // Computed once per layout; it stays valid for all pairs because every applied move is
            // undone by the fill at the end of the loop.
            auto const before = world.cost();

            for (auto const &textU : us)
                for (auto const &textV : vs)
                {
                    auto const what = [&]
                    {
                        return textU + " " + textV + " on " + textOf(layout);
                    };

                    auto *U = world.find(textU);
                    auto *V = world.find(textV);
                    auto const [delta, improving]
                        = op.evaluate(U, V, world.costEvaluator);

                    auto const expected
                        = expectedReversal(layout, textU, textV);
                    if (!expected)
                    {
                        EXPECT_EQ(delta, Cost(0)) << what();
                        EXPECT_FALSE(improving) << what();
                        continue;
                    }

                    ++numApplicable;
                    numImproving += improving;
                    EXPECT_EQ(improving, delta < Cost(0)) << what();

                    // Applied even when it does not improve, so that the resulting layout is
                    // checked for every allowed pair.
                    op.apply(U, V);
                    for (auto &route : world.routes)
                        world.refresh(&route);

                    ASSERT_EQ(
                        textOf(world.layout()),
                        textOf(normalised(*expected, world.routes.size())))
                        << what();

                    // An improving delta must be exact. Otherwise the delta itself is not
                    // compared, only that the move really does not lower the cost.
                    auto const change = world.cost() - before;
                    if (improving)
                        EXPECT_EQ(change, delta) << what();
                    else
                        EXPECT_GE(change, Cost(0)) << what();

                    world.fill(layout);
                }
        }
    }

    // Without these floors the test could pass while refusing nearly every pair.
    EXPECT_GT(numApplicable, 500u);
    EXPECT_GT(numImproving, 100u);
}
