#include "operator_world.h"
#include "plans.h"
#include "search/local_search.h"
#include "search/perturbation.h"
#include "search_helpers.h"
#include "search/swap_star.h"
#include "searchers.h"
#include "tiny_instance.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <string>
#include <vector>

using trova::search::SwapStar;

using namespace operator_world;

namespace
{
// Points on a plane, one depot, clients that only deliver, and two vehicle
// types of different capacity and distance rate: the costs then
// depend on distances and loads alone, which the ranking prices exactly.
ProblemData capacitatedInstance(RandomNumberGenerator &rng,
                                std::size_t perType = 1,
                                std::size_t numClients = 9)
{
    std::size_t const numLocs = numClients + 1;
    tiny::Instance inst;
    inst.distances = tiny::planeDistances(rng, numLocs, 40);

    for (std::size_t client = 0; client != numLocs - 1; ++client)
        inst.clients.push_back(
            Visit{.location = 1 + client, .delivery = {draw(rng, 1, 6)}});

    auto const scale
        = static_cast<std::int64_t>(std::max<std::size_t>(1, numClients / 18));
    inst.vehicleTypes
        = {Vehicle{.numAvailable = perType, .capacity = {14 * scale}},
           Vehicle{.numAvailable = perType,
                   .capacity = {18 * scale},
                   .unitDistanceCost = 2}};
    return inst.build();
}

struct StarOps
{
    SwapStar star;

    explicit StarOps(ProblemData const &data)
        : star(data)
    {
    }

    void addTo(trova::search::LocalSearch &search) { search.addOperator(star); }
};

// Every client at its place in the layout, each once, for comparing the
// stops two layouts route.
std::vector<std::string> stopsOf(Layout const &layout)
{
    std::vector<std::string> stops;
    for (auto const &route : layout)
        for (auto const &stop : route)
            stops.push_back(textOf({{stop}}));
    std::sort(stops.begin(), stops.end());
    return stops;
}

// The cheapest change over every exchange of a client of route 0 with one
// of route 1, each inserted anywhere in the other route: the brute force
// the operator must match where its ranking is exact.
Cost bestExchange(World &world, Layout const &layout)
{
    auto const before = world.cost();
    Cost best(0);
    for (std::size_t i = 0; i != layout[0].size(); ++i)
        for (std::size_t j = 0; j != layout[1].size(); ++j)
        {
            auto first = layout[0];
            auto second = layout[1];
            auto const u = first[i];
            auto const v = second[j];
            first.erase(first.begin() + static_cast<std::ptrdiff_t>(i));
            second.erase(second.begin() + static_cast<std::ptrdiff_t>(j));

            for (std::size_t p = 0; p <= first.size(); ++p)
                for (std::size_t q = 0; q <= second.size(); ++q)
                {
                    auto changed = layout;
                    changed[0] = first;
                    changed[1] = second;
                    changed[0].insert(
                        changed[0].begin() + static_cast<std::ptrdiff_t>(p), v);
                    changed[1].insert(
                        changed[1].begin() + static_cast<std::ptrdiff_t>(q), u);
                    world.fill(changed);
                    best = std::min(best, world.cost() - before);
                }
        }

    world.fill(layout);
    return best;
}
}  // namespace

TEST(SwapStar, FindsTheBestExchangeWhereDistancesAndLoadsDecide)
{
    RandomNumberGenerator rng(20270102);
    std::size_t numImproving = 0;

    for (std::size_t instance = 0; instance != 8; ++instance)
    {
        World world(capacitatedInstance(rng), {3.0});
        SwapStar op(world.data);

        for (std::size_t round = 0; round != 10; ++round)
        {
            // Both routes hold at least one client.
            Layout layout(2);
            for (std::size_t client = 0; client != world.clients.size();
                 ++client)
                layout[client < 2 ? client : rng.randBelow(2)].push_back(
                    Activity(ActivityType::CLIENT, client));
            for (auto &stops : layout)
                rng.shuffle(stops.begin(), stops.end());

            world.fill(layout);
            auto const before = world.cost();
            auto const best = bestExchange(world, layout);

            auto const [U, V] = op.apply(
                world.routes[0], world.routes[1], world.costEvaluator);
            for (auto &route : world.routes)
                world.refresh(&route);

            auto const what = textOf(layout);
            if (best < Cost(0))
            {
                ++numImproving;
                ASSERT_NE(U, nullptr) << what;
                EXPECT_EQ(world.cost() - before, best) << what;
                EXPECT_EQ(U->route(), &world.routes[1]) << what;
                EXPECT_EQ(V->route(), &world.routes[0]) << what;
            }
            else
            {
                EXPECT_EQ(U, nullptr) << what;
                EXPECT_EQ(textOf(world.layout()), what);
            }
        }
    }

    EXPECT_GT(numImproving, 20u);
}

TEST(SwapStar, AppliedExchangesLowerTheEvaluatedCostOnRichInstances)
{
    // Windows, shipments, reloads, profiles and distance limits: the
    // ranking misses their terms, so only what the exact pricing lets
    // through may apply.
    RandomNumberGenerator rng(4242);
    std::size_t numApplied = 0;

    for (auto const &flavour : {Flavour{"plain", false, false, 1},
                                Flavour{"windows", true, false, 2},
                                Flavour{"durations", true, true, 1}})
        for (std::size_t instance = 0; instance != 6; ++instance)
        {
            World world(randomInstance(flavour, rng),
                        penalties(flavour.numDims));
            ASSERT_TRUE(SwapStar::supports(world.data));
            SwapStar op(world.data);

            for (std::size_t round = 0; round != 20; ++round)
            {
                world.fill(randomLayout(world, rng));
                for (auto &route : world.routes)  // as the search holds them
                    world.refresh(&route);
                auto const before = world.cost();

                for (std::size_t r1 = 0; r1 != world.routes.size(); ++r1)
                    for (std::size_t r2 = 0; r2 != world.routes.size(); ++r2)
                    {
                        auto const current = world.layout();
                        auto const cost = world.cost();
                        auto const [U, V] = op.apply(world.routes[r1],
                                                     world.routes[r2],
                                                     world.costEvaluator);
                        for (auto &route : world.routes)
                            world.refresh(&route);

                        auto const what = std::string(flavour.name) + ": "
                                          + textOf(current) + " "
                                          + std::to_string(r1) + "-"
                                          + std::to_string(r2);
                        if (!U)
                        {
                            EXPECT_EQ(textOf(world.layout()), textOf(current))
                                << what;
                            continue;
                        }

                        ++numApplied;
                        EXPECT_NE(r1, r2) << what;
                        EXPECT_TRUE(U->isClient() && V->isClient()) << what;
                        EXPECT_LT(world.cost(), cost) << what;
                        EXPECT_EQ(stopsOf(world.layout()), stopsOf(current))
                            << what;
                    }

                EXPECT_LE(world.cost(), before);
            }
        }

    EXPECT_GT(numApplied, 50u);
}

TEST(SwapStar, PlacesKeptFromEarlierPairsChangeNoMove)
{
    // One operator kept over many pairs and layouts, and a fresh one for
    // every pair, on twin worlds: the places it keeps for routes that did
    // not change must give the very moves of a fresh ranking.
    RandomNumberGenerator rng(77);
    std::size_t numApplied = 0;
    for (auto const &flavour : {Flavour{"plain", false, false, 1},
                                Flavour{"windows", true, false, 2}})
        for (std::size_t instance = 0; instance != 4; ++instance)
        {
            auto const data = randomInstance(flavour, rng);
            World kept(data, penalties(flavour.numDims));
            World fresh(data, penalties(flavour.numDims));
            SwapStar op(kept.data);

            for (std::size_t round = 0; round != 10; ++round)
            {
                auto const layout = randomLayout(kept, rng);
                for (auto *world : {&kept, &fresh})
                {
                    world->fill(layout);
                    for (auto &route : world->routes)
                        world->refresh(&route);
                }

                for (std::size_t step = 0; step != 60; ++step)
                {
                    auto const r1 = draw(rng, 0, kept.routes.size() - 1);
                    auto const r2 = draw(rng, 0, kept.routes.size() - 1);
                    auto const [U, V] = op.apply(
                        kept.routes[r1], kept.routes[r2], kept.costEvaluator);
                    SwapStar once(fresh.data);
                    auto const [X, Y] = once.apply(fresh.routes[r1],
                                                   fresh.routes[r2],
                                                   fresh.costEvaluator);
                    // As the search does: only changed routes are updated,
                    // so the others keep their versions.
                    if (U)
                        for (auto *world : {&kept, &fresh})
                        {
                            world->refresh(&world->routes[r1]);
                            world->refresh(&world->routes[r2]);
                        }

                    ASSERT_EQ(U == nullptr, X == nullptr);
                    ASSERT_EQ(textOf(kept.layout()), textOf(fresh.layout()))
                        << flavour.name << " " << r1 << "-" << r2;
                    numApplied += U != nullptr;
                }
            }
        }

    EXPECT_GT(numApplied, 15u);
}

TEST(SwapStar, SearchEndsWhereNoExchangeImproves)
{
    // With every client a neighbour of every other, each pair of routes is
    // taken up whenever one of them changed, so none may improve at the end.
    RandomNumberGenerator rng(7);
    std::uint64_t numApplied = 0;

    for (std::size_t instance = 0; instance != 20; ++instance)
    {
        World world(capacitatedInstance(rng, 4, 45), {3.0});
        searchers::Searcher<StarOps> searcher(world.data);
        searcher.localSearch.shuffle(rng);

        trova::Solution const initial(world.data, rng);
        auto const result
            = searcher.localSearch(initial, world.costEvaluator, true);
        numApplied += searcher.ops.star.numApplied();
        EXPECT_EQ(searcher.localSearch.statistics().numSolutionUpdates,
                  searcher.localSearch.statistics().numApplied);

        // The world's routes follow the vehicle types in order.
        Layout layout(world.routes.size());
        std::vector<std::size_t> nextOfType = {0, 4};
        for (auto const &plan : plans::plansOf(result))
            layout[nextOfType[plan.vehicleType]++] = plan.stops;
        world.fill(layout);
        ASSERT_EQ(world.cost(), world.costEvaluator.penalisedCost(result));

        SwapStar check(world.data);
        for (auto &first : world.routes)
            for (auto &second : world.routes)
                EXPECT_EQ(check.apply(first, second, world.costEvaluator).first,
                          nullptr)
                    << textOf(layout);
    }

    EXPECT_GT(numApplied, 0u);
}

namespace
{
// Refuses every move: the local search sweeps only when it has a node
// operator.
struct NoMove : trova::search::LocalSearchOperator<Node *, Node *>
{
    using LocalSearchOperator::LocalSearchOperator;

    std::pair<Cost, bool> evaluate(Node *,
                                   Node *,
                                   CostEvaluator const &) override
    {
        return trova::search::REFUSED_MOVE;
    }

    void apply(Node *, Node *) const override {}
    std::string_view name() const override { return "NoMove"; }
};

// Logs the pairs of routes it is given; on its first call it trades the
// first stops of the two routes.
struct PairLog : trova::search::RouteOperator
{
    trova::search::Solution const *solution = nullptr;
    std::vector<std::pair<std::size_t, std::size_t>> pairs;

    using RouteOperator::RouteOperator;

    Moved apply(Route &first, Route &second, CostEvaluator const &) override
    {
        pairs.emplace_back(solution->routeIndex(&first),
                           solution->routeIndex(&second));
        if (pairs.size() != 1)
            return {nullptr, nullptr};

        auto *U = first[1];
        auto *V = second[1];
        Route::swap(U, V);
        return {U, V};
    }

    std::string_view name() const override { return "PairLog"; }
};
}  // namespace

TEST(SwapStar, RoutePairsAreTakenUpAgainOnlyAfterAChange)
{
    // Four routes, every client a neighbour of every other. The first sweep
    // takes up all six pairs, and the first of them changes the lowest
    // route and one other. The second sweep then takes up the three pairs
    // of the lowest route only, the others having been taken up after the
    // change; or, where both routes must have changed, the first pair only.
    for (bool const both : {false, true})
    {
        RandomNumberGenerator rng(3);
        auto const data = capacitatedInstance(rng, 4);
        trova::search::PerturbationManager manager(
            trova::search::PerturbationParams(1, 1));
        trova::search::LocalSearch search(
            data, searchers::allNeighbours(data), manager);
        NoMove noMove(data);
        PairLog log(data);
        log.solution = &search.solution();
        search.addOperator(noMove);
        search.addOperator(log);
        search.setRoutePairing(both, SIZE_MAX);

        auto const initial
            = search_helpers::solutionOf(data, "C0 C1; C2 C3; C4 C5; C6 C7 C8");
        static_cast<void>(search(initial, CostEvaluator({3.0}, 1, 1), true));

        std::vector<std::size_t> used;
        for (std::size_t idx = 0; idx != search.solution().routes().size();
             ++idx)
            if (!search.solution().routes()[idx].empty())
                used.push_back(idx);
        ASSERT_EQ(used.size(), 4u);
        ASSERT_FALSE(log.pairs.empty());

        std::vector<std::pair<std::size_t, std::size_t>> expected;
        for (std::size_t a = 0; a != 4; ++a)
            for (std::size_t b = a + 1; b != 4; ++b)
                expected.emplace_back(used[a], used[b]);
        if (both)
            expected.push_back(log.pairs.front());
        else
            for (std::size_t b = 1; b != 4; ++b)
                expected.emplace_back(used[0], used[b]);

        auto actual = log.pairs;
        std::sort(actual.begin(), actual.end());
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(actual, expected) << both;
    }
}

TEST(SwapStar, LeavesPairsOfVeryLongRoutesAlone)
{
    // Clients on a line, split between two routes of one type, with the
    // first client of each in the other's half: trading them gains, but
    // only while the two routes are short enough together.
    for (std::size_t const half : {40, 520})
    {
        tiny::Instance inst;
        auto const numLocs = 2 * half + 1;
        inst.distances.clear();
        for (std::size_t from = 0; from != numLocs; ++from)
            for (std::size_t to = 0; to != numLocs; ++to)
                inst.distances.push_back(
                    std::abs(static_cast<std::int64_t>(from)
                             - static_cast<std::int64_t>(to)));
        for (std::size_t client = 0; client != 2 * half; ++client)
            inst.clients.push_back(Visit{.location = client + 1});
        inst.vehicleTypes = {Vehicle{.numAvailable = 2, .unitDistanceCost = 1}};

        World world(inst.build(), {});
        Layout layout(2);
        layout[0].push_back(Activity(ActivityType::CLIENT, half));
        for (std::size_t client = 1; client != half; ++client)
            layout[0].push_back(Activity(ActivityType::CLIENT, client));
        layout[1].push_back(Activity(ActivityType::CLIENT, 0));
        for (std::size_t client = half + 1; client != 2 * half; ++client)
            layout[1].push_back(Activity(ActivityType::CLIENT, client));
        world.fill(layout);

        auto const long_ = (half + 2) * (half + 2) > SwapStar::MAX_PAIR_SIZE;
        SwapStar op(world.data);
        auto const [U, V]
            = op.apply(world.routes[0], world.routes[1], world.costEvaluator);
        EXPECT_EQ(U == nullptr, long_) << half;
    }
}
