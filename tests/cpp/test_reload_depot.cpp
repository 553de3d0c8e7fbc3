/*
 * Tests two local search operators, one that moves a client behind another stop together with a
 * new reload depot and one that drops a reload depot next to a stop. Small handwritten layouts pin
 * down refusals, placements and ties. Random layouts are then checked against a plain model that
 * builds the candidate layouts, has the world cost them and picks the cheapest. In these tests a
 * move is evaluated first, then applied, then its routes are refreshed, and only then is the cost
 * compared with the reported delta. A last test runs both operators with SwapTails in a descent,
 * where only changed routes are updated.
 */
#include "layout_rules.h"
#include "operator_world.h"
#include "search/reload_depot.h"
#include "search/solution.h"
#include "search/swap_tails.h"
#include "tiny_instance.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

using trova::search::RelocateWithDepot;
using trova::search::RemoveAdjacentDepot;
using trova::search::SwapTails;

using namespace operator_world;
using namespace layout_rules;

namespace
{
// The delta expected when a move is legal in principle but leaves no reload depot to insert or
// remove. A refused move reports a delta of 0 instead, so the tests can tell the two apart
// although neither counts as improving.
Cost const NO_CANDIDATE(trova::UNBOUNDED);

// Two clients and two depots, all at one place, so that every move costs
// the same distance (none); reloads at depots 1 and 0, in that order, the
// list given that many times over.
ProblemData flatInstance(std::size_t repeats = 1)
{
    std::vector<std::size_t> reloads;
    // Depot 1 comes first, so a tie won by list order gives a different result from one won by the
    // lowest depot number. Two repeats give 1, 0, 1, 0.
    for (std::size_t idx = 0; idx != repeats; ++idx)
        reloads.insert(reloads.end(), {1, 0});

    tiny::Instance inst;
    // A two by two matrix stored flat: the depots share location 0, the clients share location 1,
    // and going between them costs nothing.
    inst.distances = {0, 0, 0, 0};
    inst.depots = {Base{.location = 0}, Base{.location = 0}};
    inst.clients
        = {Visit{.location = 1}, Visit{.location = 1}, Visit{.location = 1}};
    inst.vehicleTypes = {Vehicle{.numAvailable = 2,
                                 .fixedCost = 100,
                                 .unitDistanceCost = 1,
                                 .reloadDepots = reloads,
                                 .maxReloads = 3}};
    return inst.build();
}

// RelocateWithDepot's candidate layouts, in the order it offers them (per
// reload depot of V's vehicle type, the depot before U, then after U), or
// nothing when the move must be refused.
std::optional<std::vector<Layout>> relocations(World const &world,
                                               Layout const &layout,
                                               std::string const &textU,
                                               std::string const &textV)
{
    // Positions count from 1, with 0 for the start depot, so the stop at position i is element i -
    // 1 of its layout route. In "C0 C2 C1", C1 has position 3 and element 2.
    auto const placeU = placeOf(layout, textU);
    auto const placeV = placeOf(layout, textV);
    auto const client = Activity(textU);
    // Both places must be known to exist before they are dereferenced below. The type check keeps
    // the pickups and deliveries of shipments out, as only single clients may be moved.
    if (client.type != ActivityType::CLIENT || !placeU || !placeV)
        return std::nullopt;

    auto const [routeU, i] = *placeU;
    auto const [routeV, j] = *placeV;
    auto const &stopsU = layout[routeU];
    auto const &stopsV = layout[routeV];
    bool const sameRoute = routeU == routeV;
    // U directly after V (i is j + 1) and U being V (i is j) are refused outright, even though a
    // depot could still be inserted there.
    if (sameRoute && (i == j + 1 || i == j))
        return std::nullopt;

    // The vehicle type depends on the route's index and not on its stops, so this works whatever
    // layout the world holds at the moment.
    auto const &vehType = world.routes[routeV].vehicleTypeData();
    // The new depot adds one trip to V's route, so a route already at its limit cannot take it. An
    // empty V route is refused as well.
    if (!used(stopsV) || numTrips(stopsV) >= vehType.maxTrips())
        return std::nullopt;

    // Within one route the client may only move inside its own trip. In "C0 C1 D0 C2 C3", moving
    // C0 behind C2 would cross D0 and is refused.
    if (sameRoute && tripOf(stopsU, i) != tripOf(stopsV, j))
        return std::nullopt;

    // A reload must not fall between a pickup and its delivery. In "L0 C4 U0 C5" the places behind
    // L0 and C4 are closed, while the one behind U0 is open.
    if (openAt(stopsV, j))
        return std::nullopt;

    // These two flags prevent adjacent reload depots. If V is itself a reload depot, none may go
    // before U; if V's successor is one, none may go after U. The start and end depots do not
    // count, so j = 0 and j = size leave their side free. With both flags false the result is an
    // empty list, which differs from a refusal.
    bool const depotBefore = j == 0 || !isDepot(stopsV[j - 1]);
    bool const depotAfter = j == stopsV.size() || !isDepot(stopsV[j]);

    std::vector<Layout> out;
    // The nesting order matters: callers take the first of the cheapest layouts, so ties go to the
    // earlier depot in the list and then to the placement before U.
    for (auto const reload : vehType.reloadDepots)
        for (std::size_t placement = 0; placement != 2; ++placement)
        {
            if (!(placement == 0 ? depotBefore : depotAfter))
                continue;

            auto moved = layout;
            auto &from = moved[routeU];
            from.erase(from.begin() + static_cast<std::ptrdiff_t>(i - 1));

            // Erasing U shifts later stops of the same route down by one. For U = C0 and V = C1 in
            // "C0 C2 C1", i is 1 and j is 3, so V ends up at position 2. The client then goes in
            // at element 2, right behind V.
            auto const at = sameRoute && j > i ? j - 1 : j;  // V's place now
            auto &to = moved[routeV];
            to.insert(to.begin() + static_cast<std::ptrdiff_t>(at), client);
            // With placement 0 the depot takes the client's element and pushes the client back,
            // giving "C2 C1 D1 C0". With placement 1 it lands one element later, giving "C2 C1 C0
            // D1".
            to.insert(to.begin() + static_cast<std::ptrdiff_t>(at + placement),
                      depot(reload));
            out.push_back(moved);
        }

    return out;
}

// Evaluated cost of a layout; the world is left holding it.
Cost costOf(World &world, Layout const &layout)
{
    world.fill(layout);
    return world.cost();
}

// Loads a layout and refreshes every route, ready for the operators. The random tests need this
// after costOf, which leaves the world holding a candidate instead of the layout under test.
void reset(World &world, Layout const &layout)
{
    world.fill(layout);
    for (auto &route : world.routes)
        world.refresh(&route);
}
}  // namespace

// Checks the names, the conditions under which an operator is worth using at all, and that the
// counters go up per call and return to zero on init.
TEST(ReloadDepot, NamesSupportsAndCounters)
{
    World world(exactInstance(), {});
    trova::search::Solution solution(world.data);
    RelocateWithDepot relocate(world.data);
    RemoveAdjacentDepot remove(world.data);
    EXPECT_EQ(relocate.name(), "RelocateWithDepot");
    EXPECT_EQ(remove.name(), "RemoveAdjacentDepot");

    // Reload depots and a positive number of reloads on some vehicle type.
    tiny::Instance inst;
    inst.clients = {Visit{}};
    inst.distances = {0, 1, 1, 0};
    // Neither type lists a reload depot, so a positive reload count alone is not enough.
    inst.vehicleTypes = {Vehicle{}, Vehicle{.maxReloads = 4}};
    EXPECT_FALSE(RelocateWithDepot::supports(inst.build()));
    EXPECT_FALSE(RemoveAdjacentDepot::supports(inst.build()));
    // Now one type has a reload count and another has a depot, but no single type has both.
    // Support must not be pieced together from different types.
    inst.vehicleTypes.push_back(Vehicle{.reloadDepots = {0}, .maxReloads = 0});
    EXPECT_FALSE(RelocateWithDepot::supports(inst.build()));
    EXPECT_FALSE(RemoveAdjacentDepot::supports(inst.build()));
    // A depot with the default reload count suffices, even though the earlier types still do not
    // qualify.
    inst.vehicleTypes.push_back(Vehicle{.reloadDepots = {0}});
    EXPECT_TRUE(RelocateWithDepot::supports(inst.build()));
    EXPECT_TRUE(RemoveAdjacentDepot::supports(inst.build()));

    world.fill(layoutOf({"C0 D0 C1", "C2"}));
    auto *U = world.find("C2");
    auto *V = world.find("C0");
    // Evaluating twice but applying once gives the two counters different expected values, so a
    // mix-up between them would show.
    for (std::size_t count = 0; count != 2; ++count)
    {
        [[maybe_unused]] auto const one
            = relocate.evaluate(U, V, world.costEvaluator);
        [[maybe_unused]] auto const other
            = remove.evaluate(world.find("C1"), world.costEvaluator);
    }
    relocate.apply(U, V);
    remove.apply(world.find("C1"));
    EXPECT_EQ(relocate.numEvaluated(), 2u);
    EXPECT_EQ(relocate.numApplied(), 1u);
    EXPECT_EQ(remove.numEvaluated(), 2u);
    EXPECT_EQ(remove.numApplied(), 1u);

    relocate.init(solution);
    remove.init(solution);
    EXPECT_EQ(relocate.numEvaluated(), 0u);
    EXPECT_EQ(relocate.numApplied(), 0u);
    EXPECT_EQ(remove.numEvaluated(), 0u);
    EXPECT_EQ(remove.numApplied(), 0u);
}

// Each refused move must report a delta of exactly 0 and not improving, whichever rule refuses it.
TEST(RelocateWithDepot, RefusedMoves)
{
    World world(exactInstance(), {});
    // Allows a single reload, so "C0 D0 C1" with its two trips is already full.
    World limited(exactInstance(1), {});
    RelocateWithDepot op(world.data);
    RelocateWithDepot limitedOp(limited.data);
    world.fill(layoutOf({"C0 C1 D0 C2 C3", "L0 C4 U0 C5", "C6"}));
    limited.fill(layoutOf({"C0 D0 C1", "C2"}));

    struct Case
    {
        World *world;
        char const *U;
        char const *V;
        char const *why;
    };

    // Apart from the last two, the cases run on the world with room for more reloads, so the trip
    // limit is not what refuses them. A name such as "^3" stands for the start depot of the route
    // with that index, here a route without stops.
    std::vector<Case> const cases = {
        {&world, "L0", "C6", "U a pickup"},
        {&world, "U0", "C6", "U a delivery"},
        {&world, "C7", "C0", "U not in a route"},
        {&world, "C0", "C7", "V not in a route"},
        {&world, "C1", "C0", "U already after V"},
        {&world, "C0", "^0", "U already after the start depot"},
        {&world, "C0", "C0", "U is V"},
        {&world, "C6", "^3", "V's route is empty"},
        {&world, "C0", "C2", "same route, V on a later trip"},
        {&world, "C2", "^0", "same route, V on an earlier trip"},
        {&world, "C6", "L0", "V opens a shipment"},
        {&world, "C6", "C4", "V inside a shipment"},
        {&limited, "C2", "C0", "V's route at its trip limit"},
        {&limited, "C2", "C1", "V's route at its trip limit"},
    };

    for (auto const &test : cases)
    {
        // An operator is tied to the data of its world, so it has to be picked together with it.
        auto &which = test.world == &world ? op : limitedOp;
        auto const [delta, improving]
            = which.evaluate(test.world->find(test.U),
                             test.world->find(test.V),
                             test.world->costEvaluator);
        EXPECT_EQ(delta, Cost(0)) << test.why;
        EXPECT_FALSE(improving) << test.why;
    }

    // Below the limit the same route takes a reload.
    EXPECT_NE(limitedOp
                  .evaluate(limited.find("C0"),
                            limited.find("C2"),
                            limited.costEvaluator)
                  .first,
              Cost(0));
}

// Moves whose placement is forced, by a neighbouring reload depot or by
// ties, with their exact deltas.
TEST(RelocateWithDepot, PlacementsAndTies)
{
    World world(exactInstance(), {});
    World unlimited(exactInstance(trova::UNLIMITED_RELOADS), {});
    World flat(flatInstance(), {});
    // Lists 2000 reload entries but only two distinct depots; the chosen move must be the same as
    // with the short list.
    World repeated(flatInstance(1000), {});
    RelocateWithDepot op(world.data);
    RelocateWithDepot unlimitedOp(unlimited.data);
    RelocateWithDepot flatOp(flat.data);
    RelocateWithDepot repeatedOp(repeated.data);

    struct Case
    {
        World *world;
        RelocateWithDepot *op;
        std::vector<std::string> layout;
        char const *U;
        std::size_t routeV;  // V by position: a reload depot can be V too
        std::size_t idxV;
        std::vector<std::string> after;  // empty: no candidate
    };

    // V is given by route and position, where position 0 is the start depot. In "C0 C1 D0 C2"
    // position 2 is C1, whose successor is D0; in "C0 D0 C1" position 2 is D0 itself.
    std::vector<Case> const cases = {
        // V's successor is a reload depot: only the depot before U.
        {&world, &op, {"C0 C1 D0 C2", "C5"}, "C5", 0, 2, {"C0 C1 D0 C5 D0 C2"}},
        // V is a reload depot: only the depot after U.
        {&world,
         &op,
         {"C0 D0 C1", "C5 C6"},
         "C5",
         0,
         2,
         {"C0 D0 C5 D0 C1", "C6"}},
        // Both: no candidate at all.
        {&world, &op, {"C0 D0 D0 C1", "C5"}, "C5", 0, 2, {}},
        // A reload straight after the start depot is allowed.
        {&world, &op, {"D0 C0", "C5"}, "C5", 0, 0, {"D0 C5 D0 C0"}},
        // Equal deltas: the first reload depot of the list (depot 1, not
        // depot 0) and the depot before U win.
        {&flat, &flatOp, {"C0", "C1"}, "C1", 0, 1, {"C0 D1 C1"}},
        {&flat, &flatOp, {"C0 C2 C1"}, "C0", 0, 3, {"C2 C1 D1 C0"}},
        // A list of repeats chooses as the list itself.
        {&repeated, &repeatedOp, {"C0", "C1"}, "C1", 0, 1, {"C0 D1 C1"}},
        {&repeated, &repeatedOp, {"C0 C2 C1"}, "C0", 0, 3, {"C2 C1 D1 C0"}},
    };

    for (auto const &test : cases)
    {
        auto &w = *test.world;
        w.fill(layoutOf(test.layout));
        for (auto &route : w.routes)  // drops cached removal costs
            test.op->update(&route);
        auto const what = textOf(layoutOf(test.layout));

        auto *U = w.find(test.U);
        auto *V = w.routes[test.routeV][test.idxV];
        // The routes are read before apply, because afterwards U belongs to V's route and the
        // route it left could no longer be reached through it.
        auto *rU = U->route();
        auto *rV = V->route();

        auto const before = w.cost();
        auto const [delta, improving]
            = test.op->evaluate(U, V, w.costEvaluator);
        // A tie does not count as improving for this operator, unlike for RemoveAdjacentDepot.
        // Inserting a depot for free and removing it again can therefore not go on forever.
        EXPECT_EQ(improving, delta < Cost(0)) << what;
        if (test.after.empty())
        {
            EXPECT_EQ(delta, NO_CANDIDATE) << what;
            continue;
        }

        test.op->apply(U, V);
        w.refresh(rU);
        w.refresh(rV);
        EXPECT_EQ(textOf(w.layout()),
                  textOf(normalised(layoutOf(test.after), w.routes.size())))
            << what;
        EXPECT_EQ(w.cost() - before, delta) << what;
    }

    // Only the trip limit bounds reloads: an unlimited type always takes one.
    unlimited.fill(layoutOf({"C0 D0 C1 D0 C2 D0 C3 D0 C4", "C5"}));
    auto const before = unlimited.cost();
    auto *U = unlimited.find("C5");
    auto *V = unlimited.find("C4");
    auto const [delta, improving]
        = unlimitedOp.evaluate(U, V, unlimited.costEvaluator);
    EXPECT_LT(delta, NO_CANDIDATE);
    unlimitedOp.apply(U, V);
    for (auto &route : unlimited.routes)
        unlimited.refresh(&route);
    // The route starts with four reloads, hence five trips, and the inserted depot makes it six.
    EXPECT_EQ(unlimited.routes[0].numTrips(), 6u);
    EXPECT_EQ(unlimited.cost() - before, delta);
}

// Checks which neighbouring reload depot is removed, that the start and end depots are left alone,
// and when a removal counts as improving.
TEST(RemoveAdjacentDepot, Cases)
{
    World world(exactInstance(), {});
    World flat(flatInstance(), {});
    RemoveAdjacentDepot op(world.data);
    RemoveAdjacentDepot flatOp(flat.data);

    struct Case
    {
        World *world;
        RemoveAdjacentDepot *op;
        std::vector<std::string> layout;
        char const *U;
        std::vector<std::string> after;  // empty: no candidate
    };

    // Only the stops directly beside U are considered. In "C0 C1 D0 C2" the depot is two places
    // from C0, so there is no candidate; L0 likewise has only the start depot and U0 beside it.
    std::vector<Case> const cases = {
        // A removal that leaves the cost as it is counts as improving; with
        // equal deltas on both sides the depot before U goes.
        {&flat, &flatOp, {"C0 D0 C1"}, "C1", {"C0 C1"}},
        {&flat, &flatOp, {"C0 D0 C1 D1 C2"}, "C1", {"C0 C1 D1 C2"}},
        // Next to the start or end depot, which themselves stay.
        {&world, &op, {"D0 C0 C1"}, "C0", {"C0 C1"}},
        {&world, &op, {"C0 C1 D0"}, "C1", {"C0 C1"}},
        {&world, &op, {"C0 D0 C1"}, "C1", {"C0 C1"}},
        {&world, &op, {"C0 D0 C1", "L0 U0 D0 C2"}, "L0", {}},
        {&world, &op, {"C0 C1 D0 C2"}, "C0", {}},
    };

    for (auto const &test : cases)
    {
        auto &w = *test.world;
        w.fill(layoutOf(test.layout));
        auto const what
            = std::string(test.U) + " on " + textOf(layoutOf(test.layout));

        auto *U = w.find(test.U);
        auto const before = w.cost();
        auto const [delta, improving] = test.op->evaluate(U, w.costEvaluator);
        if (test.after.empty())
        {
            EXPECT_EQ(delta, NO_CANDIDATE) << what;
            EXPECT_FALSE(improving) << what;
            continue;
        }

        // Zero is included on purpose: the removal leaves one reload fewer at the same cost, and
        // each such step shortens the route, so removals alone must come to an end.
        EXPECT_EQ(improving, delta <= Cost(0)) << what;
        test.op->apply(U);
        // U stays in its own route, so its route can still be read after the move and is the only
        // one to refresh.
        w.refresh(U->route());
        EXPECT_EQ(textOf(w.layout()),
                  textOf(normalised(layoutOf(test.after), w.routes.size())))
            << what;
        EXPECT_EQ(w.cost() - before, delta) << what;
    }

    // A removal of delta exactly 0 improves; an unrouted U is refused.
    flat.fill(layoutOf({"C0 D0 C1"}));
    // Both calls give a delta of 0, so the flag alone separates a free removal from a refusal.
    EXPECT_EQ(flatOp.evaluate(flat.find("C1"), flat.costEvaluator),
              std::make_pair(Cost(0), true));
    EXPECT_EQ(flatOp.evaluate(flat.find("C2"), flat.costEvaluator),
              std::make_pair(Cost(0), false));
}

// Both operators on every U (and V) of random rich solutions, against the
// evaluated costs of every candidate they may choose.
TEST(ReloadDepot, AgreesWithEvaluatedSolutions)
{
    // The fixed seed makes the run repeatable, which the minimum counts at the end of the test
    // rely on.
    RandomNumberGenerator rng(5150);
    std::size_t numCandidates = 0;
    std::size_t numImproving = 0;
    std::size_t numRemovals = 0;

    for (auto const &flavour : FLAVOURS)
        for (std::size_t instance = 0; instance != 3; ++instance)
        {
            World world(randomInstance(flavour, rng),
                        penalties(flavour.numDims));
            trova::search::Solution solution(world.data);
            RelocateWithDepot relocate(world.data);
            RemoveAdjacentDepot remove(world.data);
            // Moves are held as text and looked up again when needed, so the lists stay usable
            // while the world is refilled many times.
            auto const us = candidates(world, false);
            auto const vs = candidates(world, true);

            for (std::size_t round = 0; round != 6; ++round)
            {
                reset(world, randomLayout(world, rng));
                // The whole layout has just been replaced, so nothing the operator kept about the
                // previous round's routes may be used.
                relocate.init(solution);
                auto const current = world.layout();
                auto const before = world.cost();
                auto const size = world.routes.size();
                // The text is built only when an expectation fails, since the streamed message is
                // not evaluated otherwise. That keeps the many checks below cheap.
                auto const what = [&](std::string const &move)
                {
                    return std::string(flavour.name) + ": " + move + " on "
                           + textOf(current);
                };

                for (auto const &textU : us)
                {
                    auto *U = world.find(textU);
                    auto const [delta, improving]
                        = remove.evaluate(U, world.costEvaluator);

                    auto const place = placeOf(current, textU);
                    if (!place)
                    {
                        EXPECT_EQ(delta, Cost(0)) << what(textU);
                        EXPECT_FALSE(improving) << what(textU);
                        continue;
                    }

                    // The layouts without the depot before U, after U.
                    auto const &stops = current[place->route];
                    auto const i = place->idx;
                    std::vector<Layout> options;
                    // Looks at the positions on either side of U. Position 0 and position size + 1
                    // are the start and end depots, which are not part of the layout route and
                    // must be skipped. For C1 in "C0 D0 C1 D1 C2", i is 3, so positions 2 and 4
                    // yield two options.
                    for (auto const pos : {i - 1, i + 1})
                        if (pos >= 1 && pos <= stops.size()
                            && isDepot(stops[pos - 1]))
                        {
                            auto without = current;
                            auto &from = without[place->route];
                            from.erase(from.begin()
                                       + static_cast<std::ptrdiff_t>(pos - 1));
                            options.push_back(without);
                        }

                    if (options.empty())
                    {
                        EXPECT_EQ(delta, NO_CANDIDATE) << what(textU);
                        EXPECT_FALSE(improving) << what(textU);
                        continue;
                    }

                    ++numRemovals;
                    std::size_t best = 0;
                    std::vector<Cost> changes;
                    for (auto const &option : options)
                        changes.push_back(costOf(world, option) - before);
                    // The comparison is strict, so on equal costs the first option stays. With two
                    // options that is the one without the depot before U.
                    if (changes.size() == 2 && changes[1] < changes[0])
                        best = 1;
                    // Costing the options overwrote the world, and apply must work on the layout
                    // for which the move was evaluated.
                    reset(world, current);

                    EXPECT_EQ(delta, changes[best]) << what(textU);
                    EXPECT_EQ(improving, delta <= Cost(0)) << what(textU);

                    remove.apply(U);
                    world.refresh(U->route());
                    EXPECT_EQ(textOf(world.layout()),
                              textOf(normalised(options[best], size)))
                        << what(textU);
                    reset(world, current);
                }

                for (auto const &textU : us)
                    for (auto const &textV : vs)
                    {
                        auto const move = textU + " after " + textV;
                        auto *U = world.find(textU);
                        auto *V = world.find(textV);
                        auto const [delta, improving]
                            = relocate.evaluate(U, V, world.costEvaluator);
                        // Checked before the refusals are sorted out, so a refused move with its
                        // delta of 0 is also shown to be not improving.
                        EXPECT_EQ(improving, delta < Cost(0)) << what(move);

                        auto const options
                            = relocations(world, current, textU, textV);
                        if (!options)
                        {
                            EXPECT_EQ(delta, Cost(0)) << what(move);
                            continue;
                        }

                        if (options->empty())
                        {
                            EXPECT_EQ(delta, NO_CANDIDATE) << what(move);
                            continue;
                        }

                        // The first of the cheapest candidates.
                        ++numCandidates;
                        std::vector<Cost> changes;
                        for (auto const &option : *options)
                            changes.push_back(costOf(world, option) - before);
                        // min_element returns the first of equal minima, which together with the
                        // order of the options reproduces the operator's tie-breaking.
                        auto const best = static_cast<std::size_t>(
                            std::min_element(changes.begin(), changes.end())
                            - changes.begin());
                        reset(world, current);

                        // Refilling may move a route's own depot nodes.
                        U = world.find(textU);
                        V = world.find(textV);
                        auto *rU = U->route();
                        auto *rV = V->route();
                        // Evaluate is not repeated after the refill, so apply has to carry out the
                        // choice made before it, as it is handed only the two nodes.
                        relocate.apply(U, V);
                        world.refresh(rU);
                        world.refresh(rV);
                        auto const change = world.cost() - before;

                        // Only an improving delta has to be exact. Otherwise it may be a lower
                        // bound: if the best candidate costs 40 more, a delta of 25 is accepted,
                        // but a negative one or 41 is not. The applied move may then cost more
                        // than reported, never less.
                        if (changes[best] < Cost(0))
                        {
                            ++numImproving;
                            EXPECT_EQ(delta, changes[best]) << what(move);
                            EXPECT_EQ(change, delta) << what(move);
                            EXPECT_EQ(
                                textOf(world.layout()),
                                textOf(normalised((*options)[best], size)))
                                << what(move);
                        }
                        else
                        {
                            EXPECT_GE(delta, Cost(0)) << what(move);
                            EXPECT_LE(delta, changes[best]) << what(move);
                            EXPECT_GE(change, delta) << what(move);
                        }

                        reset(world, current);
                        // The world was changed and restored without the operator's knowledge, so
                        // each route is reported as changed before the next pair is evaluated.
                        for (auto &route : world.routes)
                            relocate.update(&route);
                    }
            }
        }

    // Guards against an empty success: if the random layouts gave mostly refused moves, the
    // comparisons above would hardly run and the test would still pass.
    EXPECT_GT(numRemovals, 50u);
    EXPECT_GT(numCandidates, 1000u);
    EXPECT_GT(numImproving, 50u);
}

// A first-improvement descent with the three operators and the local
// search's bookkeeping (only the changed routes are updated): every applied
// move changes the evaluated solution by exactly the reported delta, so
// cached removal costs never go stale.
TEST(ReloadDepot, DescentWithCachedRemovalCosts)
{
    RandomNumberGenerator rng(77);
    std::size_t numMoves = 0;
    // Counts moves per operator: 0 for relocating, 1 for SwapTails, 2 for removing. The first two
    // match the indices of the binary list below.
    std::vector<std::size_t> applied(3, 0);

    for (auto const &flavour : FLAVOURS)
        for (std::size_t instance = 0; instance != 3; ++instance)
        {
            World world(randomInstance(flavour, rng),
                        penalties(flavour.numDims));
            trova::search::Solution solution(world.data);
            RelocateWithDepot relocate(world.data);
            RemoveAdjacentDepot remove(world.data);
            SwapTails tails(world.data);
            std::vector<trova::search::LocalSearchOperator<Node *, Node *> *>
                binary = {&relocate, &tails};
            auto const us = candidates(world, false);
            auto const vs = candidates(world, true);

            // The world is refreshed first, then every operator is told, whichever made the move.
            // A removal cost cached by the relocation also goes stale when SwapTails or a depot
            // removal changes that route.
            auto const refresh = [&](Route *route)
            {
                world.refresh(route);
                relocate.update(route);
                tails.update(route);
                remove.update(route);
            };

            for (std::size_t round = 0; round != 4; ++round)
            {
                reset(world, randomLayout(world, rng));
                relocate.init(solution);
                remove.init(solution);
                tails.init(solution);

                auto current = world.cost();
                // Must be called after the changed routes are refreshed. It takes the new cost as
                // the base for the next move, so one wrong delta does not spoil the checks that
                // follow.
                auto const check = [&](Cost delta,
                                       std::string_view name,
                                       std::string const &textU,
                                       std::string const &textV)
                {
                    auto const now = world.cost();
                    EXPECT_EQ(now - current, delta)
                        << flavour.name << ": " << name << " " << textU << " "
                        << textV;
                    current = now;
                    ++numMoves;
                };

                // Applies the first improving move it finds and reports whether there was one. For
                // each U a removal is tried before the pairs, and the scan restarts from the first
                // U after every move.
                auto const improveOnce = [&]
                {
                    for (auto const &textU : us)
                    {
                        auto *U = world.find(textU);
                        auto const [delta, improving]
                            = remove.evaluate(U, world.costEvaluator);
                        if (improving)
                        {
                            remove.apply(U);
                            refresh(U->route());
                            check(delta, remove.name(), textU, "");
                            ++applied[2];
                            return true;
                        }

                        // For each V the relocation is tried before SwapTails, so it wins when
                        // both would improve.
                        for (auto const &textV : vs)
                            for (std::size_t op = 0; op != 2; ++op)
                            {
                                auto *V = world.find(textV);
                                auto const [change, better]
                                    = binary[op]->evaluate(
                                        U, V, world.costEvaluator);
                                if (!better)
                                    continue;

                                auto *rU = U->route();
                                auto *rV = V->route();
                                binary[op]->apply(U, V);
                                refresh(rU);
                                // A move within one route has changed only that route, which is
                                // already refreshed.
                                if (rV != rU)
                                    refresh(rV);
                                check(change, binary[op]->name(), textU, textV);
                                ++applied[op];
                                return true;
                            }
                    }
                    return false;
                };

                // The condition does the work, one move per step. The limit of 200 moves per round
                // ends the descent even if it has not reached a local optimum.
                for (std::size_t step = 0; step != 200 && improveOnce(); ++step)
                {
                }
            }
        }

    EXPECT_GT(numMoves, 50u);
    // Each operator must have made at least six moves, so that the cached costs were tested
    // against changes from all three.
    for (auto const count : applied)
        EXPECT_GT(count, 5u);
}
