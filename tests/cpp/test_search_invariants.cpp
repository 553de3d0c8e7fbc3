// Many perturbation runs with every operator on a rich random instance:
// the structural rules hold after each run, every applied move changes the
// search's own cost by exactly its delta, and the result re-evaluates to the
// cost the search arrived at.

#include "cost_evaluator.h"
#include "plans.h"
#include "random_number_generator.h"
#include "rich_instance.h"
#include "route.h"
#include "search/local_search.h"
#include "search/local_search_operator.h"
#include "search/neighbourhood.h"
#include "search/operator_set.h"
#include "search/perturbation.h"
#include "search/solution.h"
#include "solution.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

using rich::faults;
using rich::richInstance;
using trova::Cost;
using trova::CostEvaluator;
using trova::RandomNumberGenerator;
using trova::search::LocalSearch;
using trova::search::LocalSearchOperator;
using trova::search::OperatorSet;
using trova::search::PerturbationManager;
using trova::search::PerturbationParams;

namespace
{
using Node = trova::search::Route::Node;

// The search's own cost before each applied move, checked against the
// cost before the previous move plus that move's delta.
struct Ledger
{
    trova::search::Solution *solution = nullptr;
    CostEvaluator const *costEvaluator = nullptr;
    Cost delta = Cost(0);
    std::optional<Cost> expected;
    std::map<std::string, std::size_t> applied;
    std::size_t numMismatches = 0;

    std::size_t numEmptyMismatches = 0;

    // The first empty route of each type, by a plain scan in index order.
    void checkFirstEmptyRoutes();

    void beforeApply(std::string_view name)
    {
        checkFirstEmptyRoutes();
        auto const now = costEvaluator->penalisedCost(*solution);
        if (expected && now != *expected)
            ++numMismatches;
        expected = now + delta;
        ++applied[std::string(name)];
    }
};

void Ledger::checkFirstEmptyRoutes()
{
    auto &routes = solution->routes();
    for (std::size_t idx = 0; idx != routes.size();)
    {
        auto const type = routes[idx].vehicleType();
        auto const first = idx;
        trova::search::Route *plain = nullptr;
        for (; idx != routes.size() && routes[idx].vehicleType() == type; ++idx)
            if (!plain && routes[idx].empty())
                plain = &routes[idx];

        if (solution->firstEmptyRoute(type, first) != plain)
            ++numEmptyMismatches;
    }
}

// Passes every call on to an operator of the set, and tells the ledger.
template <typename... Args> class Recording
    : public LocalSearchOperator<Args...>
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

// The rich instance with every operator's search; operators are added by
// the tests.
struct RichSearch
{
    trova::ProblemData const data;

    explicit RichSearch(trova::ProblemData instance = richInstance(2024))
        : data(std::move(instance))
    {
    }
    OperatorSet operators{data};
    PerturbationManager manager{PerturbationParams(1, 8)};
    LocalSearch search{
        data,
        trova::search::computeNeighbours(
            data, trova::search::NeighbourhoodParams(0.2, 8, true)),
        manager};
};
}  // namespace

// Runs numRuns perturbation runs with every operator recorded, checking
// each as it goes; returns the ledger of the applied moves.
void checkRuns(RichSearch &rich, std::size_t numRuns, Ledger &ledger)
{
    auto const &data = rich.data;
    auto &operators = rich.operators;
    auto &search = rich.search;

    std::vector<std::unique_ptr<Recording<Node *>>> unary;
    std::vector<std::unique_ptr<Recording<Node *, Node *>>> binary;
    for (auto const &op : operators.unary())
        search.addOperator(*unary.emplace_back(
            std::make_unique<Recording<Node *>>(*op, ledger)));
    for (auto const &op : operators.binary())
        search.addOperator(*binary.emplace_back(
            std::make_unique<Recording<Node *, Node *>>(*op, ledger)));

    // Every operator the table has for such an instance.
    EXPECT_EQ(unary.size() + binary.size(), 19u);
    if (unary.size() + binary.size() != 19u)
        return;

    CostEvaluator const costEvaluator({20}, 6, 4);
    RandomNumberGenerator rng(99);
    trova::Solution start(data, rng);
    auto current = search(start, costEvaluator, true);
    auto best = costEvaluator.penalisedCost(current);

    for (std::size_t run = 0; run != numRuns; ++run)
    {
        search.shuffle(rng);
        auto const result = search(current, costEvaluator, false);
        auto const cost = costEvaluator.penalisedCost(result);
        ledger.checkFirstEmptyRoutes();  // the state the last lookups saw

        auto const fault = faults(data, result);
        ASSERT_EQ(fault, "") << "run " << run;
        ASSERT_EQ(ledger.numMismatches, 0u) << "run " << run;
        ASSERT_EQ(ledger.numEmptyMismatches, 0u) << "run " << run;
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
}

TEST(SearchInvariants, HoldOverManyPerturbationRuns)
{
    RichSearch rich;
    Ledger ledger;
    checkRuns(rich, 10'000, ledger);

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

// The same with two windows at each client that has one, every move
// priced by duration profiles.
TEST(SearchInvariants, HoldWithSeveralWindowsPerStop)
{
    RichSearch rich(richInstance(2024, true));
    ASSERT_TRUE(rich.data.hasMultipleWindows());
    Ledger ledger;
    checkRuns(rich, 2'000, ledger);
    EXPECT_GT(ledger.applied["RelocateShipment"], 0u);
}

// A run stopped at any moment, the structural repair included, still returns
// a valid solution: with groups, a perturbation may have routed a second
// member of a group, which the repair takes out even when told to stop.
TEST(SearchInvariants, StoppedRunsReturnValidSolutions)
{
    RichSearch rich;
    auto const &data = rich.data;
    auto &search = rich.search;
    rich.operators.addTo(search);

    CostEvaluator const costEvaluator({20}, 6, 4);
    RandomNumberGenerator rng(7);
    auto current = search(trova::Solution(data, rng), costEvaluator, true);

    std::size_t numStopped = 0;
    for (std::size_t run = 0; run != 3'000; ++run)
    {
        std::size_t calls = 0;
        auto const limit = 1 + rng.randBelow(40);
        search.setStopCallback(
            [&]
            {
                return ++calls >= limit;
            });
        search.shuffle(rng);
        std::optional<trova::Solution> result;
        ASSERT_NO_THROW(result = search(current, costEvaluator, false))
            << "run " << run;
        numStopped += search.stopped();
        current = *result;
    }
    EXPECT_GT(numStopped, 1'000u);

    // What a stop left undone, the next run repairs.
    search.setStopCallback({});
    EXPECT_EQ(faults(data, search(current, costEvaluator, true)), "");
}
