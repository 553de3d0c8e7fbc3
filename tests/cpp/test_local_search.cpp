#include "break_rules.h"
#include "cost_evaluator.h"
#include "plans.h"
#include "skill_rules.h"
#include "random_number_generator.h"
#include "search/exchange.h"
#include "search/local_search.h"
#include "search/local_search_operator.h"
#include "search/neighbourhood.h"
#include "search/optional_client.h"
#include "search/perturbation.h"
#include "search/search_space.h"
#include "search/solution.h"
#include "search_helpers.h"
#include "searchers.h"
#include "solution.h"
#include "tiny_instance.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

using plans::costOf;
using plans::numUsed;
using plans::plansOf;
using plans::textOf;
using search_helpers::acts;
using search_helpers::lists;
using search_helpers::solutionOf;
using trova::Activity;
using trova::ActivityType;
using trova::Cost;
using trova::CostEvaluator;
using trova::ProblemData;
using trova::RandomNumberGenerator;
using trova::search::LocalSearch;
using trova::search::LocalSearchOperator;
using trova::search::Neighbours;
using trova::search::PerturbationManager;
using trova::search::PerturbationParams;
using trova::search::SearchSpace;

using Node = trova::search::Route::Node;

namespace
{
// Four clients on a line at distances 1 to 4 from the depot, optionally one
// shipment between the first two clients' locations and one group of
// optional clients, and the given number of vehicles per vehicle type, all
// with the given reload depots.
ProblemData lineInstance(bool required,
                         std::vector<std::size_t> const &fleet,
                         bool withShipment = false,
                         std::optional<trova::ClientGroup> group = {},
                         std::vector<std::size_t> const &reloadDepots = {})
{
    tiny::Instance instance;
    instance.distances.clear();
    for (std::int64_t from = 0; from != 5; ++from)
        for (std::int64_t to = 0; to != 5; ++to)
            instance.distances.push_back(std::abs(from - to));

    for (std::size_t idx = 0; idx != 4; ++idx)
    {
        tiny::Visit visit{.location = idx + 1, .required = required};
        if (group && std::ranges::count(group->clients(), idx))
        {
            visit.required = false;
            visit.group = 0;
        }
        instance.clients.push_back(visit);
    }

    if (group)
        instance.groups = {*group};

    if (withShipment)
        instance.shipments = {tiny::Parcel{.from = 1, .to = 2}};

    instance.vehicleTypes.clear();
    for (auto const numAvailable : fleet)
        instance.vehicleTypes.push_back(
            tiny::Vehicle{.numAvailable = numAvailable,
                          .unitDistanceCost = 1,
                          .reloadDepots = reloadDepots});

    return instance.build();
}

std::string textOf(Activity const &activity)
{
    std::ostringstream out;
    out << activity;
    return out.str();
}

std::string joined(std::vector<std::string> const &words)
{
    std::string out;
    for (auto const &word : words)
        out += (out.empty() ? "" : " ") + word;
    return out;
}

// Records every U it is asked about; never improves.
class RecordingUnary : public LocalSearchOperator<Node *>
{
  public:
    std::vector<std::string> log;

    using LocalSearchOperator::LocalSearchOperator;

    std::pair<Cost, bool> evaluate(Node *U, CostEvaluator const &) override
    {
        ++numEvaluated_;
        log.push_back(textOf(U->activity()));
        return {Cost(0), false};
    }

    void apply(Node *) const override { ++numApplied_; }

    [[nodiscard]] std::string_view name() const override
    {
        return "RecordingUnary";
    }
};

// Records every pair (U, V), a start depot V as S followed by its route's
// index. Reports each of the given pairs as improving the first time it
// meets it; its apply moves U directly after V when asked to relocate, and
// otherwise changes nothing.
class RecordingBinary : public LocalSearchOperator<Node *, Node *>
{
    trova::search::Solution const *solution_ = nullptr;
    std::vector<std::string> improving_;
    bool relocates_;

  public:
    std::vector<std::string> log;

    explicit RecordingBinary(ProblemData const &data,
                             std::string const &improving = "",
                             bool relocates = false)
        : LocalSearchOperator(data),
          relocates_(relocates)
    {
        std::istringstream in(improving);
        for (std::string pair; in >> pair;)
            improving_.push_back(pair);
    }

    void init(trova::search::Solution &solution) override
    {
        LocalSearchOperator::init(solution);
        solution_ = &solution;
    }

    [[nodiscard]] trova::search::Solution const &solution() const
    {
        return *solution_;
    }

    std::pair<Cost, bool> evaluate(Node *U,
                                   Node *V,
                                   CostEvaluator const &) override
    {
        ++numEvaluated_;
        std::ostringstream pair;
        pair << U->activity() << '-';
        if (V->isDepot())
            pair << 'S' << solution_->routeIndex(V->route());
        else
            pair << V->activity();
        log.push_back(pair.str());

        auto const found = std::ranges::find(improving_, log.back());
        if (found == improving_.end())
            return {Cost(0), false};

        improving_.erase(found);
        return {Cost(-1), true};
    }

    void apply(Node *U, Node *V) const override
    {
        ++numApplied_;
        if (relocates_)
        {
            U->route()->remove(U->idx());
            V->route()->insert(V->idx() + 1, U);
        }
    }

    [[nodiscard]] std::string_view name() const override
    {
        return "RecordingBinary";
    }
};

// The activity order a local search's shuffle(rng) gives, obtained with a
// copy of the generator: the perturbation count draws first, then the
// search space shuffles.
std::vector<Activity> shuffledOrder(ProblemData const &data,
                                    Neighbours const &neighbours,
                                    RandomNumberGenerator rng)
{
    rng();
    SearchSpace space(data, neighbours);
    space.shuffle(rng);
    return space.activityOrder();
}

void expectEqualStatistics(trova::search::SearchStatistics const &actual,
                           std::uint64_t numEvaluated,
                           std::uint64_t numApplied,
                           std::uint64_t numSolutionUpdates)
{
    EXPECT_EQ(actual.numEvaluated, numEvaluated);
    EXPECT_EQ(actual.numApplied, numApplied);
    EXPECT_EQ(actual.numSolutionUpdates, numSolutionUpdates);
}

CostEvaluator const unitCosts({}, 1, 1);
}  // namespace

TEST(LocalSearch, ConstructionAndNeighbourLists)
{
    auto const data = lineInstance(true, {1});
    PerturbationManager manager(PerturbationParams(1, 1));

    tiny::expectThrows<std::runtime_error>(
        [&]
        {
            LocalSearch(data, lists("C0: C1; C1: C0; C2: C0"), manager);
        },
        "Neighbourhood dimension does not match problem dimension.");

    auto const valid = lists("C0: C1; C1: C0; C2: C0; C3: C2");
    LocalSearch search(data, valid, manager);
    EXPECT_EQ(search.neighbours(), valid);
    EXPECT_TRUE(search.unaryOperators().empty());
    EXPECT_TRUE(search.binaryOperators().empty());
    expectEqualStatistics(search.statistics(), 0, 0, 0);

    tiny::expectThrows<std::runtime_error>(
        [&]
        {
            search.setNeighbours(lists("C0: C1; C1: C0"));
        },
        "Neighbourhood dimensions do not match.");
    EXPECT_EQ(search.neighbours(), valid);

    // Registration appends, without any check for duplicates.
    RecordingUnary unary(data);
    RecordingBinary binary(data);
    search.addOperator(unary);
    search.addOperator(unary);
    search.addOperator(binary);
    EXPECT_EQ(search.unaryOperators().size(), 2);
    ASSERT_EQ(search.binaryOperators().size(), 1);
    EXPECT_EQ(search.binaryOperators()[0], &binary);
}

TEST(LocalSearch, ShuffleDrawsForCountOrdersAndOperatorLists)
{
    auto const data = lineInstance(false, {1, 1});
    auto const neighbours = lists("C0: C1; C1: C0; C2: C0; C3: C2");
    auto const input = solutionOf(data, "C0 C1 C2 C3");

    for (std::uint32_t seed = 1; seed != 10; ++seed)
    {
        PerturbationManager manager(PerturbationParams(1, 9));
        LocalSearch search(data, neighbours, manager);

        std::vector<std::unique_ptr<RecordingUnary>> unary;
        std::vector<std::unique_ptr<RecordingBinary>> binary;
        std::vector<LocalSearch::UnaryOperator *> unaryList;
        std::vector<LocalSearch::BinaryOperator *> binaryList;
        for (std::size_t idx = 0; idx != 3; ++idx)
        {
            unary.push_back(std::make_unique<RecordingUnary>(data));
            binary.push_back(std::make_unique<RecordingBinary>(data));
            unaryList.push_back(unary.back().get());
            binaryList.push_back(binary.back().get());
            search.addOperator(*unary.back());
            search.addOperator(*binary.back());
        }

        RandomNumberGenerator rng(seed);
        RandomNumberGenerator mirror(seed);
        search.shuffle(rng);

        auto const count = 1 + mirror.randBelow(9);
        SearchSpace space(data, neighbours);
        space.shuffle(mirror);
        mirror.shuffle(unaryList.begin(), unaryList.end());
        mirror.shuffle(binaryList.begin(), binaryList.end());

        EXPECT_EQ(manager.numPerturbations(), count);
        EXPECT_EQ(search.unaryOperators(), unaryList);
        EXPECT_EQ(search.binaryOperators(), binaryList);
        EXPECT_EQ(rng.state(), mirror.state());

        // The sweep takes the activities up in the shuffled order.
        std::vector<std::string> order;
        for (auto const &activity : space.activityOrder())
            order.push_back(textOf(activity));

        auto const result = search(input, unitCosts, true);
        EXPECT_EQ(joined(unary[0]->log), joined(order));
        EXPECT_EQ(result, input);
    }
}

// The granular sweep: pairs with routed neighbours, the start depot of a
// neighbour's route when that neighbour comes first, and the first empty
// route of each vehicle type. After the first sweep a pair comes back only
// when one of its routes has changed since U was last taken up.
TEST(LocalSearch, SweepFollowsNeighboursDepotsAndTimestamps)
{
    // Routes 0 to 2 are of type 0, routes 3 and 4 of type 1.
    auto const data = lineInstance(false, {3, 2});
    PerturbationManager manager(PerturbationParams(1, 1));
    LocalSearch search(
        data, lists("C0: C1 C3 C2; C1: C0 C2; C2: C0 C1; C3: C0"), manager);

    RecordingUnary unary(data);
    RecordingBinary binary(data, "C0-C1");
    search.addOperator(unary);
    search.addOperator(binary);

    auto const input = solutionOf(data, "C0 C1; C2");
    auto const result = search(input, unitCosts, true);

    std::string const firstSweep = "C0-C1 C0-C2 C0-S1 C0-S2 C0-S3 "
                                   "C1-C0 C1-S0 C1-C2 C1-S1 C1-S2 C1-S3 "
                                   "C2-C0 C2-S0 C2-C1 C2-S2 C2-S3 "
                                   "C3-C0 C3-S0 C3-S2 C3-S3";
    std::string const secondSweep = "C0-C1 C0-C2 C0-S1 C0-S2 C0-S3 "
                                    "C1-S2 C1-S3 C2-S2 C2-S3 C3-S2 C3-S3";

    EXPECT_EQ(joined(binary.log), firstSweep + " " + secondSweep);
    EXPECT_EQ(joined(unary.log), "C0 C1 C2 C3 C0 C1 C2 C3");
    EXPECT_EQ(result, input);

    auto const numEvaluated = unary.numEvaluated() + binary.numEvaluated();
    EXPECT_EQ(numEvaluated, 8 + 31);
    expectEqualStatistics(search.statistics(), numEvaluated, 1, 1);

    // New lists take effect in the next run; no move improves any more.
    auto const other = lists("C0: C2; C1: C2; C2: C0; C3: C1");
    search.setNeighbours(other);
    EXPECT_EQ(search.neighbours(), other);

    binary.log.clear();
    EXPECT_EQ(search(input, unitCosts, true), input);
    EXPECT_EQ(joined(binary.log),
              "C0-C2 C0-S1 C0-S2 C0-S3 C1-C2 C1-S1 C1-S2 C1-S3 "
              "C2-C0 C2-S0 C2-S2 C2-S3 C3-C1 C3-S2 C3-S3");
    expectEqualStatistics(search.statistics(), 4 + 15, 0, 0);
}

// A move that leaves only a reload depot in a route makes the update clear
// it, so the route is back to its two depots.
TEST(LocalSearch, EmptiedRoutesLoseTheirReloadDepots)
{
    auto const data = lineInstance(false, {2}, false, {}, {0});
    PerturbationManager manager(PerturbationParams(1, 1));
    LocalSearch search(data, lists("C0: C1; C1: C0; C2: C0; C3: C0"), manager);

    // C0 goes to the empty route 1, then C1 follows it there.
    RecordingBinary binary(data, "C0-S1 C1-C0", true);
    search.addOperator(binary);

    auto const input
        = trova::Solution(data, {trova::Route(data, acts("C0 D0 C1"), 0)});
    auto const result = search(input, unitCosts, true);

    EXPECT_EQ(result, solutionOf(data, "C0 C1"));
    EXPECT_EQ(binary.numApplied(), 2);
    EXPECT_EQ(binary.solution().routes()[0].size(), 2);
}

// Without perturbations nothing is marked or unmarked: a fresh search takes
// up only what the repair marks, and marks of earlier runs persist.
TEST(LocalSearch, ZeroPerturbationsTakeUpOnlyMarkedActivities)
{
    auto const data = lineInstance(true, {1});
    PerturbationManager manager(PerturbationParams(0, 0));
    LocalSearch search(
        data, lists("C0: C1; C1: C0; C2: C1; C3: C2 C0"), manager);

    RecordingUnary unary(data);
    RecordingBinary binary(data, "C2-C1");
    search.addOperator(unary);
    search.addOperator(binary);

    // The required C3 is missing: the repair puts it after C2 although that
    // raises the cost, and marks it and C2. The move at (C2, C1) marks both
    // and their route neighbours, so C0 and C1 come up in the next sweep,
    // where C3's pairs are left out as its route has not changed since.
    auto const input = solutionOf(data, "C0 C1 C2");
    auto const repaired = search(input, unitCosts, false);
    EXPECT_EQ(repaired, solutionOf(data, "C0 C1 C2 C3"));
    EXPECT_GT(unitCosts.penalisedCost(repaired),
              unitCosts.penalisedCost(input));
    EXPECT_EQ(joined(unary.log), "C2 C3 C0 C1 C2 C3");
    EXPECT_EQ(joined(binary.log),
              "C2-C1 C3-C2 C3-C0 C3-S0 C0-C1 C1-C0 C1-S0 C2-C1");
    expectEqualStatistics(search.statistics(), 6 + 8, 1, 2);

    EXPECT_EQ(search(repaired, unitCosts, true), repaired);  // marks all
    unary.log.clear();
    EXPECT_EQ(search(repaired, unitCosts, false), repaired);
    EXPECT_EQ(joined(unary.log), "C0 C1 C2 C3");
    expectEqualStatistics(search.statistics(), 4 + binary.numEvaluated(), 0, 0);
}

TEST(LocalSearch, WithoutOperatorsStillPerturbsAndRepairs)
{
    // Repair of a missing required client and a missing required shipment.
    {
        auto const data = lineInstance(true, {2}, true);
        PerturbationManager manager(PerturbationParams(1, 1));
        LocalSearch search(
            data, lists("C0: C1; C1: C0; C2: C1; C3: C2; L0: C0"), manager);

        auto const result
            = search(solutionOf(data, "C0 C1 C2"), unitCosts, true);
        EXPECT_TRUE(result.isComplete());
        EXPECT_EQ(result.numClients(), 4);
        EXPECT_EQ(result.numShipments(), 1);
        expectEqualStatistics(search.statistics(), 0, 0, 2);
    }

    // The perturbation alone, as the manager does it by itself.
    {
        auto const data = lineInstance(false, {2});
        auto const neighbours = lists("C0: C3 C1; C1: C0; C2: C1; C3: C2");
        auto const input = solutionOf(data, "C0 C1; C2");

        PerturbationManager manager(PerturbationParams(3, 3));
        LocalSearch search(data, neighbours, manager);
        auto const result = search(input, unitCosts, false);

        trova::search::Solution solution(data);
        SearchSpace space(data, neighbours);
        solution.load(input);
        manager.perturb(solution, space, unitCosts);

        EXPECT_EQ(result, solution.unload());
        EXPECT_NE(result, input);
        expectEqualStatistics(search.statistics(), 0, 0, 0);
    }
}

// Several routed clients of one group: the repair keeps the one that comes
// last in the activity order, whatever the costs. A required group without
// a routed client gets the first of its clients in that order.
TEST(LocalSearch, GroupRepairFollowsTheActivityOrder)
{
    auto const neighbours
        = lists("C0: C1 C2 C3; C1: C0 C2 C3; C2: C0 C1 C3; C3: C0 C1 C2");
    auto const members = acts("C0 C1 C2");

    for (bool const required : {false, true})
    {
        auto const data = lineInstance(
            true, {2}, false, trova::ClientGroup({0, 1, 2}, required));
        auto const input = solutionOf(data, "C3");

        std::set<std::string> survivors;
        for (std::uint32_t seed = 1; seed != 13; ++seed)
        {
            // When optional, the group comes in whole: four perturbations
            // take C3 out and put every member in, and the repair brings C3
            // back. When required, the exhaustive run only repairs.
            PerturbationManager manager(PerturbationParams(4, 4));
            LocalSearch search(data, neighbours, manager);
            RandomNumberGenerator rng(seed);
            auto const order = shuffledOrder(data, neighbours, rng);
            search.shuffle(rng);

            auto const result = search(input, unitCosts, required);

            std::vector<Activity> inOrder;
            for (auto const &activity : order)
                if (std::ranges::count(members, activity))
                    inOrder.push_back(activity);
            auto const expected = required ? inOrder.front() : inOrder.back();

            ASSERT_EQ(result.numRoutes(), 1);
            std::vector<std::string> visited;
            for (auto const &entry : result.routes()[0].schedule())
                if (entry.activity().type == ActivityType::CLIENT)
                    visited.push_back(textOf(entry.activity()));
            std::ranges::sort(visited);

            std::vector<std::string> wanted = {"C3", textOf(expected)};
            std::ranges::sort(wanted);
            EXPECT_EQ(visited, wanted) << seed;
            survivors.insert(textOf(expected));

            EXPECT_EQ(search.statistics().numSolutionUpdates, required ? 1 : 3);
        }

        EXPECT_GT(survivors.size(), 1);
    }
}

// Taking a client of an optional group out of one route makes its
// group-mates insertable into any other route: their pairs are tried again
// although neither route of the pair has changed. From "C0; C1 C3" the
// search removes C3 (prize 1) from the second route, and only then may C2
// (prize 50, at C0's place) go next to C0 in the first.
TEST(LocalSearch, GroupMatesAreRetriedAfterARemoval)
{
    tiny::Instance inst;
    inst.clients = {
        tiny::Visit{.location = 1},
        tiny::Visit{.location = 2},
        tiny::Visit{.location = 1, .prize = 50, .required = false, .group = 0},
        tiny::Visit{.location = 3, .prize = 1, .required = false, .group = 0}};
    inst.groups = {trova::ClientGroup({2, 3}, false)};
    inst.vehicleTypes
        = {tiny::Vehicle{.numAvailable = 2, .unitDistanceCost = 1}};
    inst.distances = {0,
                      5,
                      5,
                      6,  //
                      5,
                      0,
                      100,
                      100,  //
                      5,
                      100,
                      0,
                      3,  //
                      6,
                      100,
                      3,
                      0};
    auto const data = inst.build();

    trova::search::InsertOptionalClient insert(data);
    trova::search::RemoveOptionalClient remove(data);
    PerturbationManager manager(PerturbationParams(1, 1));
    LocalSearch search(
        data,
        lists("C0: C1 C2 C3; C1: C0 C2 C3; C2: C0 C1 C3; C3: C0 C1 C2"),
        manager);
    search.addOperator(remove);
    search.addOperator(insert);

    auto const result = search(solutionOf(data, "C0; C1 C3"), unitCosts, true);
    EXPECT_EQ(unitCosts.penalisedCost(result), Cost(21));
}

namespace
{
// Clients scattered over a 50 by 50 grid (Manhattan distances), most with
// time windows, all with demands; a small cheap vehicle type and a large
// dear one with a shorter shift.
// With two load dimensions and two profiles, the second vehicle type
// travels on its own matrices (the same distances, other durations), leaves
// loaded and may work paid overtime, and amounts have a second, bulkier
// dimension.
// With severalWindows, a client with a window gets a second one later.
ProblemData randomInstance(std::uint32_t seed,
                           std::size_t numClients,
                           std::size_t numDims = 1,
                           std::size_t numProfiles = 1,
                           bool severalWindows = false)
{
    RandomNumberGenerator rng(seed);
    std::vector<std::int64_t> xs;
    std::vector<std::int64_t> ys;
    for (std::size_t idx = 0; idx <= numClients; ++idx)
    {
        xs.push_back(static_cast<std::int64_t>(rng.randBelow(50)));
        ys.push_back(static_cast<std::int64_t>(rng.randBelow(50)));
    }

    tiny::Instance instance;
    instance.distances = tiny::manhattan(xs, ys);

    for (std::size_t idx = 0; idx != numClients; ++idx)
    {
        tiny::Visit visit{.location = idx + 1};
        visit.service = static_cast<std::int64_t>(rng.randBelow(5));
        visit.delivery = {1 + static_cast<std::int64_t>(rng.randBelow(6))};
        visit.pickup = {0};
        if (rng.randBelow(3) != 0)
        {
            visit.twEarly = static_cast<std::int64_t>(rng.randBelow(150));
            visit.twLate = visit.twEarly + 20
                           + static_cast<std::int64_t>(rng.randBelow(60));
            if (severalWindows)
            {
                auto const gap
                    = 10 + static_cast<std::int64_t>(rng.randBelow(60));
                visit.windows = {{visit.twEarly, visit.twLate},
                                 {visit.twLate + gap, visit.twLate + gap + 30}};
            }
        }
        if (numDims == 2)
        {
            visit.delivery.push_back(
                static_cast<std::int64_t>(rng.randBelow(8)));
            visit.pickup.push_back(static_cast<std::int64_t>(rng.randBelow(3)));
        }
        instance.clients.push_back(visit);
    }

    tiny::Vehicle first{.numAvailable = 3,
                        .capacity = {12},
                        .fixedCost = 30,
                        .unitDistanceCost = 1};
    tiny::Vehicle second{.numAvailable = 2,
                         .capacity = {25},
                         .fixedCost = 60,
                         .twLate = 250,
                         .unitDistanceCost = 2,
                         .unitDurationCost = 1};
    if (numDims == 2)
    {
        first.capacity.push_back(14);
        second.capacity.push_back(9);
        second.initialLoad = {2, 3};
    }
    if (numProfiles == 2)
    {
        second.shiftDuration = 120;
        second.maxOvertime = 40;
        second.unitOvertimeCost = 2;
    }
    instance.vehicleTypes = {first, second};
    auto data = instance.build();
    if (numProfiles == 1)
        return data;

    second.profile = 1;

    // The second profile: the same streets at a slower, uneven pace.
    auto durations = instance.distances;
    for (auto &value : durations)
        value = 2 * value + (value == 0 ? 0 : rng.randBelow(5));
    return data.replace(
        std::nullopt,
        std::nullopt,
        std::nullopt,
        std::vector<trova::VehicleType>{first, second},
        std::vector{data.distanceMatrix(0), data.distanceMatrix(0)},
        std::vector{data.durationMatrix(0),
                    tiny::square<trova::Duration>(durations)});
}

// Integral weights keep every penalty exact.
CostEvaluator const weights({20}, 6, 0);

using Searcher = searchers::Searcher<>;

// Evaluated and applied counts summed over the binary operators.
std::pair<std::uint64_t, std::uint64_t> operatorSums(LocalSearch const &search)
{
    std::pair<std::uint64_t, std::uint64_t> sums = {0, 0};
    for (auto const *op : search.binaryOperators())
    {
        sums.first += op->numEvaluated();
        sums.second += op->numApplied();
    }
    return sums;
}
}  // namespace

TEST(LocalSearch, RunsAreReproducibleAndLeaveTheInputAlone)
{
    auto const data = randomInstance(7, 12);
    auto const neighbours = trova::search::computeNeighbours(
        data, trova::search::NeighbourhoodParams(0.2, 5, true));

    Searcher first(data, neighbours);
    Searcher second(data, neighbours);
    RandomNumberGenerator rngFirst(42);
    RandomNumberGenerator rngSecond(42);

    RandomNumberGenerator start(3);
    trova::Solution current(data, start);
    for (std::size_t run = 0; run != 6; ++run)
    {
        auto const copy = current;
        first.localSearch.shuffle(rngFirst);
        second.localSearch.shuffle(rngSecond);

        auto const exhaustive = run % 3 == 0;
        auto const one = first.localSearch(current, weights, exhaustive);
        auto const other = second.localSearch(current, weights, exhaustive);

        EXPECT_EQ(one, other) << run;
        EXPECT_EQ(textOf(plansOf(one)), textOf(plansOf(other))) << run;
        EXPECT_EQ(current, copy) << run;

        auto const stats = first.localSearch.statistics();
        auto const others = second.localSearch.statistics();
        EXPECT_EQ(stats.numEvaluated, others.numEvaluated);
        EXPECT_EQ(stats.numApplied, others.numApplied);
        current = one;
    }
}

// A rerun continues from what the last run returned, without loading it.
TEST(LocalSearch, RerunContinuesFromTheLastResult)
{
    auto const data = randomInstance(11, 12);
    Searcher searcher(data);
    auto &search = searcher.localSearch;
    EXPECT_THROW(static_cast<void>(search.rerun(weights, true)),
                 std::logic_error);

    RandomNumberGenerator rng(5);
    search.shuffle(rng);
    auto current = search(trova::Solution(data, rng), weights, true);

    // A local optimum stays one, so its state must be what was returned.
    auto const again = search.rerun(weights, true);
    EXPECT_EQ(weights.penalisedCost(again), weights.penalisedCost(current));

    // Perturbed reruns each start from the previous result.
    for (std::size_t run = 0; run != 20; ++run)
    {
        search.shuffle(rng);
        auto const next = search.rerun(weights, false);
        EXPECT_EQ(next.numClients(), data.numClients());
        EXPECT_TRUE(next.isComplete());
        current = next;
    }
}

// After an exhaustive run no single relocation of a client (to any position
// of any route, or to a new route of an unused vehicle) and no exchange of
// two clients lowers the penalised cost. The instances have one trip per
// route and no shipments or groups, so these are exactly the moves that
// Relocate1 and Swap11 can make when every client neighbours every other.
// Every cost is that of the solution evaluated from scratch.
// Adds to numRoutes the routes of the result per vehicle type.
static void expectExhaustiveRunLocallyOptimal(
    ProblemData const &data,
    CostEvaluator const &weights,
    std::uint32_t seed,
    std::vector<std::size_t> &numRoutes)
{
    Searcher searcher(data);

    RandomNumberGenerator rng(seed);
    trova::Solution const initial(data, rng);
    searcher.localSearch.shuffle(rng);
    auto const result = searcher.localSearch(initial, weights, true);

    // Every applied move is one update; nothing needed repair.
    auto const stats = searcher.localSearch.statistics();
    auto const [numEvaluated, numApplied] = operatorSums(searcher.localSearch);
    EXPECT_EQ(stats.numEvaluated, numEvaluated);
    EXPECT_EQ(stats.numApplied, numApplied);
    EXPECT_EQ(stats.numSolutionUpdates, numApplied);
    EXPECT_LE(weights.penalisedCost(result), weights.penalisedCost(initial));

    auto const plans = plansOf(result);
    auto const cost = weights.penalisedCost(result);
    ASSERT_EQ(costOf(data, weights, plans), cost);

    auto const used = numUsed(data, plans);
    numRoutes.resize(used.size());
    for (std::size_t type = 0; type != used.size(); ++type)
        numRoutes[type] += used[type];

    {
        SCOPED_TRACE("seed " + std::to_string(seed));
        plans::expectNoImprovingMove(data, weights, plans, cost);
    }

    // A local optimum stays as it is.
    EXPECT_EQ(searcher.localSearch(result, weights, true), result);
    EXPECT_EQ(searcher.localSearch.statistics().numApplied, 0);
}

TEST(LocalSearch, ExhaustiveRunIsLocallyOptimal)
{
    std::vector<std::size_t> numRoutes;
    for (std::uint32_t seed = 1; seed != 16; ++seed)
        expectExhaustiveRunLocallyOptimal(
            randomInstance(seed, 6 + seed % 6), weights, seed, numRoutes);
}

// The same with two load dimensions and two profiles: the second vehicle
// type's routes run on their own durations, with an initial load and paid
// overtime, and every move is priced in both dimensions.
TEST(LocalSearch, ExhaustiveRunIsLocallyOptimalWithTwoLoadsAndProfiles)
{
    CostEvaluator const twoLoads({20, 15}, 6, 0);
    std::vector<std::size_t> numRoutes;
    for (std::uint32_t seed = 1; seed != 16; ++seed)
    {
        auto const data = randomInstance(seed, 6 + seed % 6, 2, 2);
        ASSERT_EQ(data.numLoadDimensions(), 2);
        ASSERT_EQ(data.numProfiles(), 2);
        expectExhaustiveRunLocallyOptimal(data, twoLoads, seed, numRoutes);
    }

    // Both types, and so both profiles, take part in the optima.
    EXPECT_GT(numRoutes[0], 0U);
    EXPECT_GT(numRoutes[1], 0U);
}

// The same with skills and stop limits, next to one and two load
// dimensions: some clients need a skill of one type only, and each type
// makes few stops, so that the optimum pays excess stops or keeps out of
// routes that may not take a client.
TEST(LocalSearch, ExhaustiveRunIsLocallyOptimalWithSkillsAndStopLimits)
{
    std::size_t numRestricted = 0;
    std::size_t numExcess = 0;
    for (std::size_t const dims : {1u, 2u})
    {
        CostEvaluator const priced(std::vector<double>(dims, 20), 6, 0, 9);
        std::vector<std::size_t> numRoutes;
        for (std::uint32_t seed = 1; seed != 16; ++seed)
        {
            RandomNumberGenerator rng(seed);
            auto const data = skill_rules::withSkills(
                randomInstance(seed, 6 + seed % 6, dims, dims),
                rng,
                2,
                0.6,
                {3, 4});
            for (std::size_t client = 0; client != data.numClients(); ++client)
                numRestricted += !data.serves(
                    0, trova::Activity(trova::ActivityType::CLIENT, client));

            expectExhaustiveRunLocallyOptimal(data, priced, seed, numRoutes);

            RandomNumberGenerator again(seed);
            Searcher searcher(data);
            searcher.localSearch.shuffle(again);
            auto const result = searcher.localSearch(
                trova::Solution(data, again), priced, true);
            EXPECT_EQ(skill_rules::skillFaults(data, result), "");
            numExcess += result.excessStops();
        }
    }

    EXPECT_GT(numRestricted, 10u);
    EXPECT_GT(numExcess, 0u);
}

// The same with two windows at most clients, in one and two load
// dimensions: every move is priced by duration profiles, and the optimum
// holds against the brute-force moves priced from scratch.
TEST(LocalSearch, ExhaustiveRunIsLocallyOptimalWithTwoWindowsPerStop)
{
    CostEvaluator const twoLoads({20, 15}, 6, 0);
    for (std::size_t numDims : {1, 2})
    {
        std::vector<std::size_t> numRoutes;
        for (std::uint32_t seed = 1; seed != 12; ++seed)
        {
            auto const data
                = randomInstance(seed, 6 + seed % 5, numDims, 1, true);
            ASSERT_TRUE(data.hasMultipleWindows());
            expectExhaustiveRunLocallyOptimal(
                data, numDims == 1 ? weights : twoLoads, seed, numRoutes);
        }
    }
}

// The same with breaks on the first vehicle type, one or two each, in one
// and two windows per stop: every move is priced with the breaks placed
// where they cost least, and the optimum holds against the brute-force
// moves priced from scratch.
TEST(LocalSearch, ExhaustiveRunIsLocallyOptimalWithBreaks)
{
    std::vector<std::size_t> numRoutes;
    for (std::uint32_t seed = 1; seed != 14; ++seed)
    {
        RandomNumberGenerator rng(seed);
        auto const data = break_rules::withBreaks(
            randomInstance(seed, 6 + seed % 5, 1, 1, seed % 3 == 0), rng, 250);
        ASSERT_TRUE(data.hasBreaks());
        expectExhaustiveRunLocallyOptimal(data, weights, seed, numRoutes);
    }
    EXPECT_GT(numRoutes[0], 10u);
}

// A run ended by the stop callback returns a solution with the moves made so
// far, asks nothing more once told to stop, and leaves the search as a fresh
// one: the next run from the stopped result ends where a new search ends.
TEST(LocalSearch, StopCallbackEndsRunsCleanly)
{
    for (std::uint32_t seed = 1; seed != 6; ++seed)
    {
        auto const data = randomInstance(seed, 14);
        RandomNumberGenerator rng(seed);
        trova::Solution const initial(data, rng);

        Searcher plain(data);
        auto const full = plain.localSearch(initial, weights, true);

        // Never stopping changes nothing.
        Searcher patient(data);
        std::size_t asked = 0;
        patient.localSearch.setStopCallback(
            [&]
            {
                return ++asked, false;
            });
        EXPECT_EQ(patient.localSearch(initial, weights, true), full);
        EXPECT_FALSE(patient.localSearch.stopped());
        EXPECT_GT(asked, 14u);  // the repair asks once per client

        for (std::size_t const limit : {1, 15, 20, 40})
        {
            Searcher stopping(data);
            std::size_t calls = 0;
            stopping.localSearch.setStopCallback(
                [&]
                {
                    return ++calls == limit;
                });

            auto const partial = stopping.localSearch(initial, weights, true);
            ASSERT_TRUE(stopping.localSearch.stopped()) << seed << " " << limit;
            EXPECT_EQ(calls, limit);

            // Only improving moves were made, and the result is what its
            // routes cost.
            auto const cost = weights.penalisedCost(partial);
            EXPECT_LE(cost, weights.penalisedCost(initial));
            EXPECT_EQ(costOf(data, weights, plansOf(partial)), cost);

            stopping.localSearch.setStopCallback({});
            Searcher fresh(data);
            EXPECT_EQ(stopping.localSearch(partial, weights, true),
                      fresh.localSearch(partial, weights, true))
                << seed << " " << limit;
            EXPECT_FALSE(stopping.localSearch.stopped());
        }
    }
}

// A stop during the structural repair leaves the rest unrouted; the next
// run repairs it.
TEST(LocalSearch, StopDuringRepairKeepsASolution)
{
    auto const data = lineInstance(true, {2}, true);
    PerturbationManager manager(PerturbationParams(1, 1));
    LocalSearch search(
        data, lists("C0: C1; C1: C0; C2: C1; C3: C2; L0: C0"), manager);
    search.setStopCallback(
        []
        {
            return true;
        });

    auto const stopped = search(solutionOf(data, "C0"), unitCosts, true);
    EXPECT_TRUE(search.stopped());
    EXPECT_EQ(stopped.numClients(), 1);
    EXPECT_FALSE(stopped.isComplete());

    search.setStopCallback({});
    auto const repaired = search(stopped, unitCosts, true);
    EXPECT_FALSE(search.stopped());
    EXPECT_TRUE(repaired.isComplete());
}
