/*
 * Tests how a perturbation takes routed nodes out of a small solution and puts unrouted ones in,
 * and which activities it leaves marked promising. Routes and neighbour lists are written as short
 * strings, which Loaded turns into a search solution and a search space over the same data. A
 * perturbation then runs with a fixed count, so its outcome can be worked out by hand. Results are
 * read back as text or marks and compared with the expected ones, and where routes change the
 * cached costs are checked too.
 */
#include "cost_evaluator.h"
#include "random_number_generator.h"
#include "search/perturbation.h"
#include "search/search_space.h"
#include "search/solution.h"
#include "search_helpers.h"
#include "tiny_instance.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

using search_helpers::acts;
using search_helpers::lists;
using search_helpers::routed;
using search_helpers::routesText;
using search_helpers::solutionOf;
using trova::CostEvaluator;
using trova::ProblemData;
using trova::RandomNumberGenerator;
using trova::search::PerturbationManager;
using trova::search::PerturbationParams;
using trova::search::SearchSpace;

namespace
{
// Five clients and one shipment, all 10 apart, three vehicles of one type.
ProblemData instance()
{
    tiny::Instance instance;
    instance.distances.assign(8 * 8, 10);
    // Diagonal entries sit at idx * 8 + idx, so 0, 9, 18 and on to 63. They must go back to 0
    // after the fill, because ProblemData refuses a matrix with a nonzero diagonal.
    for (std::size_t idx = 0; idx != 8; ++idx)
        instance.distances[idx * 8 + idx] = 0;
    // Clients get locations 1 to 5 and the shipment 6 and 7, so no two visits share a location.
    for (std::size_t idx = 0; idx != 5; ++idx)
        instance.clients.push_back(tiny::Visit{.location = idx + 1});
    instance.shipments = {tiny::Parcel{.from = 6, .to = 7}};
    instance.vehicleTypes
        = {tiny::Vehicle{.numAvailable = 3, .unitDistanceCost = 1}};
    return instance.build();
}

// The activities that routed() is asked about; its answer keeps this order, so expected strings
// must follow it.
std::string const all = "C0 C1 C2 C3 C4 L0 U0";

// A loaded search solution with its search space.
struct Loaded
{
    // Must stay the first member: members are built in declaration order, and solution and space
    // are both constructed from it.
    ProblemData data = instance();
    trova::search::Solution solution{data};
    SearchSpace space;
    CostEvaluator costEvaluator{{}, 1, 1};

    Loaded(std::string const &routes, std::string const &neighbours)
        : space(data, lists(neighbours))
    {
        // The text routes are parsed into a plain solution first, which is then loaded into the
        // search solution.
        solution.load(solutionOf(data, routes));
    }

    void perturb(std::size_t count)
    {
        // Equal bounds pin the number of perturbations: a new manager starts at the minimum, so no
        // shuffle and no random numbers are needed.
        PerturbationManager(PerturbationParams(count, count))
            .perturb(solution, space, costEvaluator);
    }

    // Asks in a fixed order, so the text can be compared directly. U0 is not asked about, so a
    // mark on it would not show here.
    [[nodiscard]] std::string marked() const
    {
        std::ostringstream out;
        for (auto const &activity : acts("C0 C1 C2 C3 C4 L0"))
            if (space.isPromising(activity))
                out << (out.tellp() > 0 ? " " : "") << activity;
        return out.str();
    }

    // The routes' caches agree with a fresh evaluation.
    void expectUpdated() const
    {
        // unload() gives a separate solution whose cost is worked out without the search routes'
        // caches; a route left without an update after an edit would make the two differ.
        EXPECT_EQ(costEvaluator.penalisedCost(solution).get(),
                  costEvaluator.penalisedCost(solution.unload()).get());
    }
};

// Neighbour lists centred on C0, for tests in which their content does not matter much.
std::string const star = "C0: C1; C1: C0; C2: C0; C3: C0; C4: C0; L0: C0";
}  // namespace

TEST(PerturbationParams, BoundsAreChecked)
{
    struct Case
    {
        std::size_t min;
        std::size_t max;
        bool valid;
    };

    // Equal bounds are accepted, zero included; a minimum one above the maximum is already
    // refused.
    for (auto const &[min, max, valid] : std::vector<Case>{{0, 0, true},
                                                           {3, 3, true},
                                                           {2, 7, true},
                                                           {5, 4, false},
                                                           {1, 0, false}})
    {
        if (valid)
        {
            PerturbationParams const params(min, max);
            EXPECT_EQ(params.minPerturbations, min);
            EXPECT_EQ(params.maxPerturbations, max);
        }
        else
            tiny::expectThrows<std::invalid_argument>(
                [&]
                {
                    PerturbationParams(min, max);
                },
                "min_perturbations must be <= max_perturbations.");
    }
}

TEST(PerturbationManager, ShuffleDrawsOnceWithinTheBounds)
{
    struct Case
    {
        std::size_t min;
        std::size_t max;
    };

    for (auto const &[min, max] : std::vector<Case>{{3, 3}, {2, 7}, {0, 1}})
    {
        PerturbationManager manager(PerturbationParams(min, max));
        // Before any shuffle the count is the lower bound, which Loaded::perturb relies on.
        EXPECT_EQ(manager.numPerturbations(), min);

        for (std::uint32_t seed = 1; seed != 20; ++seed)
        {
            RandomNumberGenerator rng(seed);
            // A second generator with the same seed replays the draw expected of shuffle. For
            // bounds 2 and 7 that is randBelow(6), giving 0 to 5 and so a count of 2 to 7.
            RandomNumberGenerator mirror(seed);
            manager.shuffle(rng);

            // Equal bounds still consume one number.
            EXPECT_EQ(manager.numPerturbations(),
                      min + mirror.randBelow(max - min + 1));
            // Equal states show that shuffle drew exactly as much as the single call above, no
            // more and no less.
            EXPECT_EQ(rng.state(), mirror.state());
            EXPECT_GE(manager.numPerturbations(), min);
            EXPECT_LE(manager.numPerturbations(), max);
        }
    }
}

TEST(PerturbationManager, ZeroCountChangesNothing)
{
    Loaded setup("C0 C1; C2 L0 U0", star);
    // One mark is on an unrouted client and one on a routed delivery, so clearing or adding marks
    // for either kind would be noticed.
    setup.space.markPromising(acts("C3").front());
    setup.space.markPromising(acts("U0").front());
    auto const marks = setup.space.promising();
    auto const routes = routesText(setup.solution);

    setup.perturb(0);

    EXPECT_EQ(setup.space.promising(), marks);
    EXPECT_EQ(routesText(setup.solution), routes);
}

// Routed nodes are taken out per route group, in the order the groups were
// created, and only they and their route neighbours at that moment stay
// marked promising.
TEST(PerturbationManager, RemovesByGroupAndMarksOnlyTheDisturbedRegion)
{
    struct Case
    {
        std::size_t count;
        std::string routes;
        std::string marked;
    };

    // C0 lists C4 before C2, yet C2 shares C0's route. Taking C2 out second therefore shows that
    // removal goes by route group and not by list order.
    std::string const neighbours
        = "C0: C4 C2; C1: C0; C2: C0; C3: C0; C4: C0; L0: C0";

    for (auto const &[count, routes, marked] :
         std::vector<Case>{{1, "[C1 C2 C3][C4][]", "C0 C1"},
                           {2, "[C1 C3][C4][]", "C0 C1 C2 C3"},
                           {3, "[C1 C3][][]", "C0 C1 C2 C3 C4"}})
    {
        Loaded setup("C0 C1 C2 C3; C4", neighbours);
        // With everything marked beforehand, a mark that should have been cleared shows up in the
        // result, such as that of the unrouted L0.
        setup.space.markAllPromising();
        // With count 2, C0 goes first and marks itself and C1; C2 then marks itself with C1 and
        // C3, its neighbours at that moment. A count of 3 adds C4, which was alone in its route.
        setup.perturb(count);

        EXPECT_EQ(routesText(setup.solution), routes) << count;
        EXPECT_EQ(setup.marked(), marked) << count;
        setup.expectUpdated();
    }
}

TEST(PerturbationManager, CountsShipmentsOnceAndInsertsUnroutedNodes)
{
    struct Case
    {
        std::string routes;
        std::string neighbours;
        std::size_t count;
        std::string routed;
    };

    // C0's list names the shipment twice (through its delivery first) and
    // the unrouted C3 before the routed C1: C0, the shipment and C1 go out
    // first as one route group, then C3 comes in. C1 and C0 add nothing
    // new, C2 and C4 follow, and then every node has been disturbed.
    std::string const list
        = "C0: U0 L0 C3 C1; C1: C0; C2: C4; C3: C0; C4: C2; L0: C0";

    // Each row goes one step further: C0 out, the shipment out as one step, C1 out, C3 in, C2 out,
    // C4 in. That makes six steps for five clients and one shipment, so a count of 100 ends like
    // 6.
    std::vector<Case> const cases = {
        {"C0 C1 L0 U0; C2", list, 1, "C1 C2 L0 U0"},
        {"C0 C1 L0 U0; C2", list, 2, "C1 C2"},
        {"C0 C1 L0 U0; C2", list, 3, "C2"},
        {"C0 C1 L0 U0; C2", list, 4, "C2 C3"},
        {"C0 C1 L0 U0; C2", list, 5, "C3"},
        {"C0 C1 L0 U0; C2", list, 6, "C3 C4"},
        {"C0 C1 L0 U0; C2", list, 100, "C3 C4"},
        // An unrouted shipment reached through its delivery comes in whole.
        {"C0", "C0: U0; C1: C0; C2: C0; C3: C0; C4: C0; L0: C0", 2, "L0 U0"},
    };

    for (auto const &[routes, neighbours, count, expected] : cases)
    {
        Loaded setup(routes, neighbours);
        // Kept so that the nodes that came in can be told from those that were routed all along.
        auto const before = routed(setup.solution, all);
        setup.perturb(count);

        EXPECT_EQ(routed(setup.solution, all), expected) << count;
        setup.expectUpdated();

        auto const *pickup = setup.solution.pickupNode(0);
        auto const *delivery = setup.solution.deliveryNode(0);
        // Both ends are in the same route or both in none; a shipment is never split.
        EXPECT_EQ(pickup->route(), delivery->route());
        if (pickup->route())
        {
            EXPECT_LT(pickup->idx(), delivery->idx());
        }

        // Whatever came in is marked.
        for (auto const &activity : acts(expected))
        {
            // With count 4, C2 and C3 are expected in routes but C2 was there before, so only C3
            // has to be marked.
            if (!std::ranges::count(acts(before), activity))
            {
                EXPECT_TRUE(setup.space.isPromising(activity)) << count;
            }
        }
    }
}
