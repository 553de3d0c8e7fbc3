/*
 * Tests the moves that decide which clients a solution visits: inserting, removing and replacing
 * optional clients, and changing which client serves a group. The first tests use hand-written
 * tables on a small line instance, where check fills a GroupWorld with a layout, finds the nodes
 * and passes the expected layout to checkMove, an absent layout meaning that the move must be
 * refused. A random test then takes its expected layouts from Rules, which works from the layout
 * and the problem data without the operators. The last test runs a whole local search and tries
 * the neighbouring plans one by one, so that a gain missed by the search shows up as a lower cost.
 */
#include "cost_evaluator.h"
#include "group_world.h"
#include "operator_world.h"
#include "plans.h"
#include "random_number_generator.h"
#include "search/exchange.h"
#include "search/local_search.h"
#include "search/neighbourhood.h"
#include "search/optional_client.h"
#include "search/perturbation.h"
#include "search/relocate_alternative.h"
#include "searchers.h"
#include "solution.h"
#include "tiny_instance.h"

#include <algorithm>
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
using plans::costOf;
using plans::numUsed;
using plans::Plan;
using plans::Plans;
using plans::plansOf;
using trova::Activity;
using trova::ActivityType;
using trova::Cost;
using trova::ProblemData;
using trova::RandomNumberGenerator;
using trova::search::InsertOptionalClient;
using trova::search::RelocateAlternative;
using trova::search::RemoveOptionalClient;
using trova::search::ReplaceGroup;
using trova::search::ReplaceOptionalClient;

using Node = trova::search::Route::Node;

namespace
{
// Twelve locations on a line (distance |a - b|), client i at location i + 1
// and shipment 0 from 10 to 11:
// - C0 required; C1 (prize prizeC1), C2 (40) and C8 (15) optional;
// - group 0 {C3, C4}, required, prizes 10 and 20;
// - group 1 {C5, C6, C7}, optional, prizes 30, 25 and 35.
// One vehicle type of three vehicles with fixed cost 50 and reloads at the
// depot. Without loads, windows and duration costs every delta is exact.
ProblemData smallInstance(std::int64_t prizeC1 = 10)
{
    // The instance is described in three lists that must agree: visit.group on the clients, the
    // members in inst.groups, and the locations in the distance matrix. A client added here needs
    // a location below 12 and, if grouped, an entry in both places.
    tiny::Instance inst;
    inst.distances.clear();
    // Fills the matrix row by row, 12 by 12 entries, so the distance from one location to another
    // sits at from * 12 + to. The clear above is needed because the entries are appended.
    for (std::int64_t from = 0; from != 12; ++from)
        for (std::int64_t to = 0; to != 12; ++to)
            inst.distances.push_back(std::abs(from - to));

    // Indexed by client. C0 has prize 0, which has no bearing on whether it is visited because it
    // is the required one; the tests that need a certain trade-off for C1 pass prizeC1.
    std::vector<std::int64_t> const prizes
        = {0, prizeC1, 40, 10, 20, 30, 25, 35, 15};
    for (std::size_t idx = 0; idx != prizes.size(); ++idx)
    {
        // Location 0 is left for the depot, hence the shift by one: C2 sits at location 3 and C8
        // at location 9. Grouped clients are not required themselves; whether one of them has to
        // be visited is the group's flag.
        tiny::Visit visit{
            .location = idx + 1, .prize = prizes[idx], .required = idx == 0};
        if (idx == 3 || idx == 4)
            visit.group = 0;
        if (idx >= 5 && idx <= 7)
            visit.group = 1;
        inst.clients.push_back(visit);
    }

    inst.groups = {trova::ClientGroup({3, 4}, true),
                   trova::ClientGroup({5, 6, 7}, false)};
    inst.shipments = {tiny::Parcel{.from = 10, .to = 11}};
    inst.vehicleTypes = {tiny::Vehicle{.numAvailable = 3,
                                       .fixedCost = 50,
                                       .unitDistanceCost = 1,
                                       .reloadDepots = {0},
                                       .maxReloads = 2}};
    return inst.build();
}

// C1 and C2 optional, C8 unrouted, group 0 served by C3, group 1 by C5.
std::vector<std::string> const MIXED = {"C2 C1 C3 D0 C0", "L0 C5 U0"};

// The same without a routed client of group 1.
std::vector<std::string> const NO_GROUP1 = {"C2 C1 C3 D0 C0", "L0 U0"};

// Builds the text that identifies a failing move, such as the operator's name, "C8 C0" and the
// layout. V is null for the moves of a single node and then prints as nothing, which the
// conditional is for: appending a null pointer to a string is undefined.
std::string what(std::string_view name,
                 char const *U,
                 char const *V,
                 std::vector<std::string> const &layout)
{
    return std::string(name) + " " + U + " " + (V ? V : "") + " on "
           + textOf(layoutOf(layout));
}

// Bundles the four operators under test, all built on the world's data and initialised with its
// solution, so that one table of cases can mix them. The counters belong to the single operators,
// so they run on from case to case until init is called again.
struct Operators
{
    InsertOptionalClient insert;
    RemoveOptionalClient remove;
    ReplaceOptionalClient replace;
    ReplaceGroup group;

    Operators(GroupWorld &world)
        : insert(world.data),
          remove(world.data),
          replace(world.data),
          group(world.data)
    {
        insert.init(world.solution);
        remove.init(world.solution);
        replace.init(world.solution);
        group.init(world.solution);
    }
};

// The values run from 0 to 3 and also index the counters numApplicable and numImproving in the
// random test, so a new operator needs a longer vector there as well as a case in check.
enum Op
{
    INSERT,
    REMOVE,
    REPLACE,
    GROUP
};

// Evaluates op at U (and V when given), the move applied as checkMove does.
bool check(GroupWorld &world,
           Operators &ops,
           Op op,
           char const *U,
           char const *V,
           std::vector<std::string> const &layout,
           std::optional<Layout> const &expected)
{
    // Each case starts from its own layout, whatever the case before left in the world. The nodes
    // are looked up after the fill, and V just for INSERT and REPLACE, because the cases of the
    // other two operators pass null for it.
    world.fill(layoutOf(layout));
    auto *nodeU = world.find(U);
    switch (op)
    {
        case INSERT:
            return checkMove(world,
                             ops.insert,
                             layoutOf(layout),
                             expected,
                             what(ops.insert.name(), U, V, layout),
                             nodeU,
                             world.find(V));
        case REMOVE:
            return checkMove(world,
                             ops.remove,
                             layoutOf(layout),
                             expected,
                             what(ops.remove.name(), U, V, layout),
                             nodeU);
        case REPLACE:
            return checkMove(world,
                             ops.replace,
                             layoutOf(layout),
                             expected,
                             what(ops.replace.name(), U, V, layout),
                             nodeU,
                             world.find(V));
        // Stands for GROUP, the one value without a case of its own, and makes sure that each path
        // returns a result.
        default:
            return checkMove(world,
                             ops.group,
                             layoutOf(layout),
                             expected,
                             what(ops.group.name(), U, V, layout),
                             nodeU);
    }
}
}  // namespace

TEST(OptionalClient, NamesCountersAndSupports)
{
    GroupWorld world(smallInstance(), {});
    Operators ops(world);
    EXPECT_EQ(ops.insert.name(), "InsertOptionalClient");
    EXPECT_EQ(ops.remove.name(), "RemoveOptionalClient");
    EXPECT_EQ(ops.replace.name(), "ReplaceOptionalClient");
    EXPECT_EQ(ops.group.name(), "ReplaceGroup");

    // A refused move counts as well.
    world.fill(layoutOf(MIXED));
    // C0 is required, so this evaluation ends in a refusal; the result itself is of no interest,
    // only the counter that it raises.
    [[maybe_unused]] auto const refused
        = ops.remove.evaluate(world.find("C0"), world.costEvaluator);
    EXPECT_EQ(ops.remove.numEvaluated(), 1u);
    // Applies without evaluating C1 first, which shows that the two counters are independent:
    // numEvaluated stays at 1 from the refusal above while numApplied goes to 1. The init that
    // follows has to set both back to zero.
    ops.remove.apply(world.find("C1"));
    EXPECT_EQ(ops.remove.numApplied(), 1u);
    ops.remove.init(world.solution);
    EXPECT_EQ(ops.remove.numEvaluated(), 0u);
    EXPECT_EQ(ops.remove.numApplied(), 0u);

    // Per instance, whether each operator (insert, remove, replace, group,
    // alternative) supports it.
    struct Case
    {
        std::vector<bool> optional;  // per client, outside groups
        std::vector<bool> groups;    // required flag per group of {0, 1}, {2}
        std::vector<bool> expected;
    };

    // The rows separate the conditions. Required clients alone support nothing. An optional client
    // outside groups enables insert, remove and replace. Required groups enable the two group
    // operators but not insert or remove, since such a group can neither be left out nor filled by
    // insertion. One optional group among them enables insert and remove, yet not replace, which
    // works on clients outside groups.
    std::vector<Case> const cases = {
        {{false, false, false}, {}, {false, false, false, false, false}},
        {{false, false, true}, {}, {true, true, true, false, false}},
        {{false}, {true, true}, {false, false, false, true, true}},
        {{false}, {true, false}, {true, true, false, true, true}},
        {{true}, {true}, {true, true, true, true, true}},
    };

    for (auto const &test : cases)
    {
        tiny::Instance inst;
        std::vector<trova::ClientGroup> groups;
        // Grouped clients are created before the others, so that their indices match these member
        // lists: clients 0 and 1 for group 0, client 2 for group 1.
        std::vector<std::vector<std::size_t>> const members = {{0, 1}, {2}};
        for (std::size_t idx = 0; idx != test.groups.size(); ++idx)
            groups.emplace_back(members[idx], test.groups[idx]);

        // Number of grouped clients: none without groups, two when just {0, 1} exists, three when
        // {2} exists too. With groups {true, false} and optional {false}, for example, clients 0
        // to 2 are grouped and client 3 is the required one.
        std::size_t const grouped = test.groups.empty()       ? 0
                                    : test.groups.size() == 1 ? 2
                                                              : 3;
        for (std::size_t idx = 0; idx != grouped; ++idx)
            inst.clients.push_back(
                tiny::Visit{.required = false, .group = idx < 2 ? 0 : 1});
        // The table says optional while a visit says required, hence the negation.
        for (auto const optional : test.optional)
            inst.clients.push_back(tiny::Visit{.required = !optional});
        inst.groups = groups;
        // One location per client and one for the depot. The tested supports functions answer from
        // the structure of the instance, so unit distances between different locations are enough.
        auto const numLocs = static_cast<std::int64_t>(inst.clients.size()) + 1;
        inst.distances.clear();
        for (std::int64_t from = 0; from != numLocs; ++from)
            for (std::int64_t to = 0; to != numLocs; ++to)
                inst.distances.push_back(from == to ? 0 : 1);
        auto const data = inst.build();

        std::vector<bool> const actual = {InsertOptionalClient::supports(data),
                                          RemoveOptionalClient::supports(data),
                                          ReplaceOptionalClient::supports(data),
                                          ReplaceGroup::supports(data),
                                          RelocateAlternative::supports(data)};
        EXPECT_EQ(actual, test.expected);
    }
}

TEST(OptionalClient, RefusedMovesKeepTheStructuralRules)
{
    GroupWorld world(smallInstance(), {});
    Operators ops(world);

    struct Case
    {
        Op op;
        char const *U;
        char const *V;
        std::vector<std::string> layout;
        char const *why;
    };

    // Each row breaks one rule and names it in why. In the row with layout {"C2"} group 0 has no
    // routed client at all, and inserting C4 is still refused: the required group rules the
    // insertion out by itself, not the presence of another member. The last row needs NO_GROUP1,
    // since in MIXED the routed C5 would make a change to C6 possible.
    std::vector<Case> const cases = {
        {INSERT, "C1", "C0", MIXED, "U is routed"},
        {INSERT, "C8", "C4", MIXED, "V is not routed"},
        {INSERT, "C4", "C0", MIXED, "U's group is required"},
        {INSERT, "C4", "C2", {"C2"}, "required group without its client"},
        {INSERT, "C6", "C0", MIXED, "U's group has a routed client"},
        {INSERT, "C6", "^2", MIXED, "group has a routed client, empty route"},
        {REMOVE, "C0", nullptr, MIXED, "U is required"},
        {REMOVE, "C3", nullptr, MIXED, "U's group is required"},
        {REMOVE, "C8", nullptr, MIXED, "U is not routed"},
        {REMOVE, "L0", nullptr, MIXED, "U is a pickup"},
        {REPLACE, "C8", "C0", MIXED, "V is required"},
        {REPLACE, "C8", "C5", MIXED, "V is in a group"},
        {REPLACE, "C6", "C1", MIXED, "U is in a group"},
        {REPLACE, "C1", "C2", MIXED, "U is routed"},
        {REPLACE, "C8", "C4", MIXED, "V is not routed"},
        {REPLACE, "C8", "L0", MIXED, "V is a pickup"},
        {REPLACE, "C8", "^1", MIXED, "V is a depot"},
        {GROUP, "C8", nullptr, MIXED, "U is in no group"},
        {GROUP, "C5", nullptr, MIXED, "U is routed"},
        {GROUP, "C6", nullptr, NO_GROUP1, "no routed client in the group"},
    };

    for (auto const &test : cases)
    {
        // Takes the sum over all four operators because a row evaluates just one of them. The
        // check after the move then shows that a refusal is counted exactly once, and that no
        // other operator was evaluated along the way.
        auto const before
            = ops.insert.numEvaluated() + ops.remove.numEvaluated()
              + ops.replace.numEvaluated() + ops.group.numEvaluated();
        EXPECT_FALSE(check(
            world, ops, test.op, test.U, test.V, test.layout, std::nullopt))
            << test.why;
        EXPECT_EQ(ops.insert.numEvaluated() + ops.remove.numEvaluated()
                      + ops.replace.numEvaluated() + ops.group.numEvaluated(),
                  before + 1);
    }
}

TEST(OptionalClient, MovesAreExactAndApplied)
{
    GroupWorld world(smallInstance(), {});
    Operators ops(world);

    struct Case
    {
        Op op;
        char const *U;
        char const *V;
        std::vector<std::string> layout;
        std::vector<std::string> after;
    };

    // The rows include moves that raise the cost. Putting C8 (location 9) between C0 (location 1)
    // and the depot adds 8 + 9 - 1 = 16 and collects 15, so the delta is +1. Putting it first,
    // before C2 (location 3), adds 9 + 6 - 3 = 12 and gives -3. Changing C3 to C4 adds a distance
    // of 2 and gains 10 in prizes, so -8.
    std::vector<Case> const cases = {
        {INSERT, "C8", "C0", MIXED, {"C2 C1 C3 D0 C0 C8", "L0 C5 U0"}},
        {INSERT, "C8", "^2", MIXED, {"C2 C1 C3 D0 C0", "L0 C5 U0", "C8"}},
        {INSERT, "C8", "^0", MIXED, {"C8 C2 C1 C3 D0 C0", "L0 C5 U0"}},
        {INSERT, "C6", "L0", NO_GROUP1, {"C2 C1 C3 D0 C0", "L0 C6 U0"}},
        {INSERT, "C7", "^2", NO_GROUP1, {"C2 C1 C3 D0 C0", "L0 U0", "C7"}},
        // An unrouted required client may be inserted too.
        {INSERT, "C0", "C3", {"C2 C1 C3"}, {"C2 C1 C3 C0"}},
        {REMOVE, "C1", nullptr, MIXED, {"C2 C3 D0 C0", "L0 C5 U0"}},
        {REMOVE, "C5", nullptr, MIXED, {"C2 C1 C3 D0 C0", "L0 U0"}},
        // The only client of a route (the reload depot goes with it), and a
        // client sharing its route with a shipment.
        {REMOVE, "C2", nullptr, {"C3", "C2"}, {"C3"}},
        {REMOVE, "C2", nullptr, {"C3", "C2 D0"}, {"C3"}},
        {REMOVE, "C2", nullptr, {"C3", "L0 C2 U0"}, {"C3", "L0 U0"}},
        {REPLACE, "C8", "C1", MIXED, {"C2 C8 C3 D0 C0", "L0 C5 U0"}},
        {REPLACE, "C0", "C2", {"C2 C3"}, {"C0 C3"}},
        {GROUP, "C4", nullptr, MIXED, {"C2 C1 C4 D0 C0", "L0 C5 U0"}},
        {GROUP, "C7", nullptr, MIXED, {"C2 C1 C3 D0 C0", "L0 C7 U0"}},
        {GROUP, "C6", nullptr, {"C5", "C3"}, {"C6", "C3"}},
    };

    // The flag returned by check is dropped here, because a row may be improving or not. What
    // counts is that checkMove compares the outcome with the layout in after.
    for (auto const &test : cases)
        check(world,
              ops,
              test.op,
              test.U,
              test.V,
              test.layout,
              layoutOf(test.after));
}

// The only client of a route takes the route's whole cost with it, fixed
// cost included; the prize is lost.
TEST(RemoveOptionalClient, OnlyClientCreditsTheWholeRoute)
{
    // C3 is in the first route so that the required group 0 is served by a client other than the
    // one removed. The D0 after C2 adds no distance, as both ends of that last leg are the depot.
    GroupWorld world(smallInstance(), {});
    RemoveOptionalClient op(world.data);
    world.fill(layoutOf({"C3", "C2 D0"}));

    // Route 1 runs 0 -> 3 -> 0 -> 0: distance 6 and fixed cost 50.
    auto const [delta, improving]
        = op.evaluate(world.find("C2"), world.costEvaluator);
    // Losing the prize costs 40 and the emptied route saves 6 + 50, so the delta is -16. Were the
    // fixed cost left out, it would be 40 - 6 = 34 and the move would not be improving.
    EXPECT_EQ(delta, Cost(40 - 56));
    EXPECT_TRUE(improving);
}

// On C2 C1 C3 (locations 3, 2, 4) taking C1 out saves a distance of 2: a
// prize of at least that keeps C1, a smaller one does not.
TEST(RemoveOptionalClient, ClientsWorthTheirPrizeStay)
{
    // The prizes lie on both sides of the break-even point and on it. With C1 the route measures 3
    // + 1 + 2 + 4 = 10, without it 3 + 1 + 4 = 8.
    for (std::int64_t const prize : {0, 1, 2, 3, 9})
    {
        GroupWorld world(smallInstance(prize), {});
        RemoveOptionalClient op(world.data);
        world.fill(layoutOf({"C2 C1 C3"}));

        auto const [delta, improving]
            = op.evaluate(world.find("C1"), world.costEvaluator);
        EXPECT_EQ(delta, Cost(prize - 2)) << prize;
        // The comparison is strict: at prize 2 the delta is 0, and such a tie must not be reported
        // as improving, or a search could make moves that gain nothing.
        EXPECT_EQ(improving, prize < 2) << prize;
    }
}

namespace
{
// The clients of group_world::groupInstance, as data, for the oracle.
struct Rules
{
    // Both members are references, so the data and the layout have to outlive the object. The
    // layout is the one before the move; the methods that return a new layout change a copy of it.
    ProblemData const &data;
    Layout const &layout;

    // Tells clients from the other labels in use, L and U for the two ends of a shipment and ^ for
    // a start depot. The text must not be empty.
    [[nodiscard]] static bool isClient(std::string const &text)
    {
        return text.front() == 'C';
    }

    [[nodiscard]] trova::Client const &client(std::string const &text) const
    {
        // Valid for client labels only, since the index of any other label would be read as a
        // client's index. The methods below therefore test isClient before they come here.
        return data.clients()[Activity(text).index];
    }

    [[nodiscard]] bool routed(std::string const &text) const
    {
        return placeOf(layout, text).has_value();
    }

    // The routed client of the group, the first in group order.
    [[nodiscard]] std::optional<std::string> routedMember(
        std::size_t group) const
    {
        for (auto const member : data.group(group))
            if (routed(operator_world::label('C', member)))
                return operator_world::label('C', member);
        return std::nullopt;
    }

    // The layout with the client at text's place replaced by U.
    [[nodiscard]] Layout replaced(std::string const &text,
                                  std::string const &U) const
    {
        // placeOf counts stops from 1, so the stop itself is at idx - 1. With the route "C2 C1 C3"
        // and text C1, idx is 2 and the entry at 1 is overwritten. The caller must have made sure
        // that text is routed, as the optional is dereferenced unchecked.
        auto after = layout;
        auto const [route, idx] = *placeOf(layout, text);
        after[route][idx - 1] = Activity(U);
        return after;
    }

    [[nodiscard]] std::optional<Layout> insert(std::string const &U,
                                               std::string const &V) const
    {
        // V may be any routed stop, including a pickup, a delivery or a start depot. U may be
        // required: an unrouted required client outside groups can be inserted like an optional
        // one.
        if (!isClient(U) || routed(U) || !routed(V))
            return std::nullopt;

        // A group allows an insertion only if it is optional and has no routed client yet;
        // otherwise the move would give it a second client or take over the filling of a required
        // group.
        auto const &group = client(U).group;
        if (group && (data.group(*group).required || routedMember(*group)))
            return std::nullopt;

        auto after = layout;
        auto const [route, idx] = *placeOf(layout, V);
        // Inserting at idx, not idx - 1, puts U directly after V. For V = C2 in "C2 C1" idx is 1
        // and the result is "C2 U C1"; a start depot has index 0, so U becomes the first stop.
        after[route].insert(after[route].begin() + static_cast<long>(idx),
                            Activity(U));
        return after;
    }

    [[nodiscard]] std::optional<Layout> remove(std::string const &U) const
    {
        if (!isClient(U) || !routed(U) || client(U).required)
            return std::nullopt;

        // A grouped client is not marked required itself, so the group's flag has to be checked on
        // its own: taking out its one routed client would leave a required group unserved.
        auto const &group = client(U).group;
        if (group && data.group(*group).required)
            return std::nullopt;

        auto after = layout;
        auto const [route, idx] = *placeOf(layout, U);
        after[route].erase(after[route].begin() + static_cast<long>(idx - 1));
        return after;
    }

    [[nodiscard]] std::optional<Layout> replace(std::string const &U,
                                                std::string const &V) const
    {
        // The two sides are not symmetric: V must not be required because it leaves the solution,
        // while U may be, since it enters. Groups are excluded on both sides, as their clients are
        // changed by the group operator.
        if (!isClient(U) || !isClient(V) || routed(U) || !routed(V)
            || client(V).required || client(U).group || client(V).group)
            return std::nullopt;

        return replaced(V, U);
    }

    [[nodiscard]] std::optional<Layout> group(std::string const &U) const
    {
        if (!isClient(U) || routed(U) || !client(U).group)
            return std::nullopt;

        // W differs from U because U is unrouted. The group's required flag plays no part: the
        // group has one routed client before and after the change.
        auto const W = routedMember(*client(U).group);
        if (!W)
            return std::nullopt;

        return replaced(*W, U);
    }
};

// Lists the labels to try as U or V, whether routed or not, so that refusals are covered too. The
// start depots are added for V alone, one per vehicle, which also reaches vehicles without a
// route. Reload depots get no label and are thus not tried.
std::vector<std::string> stops(GroupWorld const &world, bool depots)
{
    std::vector<std::string> out;
    for (std::size_t idx = 0; idx != world.data.numClients(); ++idx)
        out.push_back(operator_world::label('C', idx));
    for (std::size_t idx = 0; idx != world.data.numShipments(); ++idx)
    {
        out.push_back(operator_world::label('L', idx));
        out.push_back(operator_world::label('U', idx));
    }
    if (depots)
        for (std::size_t idx = 0; idx != world.data.numVehicles(); ++idx)
            out.push_back(operator_world::label('^', idx));
    return out;
}
}  // namespace

// Every operator at every U (and V) of random solutions: refused exactly
// when the rules say so, applied as the layout predicts, and priced at the
// true change of the evaluated solution, uncollected prizes included (a
// lower bound when not negative).
TEST(OptionalClient, AgreesWithEvaluatedSolutions)
{
    // The fixed seed makes the instances and layouts the same on each run. The single generator is
    // shared by all of them, so an extra draw anywhere changes everything drawn after it.
    RandomNumberGenerator rng(20240613);
    std::vector<std::size_t> numApplicable(4, 0);
    std::vector<std::size_t> numImproving(4, 0);

    for (auto const &flavour : operator_world::FLAVOURS)
        for (auto const &[first, second] :
             {std::pair(true, false), std::pair(false, true)})
        {
            GroupWorld world(
                group_world::groupInstance(flavour, rng, first, second),
                operator_world::penalties(flavour.numDims));
            Operators ops(world);
            auto const us = stops(world, false);
            auto const vs = stops(world, true);

            for (std::size_t round = 0; round != 12; ++round)
            {
                // The order within a round matters: the new layout goes into the world first, the
                // operators are refreshed after it, and the rules are built on the same layout, so
                // that both sides judge the same state.
                auto const layout = group_world::groupLayout(world.data, rng);
                world.fill(layout);
                world.refreshAll(
                    ops.insert, ops.remove, ops.replace, ops.group);
                Rules const rules{world.data, layout};

                // Adds the outcome of one move to the counters of its operator, each flag counting
                // as 0 or 1. The checkMove call is written as the last argument, so the comparison
                // itself takes place before count runs.
                auto const count = [&](Op op,
                                       std::optional<Layout> const &expected,
                                       bool improving)
                {
                    numApplicable[op] += expected.has_value();
                    numImproving[op] += improving;
                };

                for (auto const &U : us)
                {
                    auto const name = [&](auto const &op, std::string const &V)
                    {
                        return std::string(flavour.name) + ": "
                               + std::string(op.name()) + " " + U + " " + V
                               + " on " + textOf(layout);
                    };

                    // The node is looked up once and serves all moves of U below. This relies on
                    // checkMove leaving the world with the same nodes and layout for the next
                    // call.
                    auto *nodeU = world.find(U);
                    auto expected = rules.remove(U);
                    count(REMOVE,
                          expected,
                          checkMove(world,
                                    ops.remove,
                                    layout,
                                    expected,
                                    name(ops.remove, ""),
                                    nodeU));

                    expected = rules.group(U);
                    count(GROUP,
                          expected,
                          checkMove(world,
                                    ops.group,
                                    layout,
                                    expected,
                                    name(ops.group, ""),
                                    nodeU));

                    // The list also contains U itself as V. No special case is needed: both moves
                    // want an unrouted U and a routed V, so the rules refuse that pair.
                    for (auto const &V : vs)
                    {
                        auto *nodeV = world.find(V);
                        expected = rules.insert(U, V);
                        count(INSERT,
                              expected,
                              checkMove(world,
                                        ops.insert,
                                        layout,
                                        expected,
                                        name(ops.insert, V),
                                        nodeU,
                                        nodeV));

                        expected = rules.replace(U, V);
                        count(REPLACE,
                              expected,
                              checkMove(world,
                                        ops.replace,
                                        layout,
                                        expected,
                                        name(ops.replace, V),
                                        nodeU,
                                        nodeV));
                    }
                }
            }
        }

    // Both outcomes occur often enough for every operator.
    for (auto const op : {INSERT, REMOVE, REPLACE, GROUP})
    {
        // Guards against a test that passes because nearly every move is refused. The last bound
        // also asks for applicable moves that are not improving, so that both signs of the delta
        // are exercised.
        EXPECT_GT(numApplicable[op], 40u) << op;
        EXPECT_GT(numImproving[op], 10u) << op;
        EXPECT_LT(numImproving[op], numApplicable[op]) << op;
    }
}

namespace
{
// Eight clients on a 40 by 40 grid (Manhattan distances), some with time
// windows, all with demands and prizes: clients 0-2 form group 0 (required
// on even seeds), clients 3-4 the optional group 1, and of clients 5-7
// some are required. A cheap small vehicle type, with reloads on every
// third seed, and a dear large one.
ProblemData searchInstance(std::uint32_t seed)
{
    // The seed fixes the whole instance. Since all values come from one generator, adding,
    // removing or reordering draws gives different instances for the same seeds.
    RandomNumberGenerator rng(seed);
    std::size_t const numClients = 8;
    std::vector<std::int64_t> xs;
    std::vector<std::int64_t> ys;
    // Draws nine points for eight clients: the first is the depot's, and client idx then uses
    // location idx + 1.
    for (std::size_t idx = 0; idx <= numClients; ++idx)
    {
        xs.push_back(tiny::draw(rng, 0, 40));
        ys.push_back(tiny::draw(rng, 0, 40));
    }

    tiny::Instance inst;
    inst.distances = tiny::manhattan(xs, ys);

    for (std::size_t idx = 0; idx != numClients; ++idx)
    {
        // A single demand is at most 6 and fits the small vehicle's capacity of 10, but two
        // clients can exceed it with 6 + 6 = 12, so load penalties come into play along with the
        // distances and prizes.
        tiny::Visit visit{.location = idx + 1,
                          .service = tiny::draw(rng, 0, 4),
                          .delivery = {tiny::draw(rng, 1, 6)},
                          .pickup = {0},
                          .prize = tiny::draw(rng, 0, 70)};
        // The window is at least 20 wide, so twLate stays above twEarly. Clients that fail the
        // coin keep the default window.
        if (tiny::coin(rng, 0.4))
        {
            visit.twEarly = tiny::draw(rng, 0, 120);
            visit.twLate = visit.twEarly + tiny::draw(rng, 20, 80);
        }

        // The test on idx comes first, so the coin is tossed for clients 5 to 7 alone and a
        // grouped client is never required by itself.
        visit.required = idx >= 5 && tiny::coin(rng, 0.4);
        if (idx < 5)
            visit.group = idx < 3 ? 0 : 1;
        inst.clients.push_back(visit);
    }

    // The members repeat what visit.group says above and must be kept in step with it. Group 1 is
    // optional for all seeds, so insertions and removals are possible even when clients 5 to 7 all
    // turn out to be required.
    inst.groups = {trova::ClientGroup({0, 1, 2}, seed % 2 == 0),
                   trova::ClientGroup({3, 4}, false)};

    std::vector<std::size_t> reloads;
    if (seed % 3 == 0)
        reloads = {0};
    inst.vehicleTypes = {tiny::Vehicle{.numAvailable = 2,
                                       .capacity = {10},
                                       .fixedCost = 20,
                                       .unitDistanceCost = 1,
                                       .reloadDepots = reloads,
                                       .maxReloads = 1},
                         tiny::Vehicle{.numAvailable = 1,
                                       .capacity = {20},
                                       .fixedCost = 35,
                                       .twLate = 250,
                                       .unitDistanceCost = 2,
                                       .unitDurationCost = 1}};
    return inst.build();
}

// Integral weights keep every penalty exact.
trova::CostEvaluator const weights({20}, 6, 0);

// The five operators that change which clients are visited, after the
// exchange operators.
struct VisitOps
{
    InsertOptionalClient insert;
    RemoveOptionalClient remove;
    ReplaceOptionalClient replace;
    ReplaceGroup group;
    RelocateAlternative alternative;

    explicit VisitOps(ProblemData const &data)
        : insert(data),
          remove(data),
          replace(data),
          group(data),
          alternative(data)
    {
    }

    // Registers the operators in the order of their declaration. An operator that is left out here
    // would not be searched, and the local optimum test could then find a gain in its family.
    void addTo(trova::search::LocalSearch &localSearch)
    {
        localSearch.addOperator(insert);
        localSearch.addOperator(remove);
        localSearch.addOperator(replace);
        localSearch.addOperator(group);
        localSearch.addOperator(alternative);
    }
};

using Searcher = searchers::Searcher<VisitOps>;

bool isDepot(Activity const &stop)
{
    return stop.type == ActivityType::DEPOT;
}

// Where in a route a client can be put directly after a second node V: V a
// client (every client neighbours every other) or the start depot when a
// client comes first. Never after a reload depot.
std::vector<std::size_t> insertionPoints(std::vector<Activity> const &stops)
{
    std::vector<std::size_t> out;
    for (std::size_t pos = 0; pos <= stops.size(); ++pos)
    {
        auto const &before = pos == 0 ? stops.front() : stops[pos - 1];
        if (!stops.empty() && !isDepot(before))
            out.push_back(pos);
    }
    return out;
}

// Takes the items by value, so the caller's plan stays as it is and can serve for the next move. A
// pos equal to the size appends.
template <typename T>
std::vector<T> inserted(std::vector<T> items, std::size_t pos, T const &item)
{
    items.insert(items.begin() + static_cast<long>(pos), item);
    return items;
}

// Also works on a copy; here pos must be the index of an existing item.
template <typename T>
std::vector<T> erased(std::vector<T> items, std::size_t pos)
{
    items.erase(items.begin() + static_cast<long>(pos));
    return items;
}
}  // namespace

// After an exhaustive run no single move of the optional client, group and
// alternative families lowers the penalised cost: every insertion of an
// unrouted client that may be routed, removal of an optional client,
// replacement of an optional client, change of a group's client in place,
// and relocation of a group's client as one of its alternatives, at every
// position the operators can reach (with full neighbour lists).
TEST(OptionalClient, ExhaustiveSearchIsLocallyOptimal)
{
    std::size_t numChecked = 0;
    for (std::uint32_t seed = 1; seed != 41; ++seed)
    {
        auto const data = searchInstance(seed);
        Searcher searcher(data);
        RandomNumberGenerator rng(seed);

        // The search starts from a random layout of up to three routes, the first two driven by
        // the small vehicle type and the third by the large one, in line with the numbers
        // available. Empty routes are left out of the solution.
        auto const start = group_world::groupLayout(data, rng);
        std::vector<trova::Route> routes;
        for (std::size_t idx = 0; idx != start.size(); ++idx)
            if (!start[idx].empty())
                routes.emplace_back(data, start[idx], idx < 2 ? 0 : 1);
        trova::Solution const initial(data, routes);

        searcher.localSearch.shuffle(rng);
        // The last argument asks for the exhaustive run that the claim of this test depends on.
        // The result must be complete before going on, since an unserved required client or group
        // would void the case distinctions below.
        auto const result = searcher.localSearch(initial, weights, true);
        ASSERT_TRUE(result.isComplete()) << seed;

        auto const plans = plansOf(result);
        auto const cost = weights.penalisedCost(result);
        // Ties the two ways of pricing together: the cost worked out from the plans must equal
        // that of the solution. Without this, comparing changed plans with cost would say nothing.
        ASSERT_EQ(costOf(data, weights, plans), cost);

        auto const used = numUsed(data, plans);
        // Maps each client to its route and its position among the stops, or to nothing when it is
        // unrouted. Depots have to be skipped in the loop, as their index would otherwise
        // overwrite the entry of the client with the same number.
        std::vector<std::optional<std::pair<std::size_t, std::size_t>>> where(
            data.numClients());
        for (std::size_t route = 0; route != plans.size(); ++route)
        {
            for (std::size_t pos = 0; pos != plans[route].stops.size(); ++pos)
                if (!isDepot(plans[route].stops[pos]))
                    where[plans[route].stops[pos].index] = {route, pos};
        }

        // An equal cost is accepted, because a move that gains nothing is no reason for the search
        // to go on. The count feeds the check at the end of the test.
        auto const expectNoGain
            = [&](Plans const &moved, std::string const &move)
        {
            ++numChecked;
            EXPECT_GE(costOf(data, weights, moved), cost)
                << "seed " << seed << ": " << move;
        };

        // Puts the client after every reachable V in every route but skip,
        // and into a new route of each vehicle type with a spare vehicle.
        auto const everywhere = [&](Plans const &base,
                                    std::size_t client,
                                    std::optional<std::size_t> skip,
                                    std::string const &move)
        {
            // base is either plans itself or plans with one client taken out of the route skip.
            // The positions may therefore be read from plans: in the routes that are not skipped
            // both are the same. An empty skip is unequal to every index, so then no route is left
            // out.
            Activity const stop(ActivityType::CLIENT, client);
            for (std::size_t route = 0; route != base.size(); ++route)
                if (route != skip)
                    for (auto const pos : insertionPoints(plans[route].stops))
                    {
                        auto moved = base;
                        moved[route].stops
                            = inserted(base[route].stops, pos, stop);
                        expectNoGain(moved,
                                     move + " into route "
                                         + std::to_string(route) + " at "
                                         + std::to_string(pos));
                    }

            // One new route per type is enough, since the vehicles of a type are interchangeable.
            // used is counted before the move, so a route that the move empties still holds its
            // vehicle: with both small vehicles in use, no new small route is tried.
            for (std::size_t type = 0; type != used.size(); ++type)
                if (used[type] < data.vehicleType(type).numAvailable)
                    expectNoGain(
                        inserted(base, base.size(), Plan{type, {stop}}),
                        move + " into a new route of type "
                            + std::to_string(type));
        };

        auto const &clients = data.clients();
        for (std::size_t client = 0; client != clients.size(); ++client)
        {
            auto const &group = clients[client].group;
            auto const text = label('C', client);
            // Reads *group, so it may be called only for a client with a group; the conditions
            // below test group first and rely on short-circuit evaluation for that.
            auto routedMember = [&]() -> std::optional<std::size_t>
            {
                for (auto const member : data.group(*group))
                    if (where[member])
                        return member;
                return std::nullopt;
            };

            // An unrouted client can enter in three ways: by insertion, in place of its group's
            // routed client, or in place of an optional client outside groups. The rest of the
            // loop body needs its position, hence the continue at the end of this branch.
            if (!where[client])
            {
                if (!group || (!data.group(*group).required && !routedMember()))
                    everywhere(plans, client, std::nullopt, "insert " + text);

                // Changes the group's client in place, so route and position stay and only the
                // stop differs. This applies to required and optional groups alike.
                if (group && routedMember())
                {
                    auto const [route, pos] = *where[*routedMember()];
                    auto moved = plans;
                    moved[route].stops[pos] = Activity(text);
                    expectNoGain(moved, "replace group client by " + text);
                }

                if (!group)
                    for (std::size_t other = 0; other != clients.size();
                         ++other)
                        if (where[other] && !clients[other].required
                            && !clients[other].group)
                        {
                            auto const [route, pos] = *where[other];
                            auto moved = plans;
                            moved[route].stops[pos] = Activity(text);
                            expectNoGain(moved,
                                         "replace " + label('C', other) + " by "
                                             + text);
                        }
                continue;
            }

            auto const [route, pos] = *where[client];
            auto const &stops = plans[route].stops;
            // Removal needs both conditions, because a client of a required group is not marked
            // required itself.
            if (!clients[client].required
                && !(group && data.group(*group).required))
            {
                auto moved = plans;
                moved[route].stops = erased(stops, pos);
                expectNoGain(moved, "remove " + text);
            }

            if (!group)
                continue;

            // From here on the routed client of a group gives way to another member somewhere
            // else. The client is taken out first, and the alternative then goes into the other
            // routes or a new one; its own route is skipped, as the positions there shift and are
            // handled below.
            auto without = plans;
            without[route].stops = erased(stops, pos);
            for (auto const member : data.group(*group))
            {
                if (member == client)
                    continue;

                // Into other routes, and into U's route on U's trip, not
                // directly after U's predecessor.
                Activity const alternative(ActivityType::CLIENT, member);
                auto const move = text + " as " + label('C', member);
                everywhere(without, member, route, move);

                // Counts the depots before index at, which gives the number of the trip. In C2 C1
                // D0 C0 the first two stops are on trip 0 and C0 is on trip 1.
                auto const trip
                    = [&](std::size_t at)  // of the stop at index at
                {
                    return std::count_if(stops.begin(),
                                         stops.begin() + static_cast<long>(at),
                                         isDepot);
                };
                // Positions pos and pos + 1 both amount to a change in place, which is tried in
                // the branch for unrouted clients. The trip compared is that of the stop the
                // alternative would follow, at - 1, and position 0 counts as the first trip.
                for (auto const at : insertionPoints(stops))
                    if (at != pos && at != pos + 1
                        && (at == 0 ? 0 : trip(at - 1)) == trip(pos))
                    {
                        auto moved = plans;
                        // The alternative is inserted while the client is still there, so the
                        // client moves up by one if the new position lies before it. With pos 2
                        // and at 0 it is erased at 3; with pos 0 and at 2 it is still at 0.
                        auto changed = inserted(stops, at, alternative);
                        moved[route].stops
                            = erased(changed, at < pos ? pos + 1 : pos);
                        expectNoGain(moved,
                                     move + " in its route at "
                                         + std::to_string(at));
                    }
            }
        }

        // A local optimum stays as it is.
        EXPECT_EQ(searcher.localSearch(result, weights, true), result) << seed;
    }

    // Over 40 seeds this asks for more than 25 tried moves per seed on average, so the test cannot
    // pass by finding hardly any moves to compare.
    EXPECT_GT(numChecked, 1000u);
}
