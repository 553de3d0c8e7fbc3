// Many perturbation runs with every operator on a rich random instance:
// the structural rules hold after each run, every applied move changes the
// search's own cost by exactly its delta, and the result re-evaluates to the
// cost the search arrived at.

#include "activity.h"
#include "client_group.h"
#include "cost_evaluator.h"
#include "plans.h"
#include "random_number_generator.h"
#include "route.h"
#include "search/local_search.h"
#include "search/local_search_operator.h"
#include "search/neighbourhood.h"
#include "search/operator_set.h"
#include "search/perturbation.h"
#include "search/solution.h"
#include "solution.h"
#include "tiny_instance.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

using tiny::Base;
using tiny::draw;
using tiny::Vehicle;
using tiny::Visit;
using trova::Activity;
using trova::ActivityType;
using trova::Cost;
using trova::CostEvaluator;
using trova::Duration;
using trova::ProblemData;
using trova::RandomNumberGenerator;
using trova::search::LocalSearch;
using trova::search::LocalSearchOperator;
using trova::search::OperatorSet;
using trova::search::PerturbationManager;
using trova::search::PerturbationParams;

namespace
{
using Node = trova::search::Route::Node;

// Twenty clients (six optional with prizes, a required group of three and
// an optional group of two), six shipments (three optional), time windows
// and release times, two depots and two vehicle types with reloads.
ProblemData richInstance(std::uint32_t seed)
{
    RandomNumberGenerator rng(seed);
    std::size_t const numLocs = 40;

    std::vector<std::int64_t> xs, ys;
    for (std::size_t loc = 0; loc != numLocs; ++loc)
    {
        xs.push_back(draw(rng, 0, 60));
        ys.push_back(draw(rng, 0, 60));
    }

    tiny::Instance inst;
    inst.distances = tiny::manhattan(xs, ys);

    inst.depots = {Base{.location = 0, .twLate = 900, .service = 5},
                   Base{.location = 1, .twLate = 700, .service = 3}};

    for (std::size_t idx = 0; idx != 20; ++idx)
    {
        Visit client{.location = 2 + idx,
                     .service = draw(rng, 1, 10),
                     .delivery = {draw(rng, 1, 8)},
                     .pickup = {draw(rng, 0, 3)}};
        if (rng.rand() < 0.5)
        {
            client.twEarly = draw(rng, 0, 400);
            client.twLate = client.twEarly + draw(rng, 40, 200);
        }
        if (rng.rand() < 0.2)
            client.release = draw(rng, 0, 300);
        if (idx >= 9)  // optional, in a group or with a prize
        {
            client.required = false;
            client.prize = draw(rng, 10, 120);
        }
        if (idx >= 9 && idx < 12)
            client.group = 0;
        else if (idx >= 12 && idx < 14)
            client.group = 1;
        inst.clients.push_back(client);
    }
    inst.groups = {trova::ClientGroup({9, 10, 11}, true),
                   trova::ClientGroup({12, 13}, false)};

    for (std::size_t idx = 0; idx != 6; ++idx)
    {
        auto const pickupEarly = rng.rand() < 0.5 ? draw(rng, 0, 300) : 0;
        auto const deliveryLate
            = rng.rand() < 0.5 ? pickupEarly + draw(rng, 100, 300) : tiny::INF;
        inst.shipments.emplace_back(22 + 2 * idx,
                                    23 + 2 * idx,
                                    Duration(pickupEarly),
                                    Duration(tiny::INF),
                                    Duration(draw(rng, 1, 6)),
                                    Duration(0),
                                    Duration(deliveryLate),
                                    Duration(draw(rng, 1, 6)),
                                    tiny::loads({draw(rng, 2, 9)}),
                                    Cost(idx >= 3 ? draw(rng, 30, 150) : 0),
                                    idx < 3);
    }

    inst.vehicleTypes = {Vehicle{.numAvailable = 3,
                                 .capacity = {25},
                                 .fixedCost = 40,
                                 .twLate = 1000,
                                 .unitDistanceCost = 1,
                                 .reloadDepots = {0, 1},
                                 .maxReloads = 2},
                         Vehicle{.numAvailable = 2,
                                 .capacity = {35},
                                 .startDepot = 1,
                                 .endDepot = 1,
                                 .fixedCost = 80,
                                 .maxDistance = 300,
                                 .unitDistanceCost = 2,
                                 .reloadDepots = {1},
                                 .maxReloads = 1}};
    return inst.build();
}

// The search's own cost before each applied move, checked against the
// cost before the previous move plus that move's delta.
struct Ledger
{
    trova::search::Solution const *solution = nullptr;
    CostEvaluator const *costEvaluator = nullptr;
    Cost delta = Cost(0);
    std::optional<Cost> expected;
    std::map<std::string, std::size_t> applied;
    std::size_t numMismatches = 0;

    void beforeApply(std::string_view name)
    {
        auto const now = costEvaluator->penalisedCost(*solution);
        if (expected && now != *expected)
            ++numMismatches;
        expected = now + delta;
        ++applied[std::string(name)];
    }
};

// Passes every call on to an operator of the set, and tells the ledger.
template <typename... Args>
class Recording : public LocalSearchOperator<Args...>
{
    LocalSearchOperator<Args...> &inner_;
    Ledger &ledger_;

public:
    Recording(LocalSearchOperator<Args...> &inner, Ledger &ledger)
        : LocalSearchOperator<Args...>(inner.data()),
          inner_(inner),
          ledger_(ledger)
    {
    }

    std::pair<Cost, bool> evaluate(Args... args,
                                   CostEvaluator const &costEvaluator) override
    {
        ledger_.costEvaluator = &costEvaluator;
        auto const result = inner_.evaluate(args..., costEvaluator);
        ledger_.delta = result.first;
        return result;
    }

    void apply(Args... args) const override
    {
        ledger_.beforeApply(inner_.name());
        inner_.apply(args...);
    }

    void init(trova::search::Solution &solution) override
    {
        ledger_.solution = &solution;
        ledger_.expected.reset();
        inner_.init(solution);
    }

    std::string_view name() const override { return inner_.name(); }

    void update(trova::search::Route const *route) override
    {
        inner_.update(route);
    }
};

// What must hold of every solution a run returns; empty when all holds.
std::string faults(ProblemData const &data, trova::Solution const &solution)
{
    std::ostringstream out;
    std::vector<int> clientRoutes(data.numClients(), 0);
    std::vector<int> pickups(data.numShipments(), 0);
    std::vector<int> deliveries(data.numShipments(), 0);

    for (auto const &route : solution.routes())
    {
        auto const &vehType = data.vehicleType(route.vehicleType());
        if (route.numTrips() > vehType.maxTrips())
            out << "a route has too many trips; ";

        // Trip of the open pickup of each shipment, or -1.
        std::vector<long> openTrip(data.numShipments(), -1);
        for (auto const &visit : route)
        {
            auto const &activity = visit.activity();
            auto const trip = static_cast<long>(visit.trip());
            switch (activity.type)
            {
                case ActivityType::CLIENT:
                    ++clientRoutes[activity.index];
                    break;
                case ActivityType::PICKUP:
                    ++pickups[activity.index];
                    openTrip[activity.index] = trip;
                    break;
                case ActivityType::DELIVERY:
                    ++deliveries[activity.index];
                    if (openTrip[activity.index] != trip)
                        out << "shipment " << activity.index
                            << " split or delivered first; ";
                    break;
                default:
                    break;
            }
        }
    }

    for (std::size_t client = 0; client != data.numClients(); ++client)
        if (data.clients()[client].required && clientRoutes[client] != 1)
            out << "required client " << client << " unrouted; ";

    for (std::size_t shipment = 0; shipment != data.numShipments(); ++shipment)
    {
        if (pickups[shipment] != deliveries[shipment])
            out << "shipment " << shipment << " incomplete; ";
        if (data.shipments()[shipment].required && pickups[shipment] != 1)
            out << "required shipment " << shipment << " unrouted; ";
    }

    for (std::size_t group = 0; group != data.numGroups(); ++group)
    {
        int routed = 0;
        for (auto const client : data.groups()[group])
            routed += clientRoutes[client];
        if (routed > 1 || (data.groups()[group].required && routed != 1))
            out << "group " << group << " has " << routed << " clients; ";
    }

    return out.str();
}
}  // namespace

TEST(SearchInvariants, HoldOverManyPerturbationRuns)
{
    auto const data = richInstance(2024);
    OperatorSet operators(data);
    PerturbationManager manager(PerturbationParams(1, 8));
    LocalSearch search(data,
                       trova::search::computeNeighbours(
                           data, trova::search::NeighbourhoodParams(0.2, 8, true)),
                       manager);

    Ledger ledger;
    std::vector<std::unique_ptr<Recording<Node *>>> unary;
    std::vector<std::unique_ptr<Recording<Node *, Node *>>> binary;
    for (auto const &op : operators.unary())
        search.addOperator(
            *unary.emplace_back(std::make_unique<Recording<Node *>>(*op, ledger)));
    for (auto const &op : operators.binary())
        search.addOperator(*binary.emplace_back(
            std::make_unique<Recording<Node *, Node *>>(*op, ledger)));

    // Every operator the table has for such an instance.
    EXPECT_EQ(unary.size() + binary.size(), 19u);

    CostEvaluator const costEvaluator({20}, 6, 4);
    RandomNumberGenerator rng(99);
    trova::Solution start(data, rng);
    auto current = search(start, costEvaluator, true);
    auto best = costEvaluator.penalisedCost(current);

    std::size_t numRuns = 10'000;
    for (std::size_t run = 0; run != numRuns; ++run)
    {
        search.shuffle(rng);
        auto const result = search(current, costEvaluator, false);
        auto const cost = costEvaluator.penalisedCost(result);

        auto const fault = faults(data, result);
        ASSERT_EQ(fault, "") << "run " << run;
        ASSERT_EQ(ledger.numMismatches, 0u) << "run " << run;
        if (ledger.expected)
        {
            ASSERT_EQ(cost, *ledger.expected) << "run " << run;
        }
        // The same stops, rebuilt from scratch and priced.
        ASSERT_EQ(plans::costOf(data, costEvaluator, plans::plansOf(result)),
                  cost)
            << "run " << run;

        // Keep the better solution, and now and then a worse one, so that
        // the runs visit varied states.
        if (cost < best || rng.rand() < 0.05)
        {
            best = std::min(best, cost);
            current = result;
        }
    }

    // The instance exercises every family.
    for (auto const *name : {"SwapTails",
                             "RelocateAlternative",
                             "RelocatePickup",
                             "RelocateDelivery",
                             "RelocateWithDepot",
                             "RemoveAdjacentDepot",
                             "RemoveOptionalClient",
                             "InsertOptionalClient",
                             "ReplaceOptionalClient",
                             "RemoveOptionalShipment",
                             "InsertOptionalShipment",
                             "ReplaceOptionalShipment",
                             "ReplaceGroup",
                             "RelocateShipment"})
    {
        EXPECT_GT(ledger.applied[name], 0u) << name;
    }
}
