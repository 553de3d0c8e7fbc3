#include "cost_evaluator.h"
#include "operator_world.h"
#include "plans.h"
#include "random_number_generator.h"
#include "route.h"
#include "search/exchange.h"
#include "search/local_search.h"
#include "search/local_search_operator.h"
#include "search/neighbourhood.h"
#include "search/perturbation.h"
#include "search/route.h"
#include "search/shipment_operators.h"
#include "search/solution.h"
#include "searchers.h"
#include "solution.h"
#include "tiny_instance.h"

#include <algorithm>
#include <cstdint>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

using plans::numUsed;
using plans::Plans;
using plans::plansOf;
using plans::textOf;
using tiny::Instance;
using tiny::Parcel;
using trova::search::InsertOptionalShipment;
using trova::search::RelocateDelivery;
using trova::search::RelocatePickup;
using trova::search::RelocateShipment;
using trova::search::RemoveOptionalShipment;
using trova::search::ReplaceOptionalShipment;

using namespace operator_world;

namespace
{
using Unary = trova::search::LocalSearchOperator<Node *>;
using Binary = trova::search::LocalSearchOperator<Node *, Node *>;

constexpr Cost NONE_IMPROVING(trova::UNBOUNDED);

enum Op : std::size_t
{
    INSERT,
    REMOVE,
    REPLACE,
    RELOCATE,
    PICKUP,
    DELIVERY
};

constexpr Op ALL_OPS[] = {INSERT, REMOVE, REPLACE, RELOCATE, PICKUP, DELIVERY};

bool isUnary(Op op)
{
    return op == REMOVE || op == PICKUP || op == DELIVERY;
}

// Operators that take the first improving of several places.
bool isScan(Op op)
{
    return op != REMOVE && op != REPLACE;
}

// The six operators behind one interface; V is ignored by the unary ones.
struct Ops
{
    InsertOptionalShipment insert;
    RemoveOptionalShipment remove;
    ReplaceOptionalShipment replace;
    RelocateShipment relocate;
    RelocatePickup pickup;
    RelocateDelivery delivery;

    explicit Ops(ProblemData const &data)
        : insert(data),
          remove(data),
          replace(data),
          relocate(data),
          pickup(data),
          delivery(data)
    {
    }

    void addTo(trova::search::LocalSearch &localSearch)
    {
        for (auto const op : ALL_OPS)
            if (isUnary(op))
                localSearch.addOperator(unary(op));
            else
                localSearch.addOperator(binary(op));
    }

    Unary &unary(Op op)
    {
        if (op == REMOVE)
            return remove;
        return op == PICKUP ? static_cast<Unary &>(pickup) : delivery;
    }

    Binary &binary(Op op)
    {
        if (op == INSERT)
            return insert;
        return op == REPLACE ? static_cast<Binary &>(replace) : relocate;
    }

    std::pair<Cost, bool> evaluate(Op op,
                                   Node *U,
                                   Node *V,
                                   CostEvaluator const &costEvaluator)
    {
        return isUnary(op) ? unary(op).evaluate(U, costEvaluator)
                           : binary(op).evaluate(U, V, costEvaluator);
    }

    void apply(Op op, Node *U, Node *V)
    {
        if (isUnary(op))
            unary(op).apply(U);
        else
            binary(op).apply(U, V);
    }

    std::string name(Op op)
    {
        return std::string(isUnary(op) ? unary(op).name() : binary(op).name());
    }

    void init(trova::search::Solution &solution)
    {
        for (auto const op : ALL_OPS)
            if (isUnary(op))
                unary(op).init(solution);
            else
                binary(op).init(solution);
    }

    void update(Route const *route)
    {
        for (auto const op : ALL_OPS)
            if (isUnary(op))
                unary(op).update(route);
            else
                binary(op).update(route);
    }
};

// The operators find a shipment's delivery node through the search
// solution, so the routes here are those of a search solution; the world
// supplies the instance, the evaluator and random layouts.
struct Bed
{
    World world;
    trova::search::Solution solution;
    Ops ops;

    Bed(ProblemData data, std::vector<double> loadPenalties)
        : world(std::move(data), std::move(loadPenalties)),
          solution(world.data),
          ops(world.data)
    {
        ops.init(solution);
    }

    Node *find(std::string const &text)
    {
        if (text.front() == '^')
            return solution.routes()[std::stoul(text.substr(1))].startDepot();
        return solution.node(Activity(text));
    }

    // The routes as in layout, updated, and the operators told.
    void fill(Layout const &layout)
    {
        auto &routes = solution.routes();
        for (auto &route : routes)
            route.clear();

        for (std::size_t idx = 0; idx != layout.size(); ++idx)
            for (auto const &stop : layout[idx])
                if (stop.type == ActivityType::DEPOT)
                {
                    Node depot(stop);
                    routes[idx].push_back(&depot);
                }
                else
                    routes[idx].push_back(solution.node(stop));

        for (auto &route : routes)
        {
            route.update();
            ops.update(&route);
        }
    }

    // What the local search does after a move, for every route.
    void refresh()
    {
        for (auto &route : solution.routes())
        {
            route.update();
            if (route.empty())
                route.clear();
            ops.update(&route);
        }
    }

    [[nodiscard]] Layout layout() const
    {
        Layout layout;
        for (auto const &route : solution.routes())
        {
            std::vector<Activity> stops;
            for (std::size_t idx = 1; idx + 1 < route.size(); ++idx)
                stops.push_back(route[idx]->activity());
            layout.push_back(stops);
        }
        return layout;
    }

    // Penalised cost of the evaluated solution, uncollected prizes included.
    [[nodiscard]] Cost cost() const
    {
        return world.costEvaluator.penalisedCost(solution.unload());
    }

    [[nodiscard]] trova::Solution evaluated(Layout const &layout) const
    {
        auto const &routes = solution.routes();
        std::vector<trova::Route> evaluated;
        auto const stops = normalised(layout, routes.size());
        for (std::size_t idx = 0; idx != stops.size(); ++idx)
            if (!stops[idx].empty())
                evaluated.emplace_back(
                    world.data, stops[idx], routes[idx].vehicleType());
        return {world.data, std::move(evaluated)};
    }

    [[nodiscard]] Cost costOf(Layout const &layout) const
    {
        return world.costEvaluator.penalisedCost(evaluated(layout));
    }
};

// Locations 0 to 6 on a line, the depot at 0. Clients C0 to C3 at 2, 3, 4
// and 6. Shipments: S0 1 -> 5 (prize 5), S1 2 -> 4 (prize 50), S2 3 -> 1
// (required), S3 6 -> 5 (prize 1). Three vehicles with fixed cost 10 and
// two reloads at the depot.
ProblemData lineInstance()
{
    Instance inst;
    inst.distances.clear();
    for (std::int64_t from = 0; from != 7; ++from)
        for (std::int64_t to = 0; to != 7; ++to)
            inst.distances.push_back(from < to ? to - from : from - to);

    for (std::size_t const location : {2, 3, 4, 6})
        inst.clients.push_back(Visit{.location = location});

    inst.shipments
        = {Parcel{.from = 1, .to = 5, .prize = 5, .required = false},
           Parcel{.from = 2, .to = 4, .prize = 50, .required = false},
           Parcel{.from = 3, .to = 1},
           Parcel{.from = 6, .to = 5, .prize = 1, .required = false}};
    inst.vehicleTypes = {Vehicle{.numAvailable = 3,
                                 .fixedCost = 10,
                                 .unitDistanceCost = 1,
                                 .reloadDepots = {0},
                                 .maxReloads = 2}};
    return inst.build();
}

// The shared random instance with two more shipments, and prizes on all of
// them; about a third stay required.
ProblemData shipmentInstance(Flavour const &flavour, RandomNumberGenerator &rng)
{
    auto const base = randomInstance(flavour, rng);
    auto shipments = base.shipments();
    for (std::size_t idx = 0; idx != 2; ++idx)
    {
        auto extra = shipments[idx];
        extra.pickup.location = 2 + rng.randBelow(10);
        extra.delivery.location = 2 + rng.randBelow(10);
        shipments.push_back(extra);
    }

    for (auto &shipment : shipments)
    {
        shipment.prize = Cost(tiny::draw(rng, 0, 120));
        shipment.required = tiny::coin(rng, 0.35);
    }

    return base.replace(std::nullopt,
                        std::nullopt,
                        std::nullopt,
                        std::nullopt,
                        std::nullopt,
                        std::nullopt,
                        std::nullopt,
                        shipments);
}

Activity pickupOf(std::size_t shipment)
{
    return {ActivityType::PICKUP, shipment};
}

Activity deliveryOf(std::size_t shipment)
{
    return {ActivityType::DELIVERY, shipment};
}

// The route index (1 is the first stop) of activity in stops.
std::size_t positionOf(std::vector<Activity> const &stops,
                       Activity const &activity)
{
    return static_cast<std::size_t>(
               std::find(stops.begin(), stops.end(), activity) - stops.begin())
           + 1;
}

bool isDepotAt(std::vector<Activity> const &stops, std::size_t idx)
{
    return idx == 0 || idx > stops.size()
           || stops[idx - 1].type == ActivityType::DEPOT;
}

void insertAt(std::vector<Activity> &stops, std::size_t idx, Activity stop)
{
    stops.insert(stops.begin() + static_cast<std::ptrdiff_t>(idx - 1), stop);
}

void eraseAt(std::vector<Activity> &stops, std::size_t idx)
{
    stops.erase(stops.begin() + static_cast<std::ptrdiff_t>(idx - 1));
}

// What an operator must do on a layout, found from evaluated solutions.
struct Expected
{
    enum Kind
    {
        REFUSED,       // (0, false)
        NO_CANDIDATE,  // (largest Cost, false)
        MOVE,          // apply gives `after` and the cost changes by `change`
    } kind
        = REFUSED;

    Layout after = {};
    Cost change = Cost(0);
};

class Oracle
{
    Bed const &bed_;
    Layout layout_;
    Cost before_;

    [[nodiscard]] Expected move(Layout const &after) const
    {
        return {Expected::MOVE, after, bed_.costOf(after) - before_};
    }

    // Shipment s with its pickup directly after route index j of route r
    // and its delivery at the first improving place later in that trip.
    [[nodiscard]] Expected scan(Layout base,
                                std::size_t r,
                                std::size_t j,
                                std::size_t s) const
    {
        insertAt(base[r], j + 1, pickupOf(s));
        auto const &stops = base[r];
        for (auto x = j + 1; x == j + 1 || !isDepotAt(stops, x); ++x)
        {
            auto candidate = base;
            insertAt(candidate[r], x + 1, deliveryOf(s));
            auto const expected = move(candidate);
            if (expected.change < Cost(0))
                return expected;
        }
        return {};
    }

  public:
    Oracle(Bed const &bed, Layout layout)
        : bed_(bed),
          layout_(std::move(layout)),
          before_(bed.costOf(layout_))
    {
    }

    [[nodiscard]] Expected operator()(Op op,
                                      std::string const &textU,
                                      std::string const &textV) const
    {
        Activity const u(textU);
        if (u.type != ActivityType::PICKUP)
            return {};

        auto const s = u.index;
        auto const &shipment = bed_.world.data.shipments()[s];
        auto const placeU = placeOf(layout_, textU);
        // V as a plain place, unrouted V as route none.
        auto const none = layout_.size();
        Place placeV{none, 0};
        if (!textV.empty())
            placeV = placeOf(layout_, textV).value_or(placeV);
        bool const routedV = placeV.route != none;
        auto layout = layout_;

        switch (op)
        {
            case INSERT:
                if (placeU || !routedV)
                    return {};
                return scan(layout, placeV.route, placeV.idx, s);

            case REMOVE:
            {
                if (!placeU || shipment.required)
                    return {};
                auto &stops = layout[placeU->route];
                eraseAt(stops, positionOf(stops, deliveryOf(s)));
                eraseAt(stops, placeU->idx);
                return move(layout);
            }

            case REPLACE:
            {
                if (placeU || !routedV || textV.front() == '^')
                    return {};
                Activity const v(textV);
                if (v.type == ActivityType::CLIENT
                    || bed_.world.data.shipments()[v.index].required)
                    return {};
                auto &stops = layout[placeV.route];
                stops[positionOf(stops, pickupOf(v.index)) - 1] = pickupOf(s);
                stops[positionOf(stops, deliveryOf(v.index)) - 1]
                    = deliveryOf(s);
                return move(layout);
            }

            case RELOCATE:
            {
                if (!placeU || !routedV || placeU->route == placeV.route)
                    return {};
                auto &stops = layout[placeU->route];
                eraseAt(stops, positionOf(stops, deliveryOf(s)));
                eraseAt(stops, placeU->idx);
                return scan(layout, placeV.route, placeV.idx, s);
            }

            case PICKUP:
            {
                if (!placeU)
                    return {};
                auto const &stops = layout_[placeU->route];
                auto const p = placeU->idx;
                for (auto x = positionOf(stops, deliveryOf(s));; --x)
                {
                    if (x != p && x != p + 1)
                    {
                        auto candidate = layout_;
                        auto &changed = candidate[placeU->route];
                        eraseAt(changed, p);
                        insertAt(changed, p < x ? x - 1 : x, pickupOf(s));
                        auto const expected = move(candidate);
                        if (expected.change < Cost(0))
                            return expected;
                    }
                    if (isDepotAt(stops, x - 1))
                        return {Expected::NO_CANDIDATE};
                }
            }

            case DELIVERY:
            {
                if (!placeU)
                    return {};
                auto const &stops = layout_[placeU->route];
                auto const d = positionOf(stops, deliveryOf(s));
                for (auto x = placeU->idx; !isDepotAt(stops, x); ++x)
                {
                    if (x == d || x + 1 == d)
                        continue;
                    auto candidate = layout_;
                    auto &changed = candidate[placeU->route];
                    eraseAt(changed, d);
                    insertAt(changed, (d < x ? x - 1 : x) + 1, deliveryOf(s));
                    auto const expected = move(candidate);
                    if (expected.change < Cost(0))
                        return expected;
                }
                return {Expected::NO_CANDIDATE};
            }
        }

        return {};
    }
};

// Every client, pickup and delivery, and with depots every start depot.
std::vector<std::string> stopsOf(ProblemData const &data, bool depots)
{
    std::vector<std::string> out;
    for (std::size_t idx = 0; idx != data.numClients(); ++idx)
        out.push_back(label('C', idx));
    for (std::size_t idx = 0; idx != data.numShipments(); ++idx)
    {
        out.push_back(label('L', idx));
        out.push_back(label('U', idx));
    }
    if (depots)
        for (std::size_t idx = 0; idx != data.numVehicles(); ++idx)
            out.push_back(label('^', idx));
    return out;
}
}  // namespace

TEST(ShipmentOperators, NamesSupportsAndCounters)
{
    Bed bed(lineInstance(), {});
    std::vector<std::string> const names = {"InsertOptionalShipment",
                                            "RemoveOptionalShipment",
                                            "ReplaceOptionalShipment",
                                            "RelocateShipment",
                                            "RelocatePickup",
                                            "RelocateDelivery"};
    for (auto const op : ALL_OPS)
        EXPECT_EQ(bed.ops.name(op), names[op]);

    // Per instance, whether each operator in ALL_OPS order supports it.
    auto const supports = [](ProblemData const &data)
    {
        return std::vector<bool>{InsertOptionalShipment::supports(data),
                                 RemoveOptionalShipment::supports(data),
                                 ReplaceOptionalShipment::supports(data),
                                 RelocateShipment::supports(data),
                                 RelocatePickup::supports(data),
                                 RelocateDelivery::supports(data)};
    };

    Instance inst;
    inst.distances = {0, 1, 1, 1, 0, 1, 1, 1, 0};
    inst.clients = {Visit{.location = 1}};
    EXPECT_EQ(supports(inst.build()), std::vector<bool>(6, false));

    inst.shipments = {Parcel{.from = 1, .to = 2}};
    EXPECT_EQ(supports(inst.build()),
              (std::vector<bool>{false, false, false, false, true, true}));

    inst.vehicleTypes = {Vehicle{.numAvailable = 2}};
    EXPECT_EQ(supports(inst.build()),
              (std::vector<bool>{false, false, false, true, true, true}));

    inst.vehicleTypes = {Vehicle{}};
    inst.shipments.push_back(Parcel{.from = 2, .to = 1, .required = false});
    EXPECT_EQ(supports(inst.build()),
              (std::vector<bool>{true, true, true, false, true, true}));

    // Counters run from init, refused moves included.
    bed.fill(layoutOf({"C0 L1 C1 U1 C2", "L0 U0"}));
    for (auto const op : ALL_OPS)
    {
        auto *U = bed.find(op == INSERT || op == REPLACE ? "L3" : "L1");
        auto *V = bed.find(op == REPLACE ? "U1" : "C0");
        [[maybe_unused]] auto const refused
            = bed.ops.evaluate(op, bed.find("C3"), V, bed.world.costEvaluator);
        auto const [delta, improving]
            = bed.ops.evaluate(op, U, V, bed.world.costEvaluator);
        if (improving)
            bed.ops.apply(op, U, V);
        EXPECT_EQ(isUnary(op) ? bed.ops.unary(op).numEvaluated()
                              : bed.ops.binary(op).numEvaluated(),
                  2u);
        EXPECT_EQ(isUnary(op) ? bed.ops.unary(op).numApplied()
                              : bed.ops.binary(op).numApplied(),
                  improving ? 1u : 0u);
        bed.fill(layoutOf({"C0 L1 C1 U1 C2", "L0 U0"}));
    }

    bed.ops.init(bed.solution);
    for (auto const op : ALL_OPS)
    {
        EXPECT_EQ(isUnary(op) ? bed.ops.unary(op).numEvaluated()
                              : bed.ops.binary(op).numEvaluated(),
                  0u);
        EXPECT_EQ(isUnary(op) ? bed.ops.unary(op).numApplied()
                              : bed.ops.binary(op).numApplied(),
                  0u);
    }
}

// Hand-checked cases on the line instance. Where a move is refused although
// a forbidden variant would pay (`tempting`), the test also shows that the
// variant pays, so the refusal comes from the rule and not from the cost.
TEST(ShipmentOperators, EdgeCases)
{
    Bed bed(lineInstance(), {});

    struct Case
    {
        Op op;
        std::vector<std::string> layout;
        char const *U;
        char const *V;  // ignored by unary operators
        Expected::Kind kind;
        std::vector<std::string> after = {};
        std::vector<std::string> tempting = {};
    };

    auto const REFUSED = Expected::REFUSED;
    auto const NO_CANDIDATE = Expected::NO_CANDIDATE;
    auto const MOVE = Expected::MOVE;
    std::vector<std::string> const three = {"C0 C1 C2"};

    std::vector<Case> const cases = {
        // Insert: U must be an unrouted pickup and V routed.
        {INSERT, {"L0 U0 C0"}, "L0", "C0", REFUSED},
        {INSERT, three, "U0", "C0", REFUSED},
        {INSERT, three, "C3", "C0", REFUSED},
        {INSERT, three, "L0", "C3", REFUSED},
        // The first improving delivery place, not the best one: right after
        // C0 (delta -1) although after C2 saves 3.
        {INSERT,
         three,
         "L0",
         "^0",
         MOVE,
         {"L0 C0 U0 C1 C2"},
         {"L0 C0 C1 C2 U0"}},
        // With a large prize the adjacent delivery already improves.
        {INSERT,
         three,
         "L1",
         "C0",
         MOVE,
         {"C0 L1 U1 C1 C2"},
         {"C0 L1 C1 U1 C2"}},
        // The delivery never leaves V's trip, even when that would pay.
        {INSERT, {"C0 D0 C1 C2"}, "L0", "C0", REFUSED},
        {INSERT, three, "L1", "^1", MOVE, {"C0 C1 C2", "L1 U1"}},
        {INSERT, three, "L3", "C2", REFUSED},

        // Remove: routed optional pickups only.
        {REMOVE, {"C0 L2 U2"}, "L2", "", REFUSED, {}, {"C0"}},
        {REMOVE, three, "L0", "", REFUSED},
        {REMOVE, {"L0 U0"}, "U0", "", REFUSED},
        {REMOVE, {"L0 U0"}, "C0", "", REFUSED},
        // The only shipment: the route's whole cost is saved, the prize
        // charged, also when a reload depot is left behind.
        {REMOVE, {"C0 C1", "L3 U3"}, "L3", "", MOVE, {"C0 C1"}},
        {REMOVE, {"C0 C1", "L3 U3 D0"}, "L3", "", MOVE, {"C0 C1"}},
        {REMOVE, {"C0 L3 C1 U3 C2"}, "L3", "", MOVE, {"C0 C1 C2"}},

        // Replace: V's shipment may be named by either of its nodes.
        {REPLACE, {"C0 L3 C1 U3 C2"}, "L1", "L3", MOVE, {"C0 L1 C1 U1 C2"}},
        {REPLACE, {"C0 L3 C1 U3 C2"}, "L1", "U3", MOVE, {"C0 L1 C1 U1 C2"}},
        {REPLACE, {"L3 U3 C0"}, "L1", "U3", MOVE, {"L1 U1 C0"}},
        {REPLACE, {"C0 L2 C1 U2"}, "L1", "L2", REFUSED, {}, {"C0 L1 C1 U1"}},
        {REPLACE, {"C0 L2 C1 U2"}, "L1", "U2", REFUSED},
        {REPLACE, {"L3 U3 C0", "L1 U1"}, "L1", "L3", REFUSED},
        {REPLACE, {"L3 U3 C0"}, "L1", "C0", REFUSED},
        {REPLACE, {"L3 U3 C0"}, "L1", "^0", REFUSED},
        {REPLACE, {"L3 U3 C0"}, "L1", "L0", REFUSED},
        {REPLACE, {"L3 U3 C0"}, "U1", "L3", REFUSED},

        // Relocate a shipment: to another route only.
        {RELOCATE, {"C0 L0 C3 C1 U0"}, "L0", "C3", REFUSED},
        {RELOCATE, {"C0", "L0 U0"}, "L1", "C0", REFUSED},
        {RELOCATE, {"C0", "L0 U0"}, "L0", "C1", REFUSED},
        {RELOCATE, {"C0", "L0 U0"}, "U0", "C0", REFUSED},
        {RELOCATE, {"C0", "L0 U0"}, "C0", "L0", REFUSED},
        // The only shipment of its route: the route's whole cost is saved.
        {RELOCATE, {"L1 U1", "C0 C1"}, "L1", "C0", MOVE, {"", "C0 L1 U1 C1"}},
        // The first improving delivery place (adjacent), not the best.
        {RELOCATE,
         {"C3 L0 U0", "C0 C1 C2"},
         "L0",
         "^1",
         MOVE,
         {"C3", "L0 U0 C0 C1 C2"},
         {"C3", "L0 C0 C1 U0 C2"}},
        {RELOCATE, {"C3 L0 U0", "C0 D0 C1 C2"}, "L0", "C0", REFUSED},

        // Relocate a pickup: within its trip, before its delivery.
        {PICKUP, {"L0 U0"}, "L0", "", NO_CANDIDATE},
        {PICKUP, {"C0"}, "L0", "", REFUSED},
        {PICKUP, {"C0"}, "C0", "", REFUSED},
        {PICKUP, {"C2 D0 C0 L0 C1 U0"}, "L0", "", MOVE, {"C2 D0 L0 C0 C1 U0"}},
        {PICKUP, {"C0 D0 L3 U3 C3"}, "L3", "", NO_CANDIDATE},

        // Relocate a delivery: within its trip, after its pickup.
        {DELIVERY, {"L0 U0"}, "L0", "", NO_CANDIDATE},
        {DELIVERY, {"C0"}, "L0", "", REFUSED},
        {DELIVERY, {"L0 U0"}, "U0", "", REFUSED},
        {DELIVERY,
         {"L0 U0 C0 C1 C2"},
         "L0",
         "",
         MOVE,
         {"L0 C0 U0 C1 C2"},
         {"L0 C0 C1 U0 C2"}},
        {DELIVERY, {"L0 U0 C0 D0 C1"}, "L0", "", NO_CANDIDATE},
    };

    for (auto const &test : cases)
    {
        auto const layout = layoutOf(test.layout);
        bed.fill(layout);
        auto const what = [&]
        {
            return bed.ops.name(test.op) + " " + test.U + " " + test.V + " on "
                   + textOf(layout);
        };

        auto const before = bed.cost();
        ASSERT_EQ(before, bed.costOf(layout));
        auto *U = bed.find(test.U);
        auto *V = isUnary(test.op) ? nullptr : bed.find(test.V);
        auto const [delta, improving]
            = bed.ops.evaluate(test.op, U, V, bed.world.costEvaluator);

        if (!test.tempting.empty())
        {
            auto const tempting = bed.costOf(layoutOf(test.tempting));
            if (test.kind == MOVE)  // a better place comes later
                EXPECT_LT(tempting - before, delta) << what();
            else  // the forbidden move would pay
                EXPECT_LT(tempting, before) << what();
        }

        if (test.kind != MOVE)
        {
            EXPECT_EQ(delta, test.kind == REFUSED ? Cost(0) : NONE_IMPROVING)
                << what();
            EXPECT_FALSE(improving) << what();
            continue;
        }

        EXPECT_TRUE(improving) << what();
        bed.ops.apply(test.op, U, V);
        bed.refresh();
        EXPECT_EQ(textOf(bed.layout()),
                  textOf(normalised(layoutOf(test.after), 3)))
            << what();
        EXPECT_EQ(bed.cost() - before, delta) << what();
    }
}

// Every operator on every (U, V) of random solutions: refused exactly when
// the rules say so; otherwise the move made is the one predicted from the
// evaluated solutions (for the scans, the first improving place), and its
// delta is the true change of the penalised cost, uncollected prizes
// included (a lower bound when not negative).
TEST(ShipmentOperators, AgreesWithEvaluatedSolutions)
{
    RandomNumberGenerator rng(20241215);
    std::vector<std::size_t> numMoves(6, 0);

    for (auto const &flavour : FLAVOURS)
        for (std::size_t instance = 0; instance != 3; ++instance)
        {
            Bed bed(shipmentInstance(flavour, rng), penalties(flavour.numDims));
            auto const us = stopsOf(bed.world.data, false);
            auto const vs = stopsOf(bed.world.data, true);

            for (std::size_t round = 0; round != 8; ++round)
            {
                auto const layout = randomLayout(bed.world, rng);
                bed.fill(layout);
                auto const before = bed.cost();
                Oracle const oracle(bed, layout);

                for (auto const op : ALL_OPS)
                    for (auto const &textU : us)
                        for (auto const &textV :
                             isUnary(op) ? std::vector<std::string>{""} : vs)
                        {
                            auto const what = [&]
                            {
                                return std::string(flavour.name) + ": "
                                       + bed.ops.name(op) + " " + textU + " "
                                       + textV + " on " + textOf(layout);
                            };

                            auto *U = bed.find(textU);
                            auto *V = textV.empty() ? nullptr : bed.find(textV);
                            auto const [delta, improving] = bed.ops.evaluate(
                                op, U, V, bed.world.costEvaluator);

                            auto const expected = oracle(op, textU, textV);
                            if (expected.kind != Expected::MOVE)
                            {
                                auto const refusal
                                    = expected.kind == Expected::REFUSED
                                          ? Cost(0)
                                          : NONE_IMPROVING;
                                EXPECT_EQ(delta, refusal) << what();
                                EXPECT_FALSE(improving) << what();
                                continue;
                            }

                            EXPECT_EQ(improving, delta < Cost(0)) << what();
                            if (isScan(op) && !improving)
                            {
                                ADD_FAILURE() << "missed the move: " << what();
                                continue;
                            }

                            if (delta < Cost(0))
                                EXPECT_EQ(delta, expected.change) << what();
                            else
                                EXPECT_GE(expected.change, delta) << what();

                            ++numMoves[op];
                            bed.ops.apply(op, U, V);
                            bed.refresh();
                            auto const size = bed.solution.routes().size();
                            ASSERT_EQ(textOf(bed.layout()),
                                      textOf(normalised(expected.after, size)))
                                << what();
                            EXPECT_EQ(bed.cost() - before, expected.change)
                                << what();

                            bed.fill(layout);
                        }
            }
        }

    // Every operator moved often enough for the check to mean something.
    for (auto const op : ALL_OPS)
        EXPECT_GT(numMoves[op], 40u) << op;
}

namespace
{
// Every other stop is a neighbour (a shipment's own ends excepted), so that
// the search tries every V.
trova::search::Neighbours fullNeighbours(ProblemData const &data)
{
    std::vector<Activity> stops;
    for (std::size_t idx = 0; idx != data.numClients(); ++idx)
        stops.emplace_back(ActivityType::CLIENT, idx);
    for (std::size_t idx = 0; idx != data.numShipments(); ++idx)
    {
        stops.push_back(pickupOf(idx));
        stops.push_back(deliveryOf(idx));
    }

    trova::search::Neighbours neighbours;
    auto const add = [&](Activity const &key)
    {
        auto &list = neighbours[key];
        for (auto const &stop : stops)
            if (stop != key && stop != deliveryOf(key.index))
                list.push_back(stop);
    };

    for (std::size_t idx = 0; idx != data.numClients(); ++idx)
        add({ActivityType::CLIENT, idx});
    for (std::size_t idx = 0; idx != data.numShipments(); ++idx)
        add(pickupOf(idx));
    return neighbours;
}

// One search with the exchange operators and the six shipment operators.
using Searcher = searchers::Searcher<Ops>;

Cost costOf(World const &world, Plans const &plans)
{
    return plans::costOf(world.data, world.costEvaluator, plans);
}

// Where a and b are positions of stops: the first position of the trip
// holding position at, and the position of the depot that ends it.
std::pair<std::size_t, std::size_t> tripAround(
    std::vector<Activity> const &stops, std::size_t at)
{
    auto first = at;
    while (first != 0 && stops[first - 1].type != ActivityType::DEPOT)
        --first;
    auto end = at;
    while (end != stops.size() && stops[end].type != ActivityType::DEPOT)
        ++end;
    return {first, end};
}

std::size_t indexOf(std::vector<Activity> const &stops, Activity const &stop)
{
    return static_cast<std::size_t>(std::find(stops.begin(), stops.end(), stop)
                                    - stops.begin());
}

// Calls check on every placement of shipment s that an insertion or a
// relocation of the shipment can make: the pickup at the front of a route
// or directly after a stop, the delivery later in that trip; or both in a
// new route of a type with a vehicle to spare. Route skip is left out.
template <typename Check>
void forEachPlacement(ProblemData const &data,
                      Plans const &plans,
                      std::size_t s,
                      std::size_t skip,
                      std::vector<std::size_t> const &used,
                      Check const &check)
{
    for (std::size_t r = 0; r != plans.size(); ++r)
    {
        if (r == skip)
            continue;

        auto const &stops = plans[r].stops;
        for (std::size_t k = 0; k <= stops.size(); ++k)
        {
            if (k != 0 && stops[k - 1].type == ActivityType::DEPOT)
                continue;  // directly after a reload depot

            auto withPickup = stops;
            withPickup.insert(withPickup.begin() + static_cast<long>(k),
                              pickupOf(s));
            for (auto m = k + 1;
                 m <= withPickup.size()
                 && (m == k + 1
                     || withPickup[m - 1].type != ActivityType::DEPOT);
                 ++m)
            {
                auto moved = plans;
                moved[r].stops = withPickup;
                moved[r].stops.insert(moved[r].stops.begin()
                                          + static_cast<long>(m),
                                      deliveryOf(s));
                check(moved);
            }
        }
    }

    for (std::size_t type = 0; type != used.size(); ++type)
        if (used[type] < data.vehicleType(type).numAvailable)
        {
            auto moved = plans;
            moved.push_back({type, {pickupOf(s), deliveryOf(s)}});
            check(moved);
        }
}

// Calls check on every single move of the six shipment operators from
// plans (all of whose routes are in use).
template <typename Check> void forEachShipmentMove(ProblemData const &data,
                                                   Plans const &plans,
                                                   Check const &check)
{
    auto const used = numUsed(data, plans);

    auto const none = plans.size();
    for (std::size_t s = 0; s != data.numShipments(); ++s)
    {
        auto const pickup = pickupOf(s);
        auto const delivery = deliveryOf(s);
        auto routeOf = none;
        for (std::size_t r = 0; r != plans.size(); ++r)
            if (std::ranges::count(plans[r].stops, pickup))
                routeOf = r;

        if (routeOf == none)
        {
            forEachPlacement(data, plans, s, none, used, check);

            // In the places of a routed optional shipment.
            for (std::size_t t = 0; t != data.numShipments(); ++t)
                for (std::size_t r = 0; r != plans.size(); ++r)
                {
                    auto &stops = plans[r].stops;
                    if (data.shipments()[t].required
                        || !std::ranges::count(stops, pickupOf(t)))
                        continue;

                    auto moved = plans;
                    moved[r].stops[indexOf(stops, pickupOf(t))] = pickup;
                    moved[r].stops[indexOf(stops, deliveryOf(t))] = delivery;
                    check(moved);
                }
            continue;
        }

        auto const &stops = plans[routeOf].stops;
        auto const p = indexOf(stops, pickup);
        auto const d = indexOf(stops, delivery);

        auto without = plans;
        auto &rest = without[routeOf].stops;
        rest.erase(rest.begin() + static_cast<long>(d));
        rest.erase(rest.begin() + static_cast<long>(p));

        if (!data.shipments()[s].required)
            check(without);

        forEachPlacement(data, without, s, routeOf, used, check);

        // The pickup earlier or later in its trip, before the delivery.
        auto const [first, end] = tripAround(stops, p);
        for (auto q = first; q < d; ++q)
            if (q != p)
            {
                auto moved = plans;
                auto &changed = moved[routeOf].stops;
                changed.erase(changed.begin() + static_cast<long>(p));
                changed.insert(changed.begin() + static_cast<long>(q), pickup);
                check(moved);
            }

        // The delivery anywhere after the pickup in its trip.
        for (auto q = p + 1; q < end; ++q)
            if (q != d)
            {
                auto moved = plans;
                auto &changed = moved[routeOf].stops;
                changed.erase(changed.begin() + static_cast<long>(d));
                changed.insert(changed.begin() + static_cast<long>(q),
                               delivery);
                check(moved);
            }
    }
}
}  // namespace

// After an exhaustive run with the exchange and shipment operators (every
// stop a neighbour of every other), no single move that a shipment
// operator can make lowers the evaluated penalised cost, prizes included.
TEST(ShipmentOperators, ExhaustiveRunIsLocallyOptimal)
{
    RandomNumberGenerator rng(11);
    std::size_t numMoves = 0;
    std::vector<std::uint64_t> numApplied(6, 0);

    for (auto const &flavour : FLAVOURS)
        for (std::size_t instance = 0; instance != 3; ++instance)
        {
            World world(shipmentInstance(flavour, rng),
                        penalties(flavour.numDims));
            Bed const layouts(world.data, penalties(flavour.numDims));
            Searcher searcher(world.data, fullNeighbours(world.data));

            for (std::size_t round = 0; round != 3; ++round)
            {
                auto const initial
                    = layouts.evaluated(randomLayout(world, rng));
                searcher.localSearch.shuffle(rng);
                auto const result
                    = searcher.localSearch(initial, world.costEvaluator, true);

                for (auto const op : ALL_OPS)
                    numApplied[op]
                        += isUnary(op) ? searcher.ops.unary(op).numApplied()
                                       : searcher.ops.binary(op).numApplied();

                auto const plans = plansOf(result);
                auto const cost = world.costEvaluator.penalisedCost(result);
                ASSERT_EQ(costOf(world, plans), cost);
                EXPECT_LE(cost, world.costEvaluator.penalisedCost(initial));

                forEachShipmentMove(world.data,
                                    plans,
                                    [&](Plans const &moved)
                                    {
                                        ++numMoves;
                                        EXPECT_GE(costOf(world, moved), cost)
                                            << flavour.name << ": "
                                            << textOf(plans) << " -> "
                                            << textOf(moved);
                                    });

                // A local optimum stays as it is.
                EXPECT_EQ(
                    searcher.localSearch(result, world.costEvaluator, true),
                    result);
                EXPECT_EQ(searcher.localSearch.statistics().numApplied, 0u);
            }
        }

    EXPECT_GT(numMoves, 5000u);

    // The shipment operators took part in the descents.
    for (auto const op : ALL_OPS)
        EXPECT_GT(numApplied[op], 0u) << op;
}
