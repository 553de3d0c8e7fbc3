/*
 * Checks the move that exchanges the parts of two routes behind the nodes U and V. Hand-written
 * tables fix which pairs are refused and what chosen moves produce, and a randomised test compares
 * the operator with expectedSwap, an independent model that works on plain lists of stops. A world
 * holds the routes: a test fills it with a layout, looks up nodes by their text, evaluates,
 * applies, refreshes both routes and only then reads layout and cost. Evaluating must come before
 * applying, because the predicted delta is compared with the change in cost that follows.
 */
#include "layout_rules.h"
#include "operator_world.h"
#include "search/solution.h"
#include "search/swap_tails.h"
#include "tiny_instance.h"

#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <vector>

using trova::search::SwapTails;

using namespace operator_world;
using namespace layout_rules;

namespace
{
// The layout after swapping the tails behind U and V, or nothing when the
// move must be refused.
std::optional<Layout> expectedSwap(Layout layout,
                                   std::string const &textU,
                                   std::string const &textV)
{
    auto const placeU = placeOf(layout, textU);
    auto const placeV = placeOf(layout, textV);
    // The same-route rule also covers V being the start depot of U's own route. A node that is in
    // no route has no place, hence the optional.
    if (!placeU || !placeV || placeU->route == placeV->route)
        return std::nullopt;

    // i and j count the stops kept in front of the cut, so each tail starts at that index. In "C0
    // C1 C2", cutting behind C0 gives i = 1, and a start depot gives 0.
    auto const [routeU, i] = *placeU;
    auto const [routeV, j] = *placeV;
    // These refer to the function's own copy of the layout, so the caller's layout survives and
    // can be used to restore the world.
    auto &stopsU = layout[routeU];
    auto &stopsV = layout[routeV];

    // Two used routes are handled in one order only, with U in the earlier one, so that a swap is
    // not tried twice. An empty V route is exempt and may come first.
    if (used(stopsV) && routeV < routeU)
        return std::nullopt;

    // Both cuts must lie in the last trip of their route, otherwise a tail would carry a reload
    // along. With two trips, only trip index 1 passes.
    if (tripOf(stopsU, i) + 1 != numTrips(stopsU)
        || tripOf(stopsV, j) + 1 != numTrips(stopsV))
        return std::nullopt;

    // A cut between a pickup and its delivery would leave the two on different routes.
    if (openAt(stopsU, i) || openAt(stopsV, j))
        return std::nullopt;

    // Both cuts are at the end, so there is nothing to exchange.
    if (i == stopsU.size() && j == stopsV.size())
        return std::nullopt;

    // Both tails are copied before either route is cut, since each route is about to lose the
    // stops the other one needs. Cutting "C0 C1 C2" and "C3 C4 C5" at 1 and 1 gives "C0 C4 C5" and
    // "C3 C1 C2".
    Stops const tailU(stopsU.begin() + static_cast<std::ptrdiff_t>(i),
                      stopsU.end());
    Stops const tailV(stopsV.begin() + static_cast<std::ptrdiff_t>(j),
                      stopsV.end());
    stopsU.erase(stopsU.begin() + static_cast<std::ptrdiff_t>(i), stopsU.end());
    stopsU.insert(stopsU.end(), tailV.begin(), tailV.end());
    stopsV.erase(stopsV.begin() + static_cast<std::ptrdiff_t>(j), stopsV.end());
    stopsV.insert(stopsV.end(), tailU.begin(), tailU.end());
    return layout;
}
}  // namespace

TEST(SwapTails, NameSupportsAndCounters)
{
    World world(exactInstance(), {});
    trova::search::Solution solution(world.data);
    SwapTails op(world.data);
    EXPECT_EQ(op.name(), "SwapTails");
    EXPECT_TRUE(SwapTails::supports(world.data));

    // One vehicle, or no client: nothing to exchange.
    EXPECT_FALSE(SwapTails::supports(exactInstance(3, 1)));
    tiny::Instance shipmentsOnly;
    shipmentsOnly.distances = {0, 1, 1, 0};
    shipmentsOnly.shipments = {tiny::Parcel{.from = 1, .to = 1}};
    shipmentsOnly.vehicleTypes = {tiny::Vehicle{.numAvailable = 2}};
    EXPECT_FALSE(SwapTails::supports(shipmentsOnly.build()));

    world.fill(layoutOf({"C0 C1", "C2 C3"}));
    auto *U = world.find("C0");
    auto *V = world.find("C2");
    [[maybe_unused]] auto const first = op.evaluate(U, V, world.costEvaluator);
    [[maybe_unused]] auto const refused
        = op.evaluate(U, world.find("C1"), world.costEvaluator);
    op.apply(U, V);
    // The second call is refused because both nodes share a route, yet it counts as evaluated.
    // Only the call to apply raises the other counter.
    EXPECT_EQ(op.numEvaluated(), 2u);
    EXPECT_EQ(op.numApplied(), 1u);

    // Starting on a solution resets both counters, so they describe one search at a time.
    op.init(solution);
    EXPECT_EQ(op.numEvaluated(), 0u);
    EXPECT_EQ(op.numApplied(), 0u);
}

TEST(SwapTails, RefusedMoves)
{
    World world(exactInstance(), {});
    SwapTails op(world.data);
    // C is a client, D a reload depot, L a pickup and U a delivery, while ^n stands for the start
    // depot of route n. C7 is left out on purpose, and route 3 stays empty for the ^3 cases.
    world.fill(layoutOf({"C0 C1 D0 C2 C3", "L0 C4 U0 C5", "C6 D0 L1 U1"}));

    struct Case
    {
        char const *U;
        char const *V;
        char const *why;
    };

    std::vector<Case> const cases = {
        {"C7", "C0", "U not in a route"},
        {"C3", "C7", "V not in a route"},
        {"C2", "C3", "same route"},
        {"C3", "^0", "same route, its start depot"},
        {"C5", "C3", "V's route comes first, neither empty"},
        {"U0", "C3", "V's route comes first, neither empty"},
        {"C0", "C5", "U on an earlier trip"},
        {"C3", "C6", "V on an earlier trip"},
        {"C3", "^2", "V a start depot, its route has reloads"},
        {"L1", "^3", "U a pickup: its shipment would split"},
        {"C4", "^3", "U inside a shipment"},
        {"C3", "C4", "V inside a shipment"},
        {"C3", "L0", "V a pickup"},
        {"C3", "C5", "both tails empty"},
        {"C3", "^3", "U last, V's route empty"},
    };

    for (auto const &test : cases)
    {
        auto const before = op.numEvaluated();
        auto const [delta, improving] = op.evaluate(
            world.find(test.U), world.find(test.V), world.costEvaluator);
        // A refusal is reported as a delta of zero together with "not improving", so a caller
        // cannot mistake it for a gain.
        EXPECT_EQ(delta, Cost(0)) << test.why;
        EXPECT_FALSE(improving) << test.why;
        EXPECT_EQ(op.numEvaluated(), before + 1);
    }
}

TEST(SwapTails, MovesAreExactAndApplied)
{
    World world(exactInstance(), {});
    SwapTails op(world.data);

    struct Case
    {
        std::vector<std::string> layout;
        char const *U;
        char const *V;
        std::vector<std::string> after;
    };

    std::vector<Case> const cases = {
        // The whole of V's route is appended; its cost is saved.
        {{"C0 C1", "C2 C3"}, "C1", "^1", {"C0 C1 C2 C3"}},
        {{"C0 C1 C2", "C3 C4 C5"}, "C0", "C3", {"C0 C4 C5", "C3 C1 C2"}},
        {{"C0 C1", "C2 C3"}, "C0", "^1", {"C0 C2 C3", "C1"}},
        {{"C0 C1", "C2 C3 C4"}, "C1", "C2", {"C0 C1 C3 C4", "C2"}},
        // Into an empty route, whether it comes first or last.
        {{"C0 C1 C2"}, "C0", "^2", {"C0", "", "C1 C2"}},
        {{"", "C0 C1"}, "C0", "^0", {"C1", "C0"}},
        // V a delivery that closes its shipment; whole shipments in tails.
        {{"C0 D0 C2 C3", "L0 C4 U0 C5"},
         "C3",
         "U0",
         {"C0 D0 C2 C3 C5", "L0 C4 U0"}},
        {{"C0 D0 C2 C3 L1 U1", "C4 C5"},
         "C3",
         "C4",
         {"C0 D0 C2 C3 C5", "C4 L1 U1"}},
        {{"C6 D0 C0 C1", "C2 D0 C3 C4"},
         "C0",
         "C3",
         {"C6 D0 C0 C4", "C2 D0 C3 C1"}},
    };

    for (auto const &test : cases)
    {
        world.fill(layoutOf(test.layout));
        auto const what = std::string(test.U) + " " + test.V + " on "
                          + textOf(layoutOf(test.layout));

        auto *U = world.find(test.U);
        auto *V = world.find(test.V);
        // The routes are noted before the move, because apply puts nodes into other routes and
        // U->route() could then no longer be relied on to name both routes involved.
        auto *rU = U->route();
        auto *rV = V->route();

        auto const before = world.cost();
        auto const [delta, improving] = op.evaluate(U, V, world.costEvaluator);
        // Zero is also what a refusal returns, so a nonzero delta proves that the move was really
        // priced.
        EXPECT_NE(delta, Cost(0)) << what;
        EXPECT_EQ(improving, delta < Cost(0)) << what;

        op.apply(U, V);
        // Both routes changed, so both are refreshed before the layout and the cost are read.
        world.refresh(rU);
        world.refresh(rV);
        EXPECT_EQ(textOf(world.layout()),
                  textOf(normalised(layoutOf(test.after), 4)))
            << what;
        EXPECT_EQ(world.cost() - before, delta) << what;
    }
}

// Every (U, V) of random rich solutions: refused exactly when the rules say
// so, applied as the layout predicts, and priced at the true change of the
// evaluated solution (a lower bound when not negative).
TEST(SwapTails, AgreesWithEvaluatedSolutions)
{
    // A single generator with a fixed seed runs through all flavours, so failures repeat, but a
    // new flavour or an extra draw changes every case after it.
    RandomNumberGenerator rng(91);
    // These counters guard against a hollow pass: without them the test would succeed even if
    // nearly every pair were refused.
    std::size_t numApplicable = 0;
    std::size_t numImproving = 0;

    for (auto const &flavour : FLAVOURS)
        for (std::size_t instance = 0; instance != 3; ++instance)
        {
            World world(randomInstance(flavour, rng),
                        penalties(flavour.numDims));
            SwapTails op(world.data);
            auto const us = candidates(world, false);
            auto const vs = candidates(world, true);

            for (std::size_t round = 0; round != 8; ++round)
            {
                auto const layout = randomLayout(world, rng);
                world.fill(layout);
                for (auto &route : world.routes)  // as the search keeps them
                    world.refresh(&route);
                // The layout is read back from the world, so the prediction and the later restore
                // both start from what the routes really hold.
                auto const current = world.layout();
                auto const before = world.cost();

                for (auto const &textU : us)
                    for (auto const &textV : vs)
                    {
                        // A lambda, because the text is needed only when a check fails and
                        // building it for every pair would be wasted work.
                        auto const what = [&]
                        {
                            return std::string(flavour.name) + ": " + textU
                                   + " " + textV + " on " + textOf(current);
                        };

                        auto *U = world.find(textU);
                        auto *V = world.find(textV);
                        auto const [delta, improving]
                            = op.evaluate(U, V, world.costEvaluator);

                        auto const expected
                            = expectedSwap(current, textU, textV);
                        if (!expected)
                        {
                            EXPECT_EQ(delta, Cost(0)) << what();
                            EXPECT_FALSE(improving) << what();
                            // A refused pair was never applied, so the world is unchanged and
                            // needs no refill.
                            continue;
                        }

                        ++numApplicable;
                        numImproving += improving;
                        EXPECT_EQ(improving, delta < Cost(0)) << what();

                        auto *rU = U->route();
                        auto *rV = V->route();
                        op.apply(U, V);
                        world.refresh(rU);
                        world.refresh(rV);

                        auto const size = world.routes.size();
                        // Asserted, since comparing costs means nothing once the routes differ
                        // from the prediction.
                        ASSERT_EQ(textOf(world.layout()),
                                  textOf(normalised(*expected, size)))
                            << what();

                        auto const change = world.cost() - before;
                        // A gain has to be exact because the search acts on it. Otherwise the
                        // delta only has to rule the move out: a delta of 5 passes with a true
                        // change of 12 but not with 3.
                        if (delta < Cost(0))
                            EXPECT_EQ(change, delta) << what();
                        else
                            EXPECT_GE(change, delta) << what();

                        // Puts the layout back, so every pair is judged against the same solution
                        // and the cost in before stays valid. Nodes are looked up again for the
                        // next pair.
                        world.fill(current);
                    }
            }
        }

    EXPECT_GT(numApplicable, 400u);
    EXPECT_GT(numImproving, 100u);
}
