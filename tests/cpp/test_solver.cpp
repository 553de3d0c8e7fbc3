// The iterated local search: its stopping rules, determinism, the figures it
// reports against a re-evaluation from scratch, and the adaptive penalties.

#include "cost_evaluator.h"
#include "plans.h"
#include "random_number_generator.h"
#include "rich_instance.h"
#include "solver/penalty_manager.h"
#include "solver/solver.h"
#include "solution.h"
#include "tiny_instance.h"

#include <cstdint>
#include <functional>
#include <gtest/gtest.h>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

using rich::faults;
using rich::richInstance;
using tiny::Base;
using tiny::draw;
using tiny::Vehicle;
using tiny::Visit;
using trova::Cost;
using trova::CostEvaluator;
using trova::Duration;
using trova::ProblemData;
using trova::RandomNumberGenerator;
using trova::search::PenaltyManager;
using trova::search::PenaltyParams;
using trova::search::Solver;
using trova::search::SolveResult;
using trova::search::SolverParams;
using trova::search::StopReason;

namespace
{
// Clients around one depot with random demands, half with time windows.
ProblemData timeWindowInstance(std::uint32_t seed, std::size_t numClients = 30)
{
    // Everything is drawn from this one generator, in a fixed order: all coordinates first, then
    // each client's service, demand and window. A seed and a client count therefore name one
    // instance, and adding or reordering a draw would change the instance behind every test that
    // passes that seed.
    RandomNumberGenerator rng(seed);
    // Braces make each vector hold the single value 50, not fifty entries. That entry is the
    // depot, in the middle of the drawn square, and it takes location 0, which is why client idx
    // sits at location 1 + idx below.
    std::vector<std::int64_t> xs{50}, ys{50};
    for (std::size_t idx = 0; idx != numClients; ++idx)
    {
        xs.push_back(draw(rng, 0, 100));
        ys.push_back(draw(rng, 0, 100));
    }

    tiny::Instance inst;
    inst.distances = tiny::manhattan(xs, ys);
    inst.depots = {Base{.twLate = 1000}};
    inst.clients.clear();
    for (std::size_t idx = 0; idx != numClients; ++idx)
    {
        Visit client{.location = 1 + idx,
                     .service = draw(rng, 1, 10),
                     .delivery = {draw(rng, 1, 8)}};
        if (tiny::coin(rng, 0.5))
        {
            // A window opens at 500 at the latest and lasts at most 300, so it closes by 800, well
            // before the depot and the vehicles close at 1000.
            client.twEarly = draw(rng, 0, 500);
            client.twLate = client.twEarly + draw(rng, 50, 300);
        }
        inst.clients.push_back(client);
    }
    // The fleet can carry the largest demand that can be drawn: 30 clients give 10 vehicles and
    // 300 units of capacity against at most 30 * 8 = 240. The division rounds down, so 160 clients
    // get 53 vehicles.
    inst.vehicleTypes = {Vehicle{.numAvailable = numClients / 3,
                                 .capacity = {30},
                                 .twLate = 1000,
                                 .unitDistanceCost = 1}};
    return inst.build();
}

// Changes the iteration limit and leaves every other parameter at its default. Tests that need a
// second criterion set it on the returned copy.
SolverParams withIterations(std::uint64_t maxIterations)
{
    SolverParams params;
    params.stop.maxIterations = maxIterations;
    return params;
}

// Each call builds its own solver and its own generator from the seed, so no state passes from one
// solve to the next and two calls with equal arguments can be compared directly.
SolveResult solveWith(ProblemData const &data,
                      SolverParams const &params,
                      std::uint32_t seed,
                      std::optional<trova::Solution> const &initial
                      = std::nullopt,
                      Solver::StopCallback const &shouldStop = {})
{
    Solver solver(data, params);
    RandomNumberGenerator rng(seed);
    return solver.solve(rng, initial, shouldStop);
}

// Prices solutions with the penalties a solve starts from, the load penalty being repeated for
// each load dimension. The costs a solver reports are compared under these weights, not under the
// ones that the penalty manager has moved to during the search.
CostEvaluator initialWeights(SolverParams const &params,
                             ProblemData const &data)
{
    return CostEvaluator(std::vector<double>(data.numLoadDimensions(),
                                             params.initialLoadPenalty),
                         params.initialTimeWarpPenalty,
                         params.initialDistancePenalty);
}

// Feasible first, then cheaper.
bool notWorse(SolveResult const &result, Cost cost, bool feasible)
{
    // Cost is compared only between solutions of equal feasibility. A feasible result passes
    // against an infeasible start even when it costs more, and an infeasible result fails against
    // a feasible start however cheap it is.
    if (result.feasible != feasible)
        return result.feasible;
    return result.cost <= cost;
}
}  // namespace

TEST(Solver, RefusesParametersOutOfRange)
{
    auto const data = timeWindowInstance(1, 6);
    double const nan = std::numeric_limits<double>::quiet_NaN();
    double const inf = std::numeric_limits<double>::infinity();

    struct Case
    {
        std::function<void(SolverParams &)> change;
        std::string message;
    };
    // Each entry spoils the parameters in one way and names the message expected for it. The NaN
    // entries matter on their own: every ordered comparison with NaN is false, so a check written
    // as "reject if below 0" would let NaN through, while "reject unless at least 0" stops it.
    std::vector<Case> const cases{
        {[](auto &p)
         {
             p.numNeighbours = 0;
         },
         "num_neighbours must be > 0."},
        {[](auto &p)
         {
             p.minPerturbations = 5, p.maxPerturbations = 4;
         },
         "min_perturbations must be <= max_perturbations."},
        {[](auto &p)
         {
             p.targetFeasible = 1.01;
         },
         "target_feasible must be in [0, 1]."},
        {[](auto &p)
         {
             p.targetFeasible = -0.1;
         },
         "target_feasible must be in [0, 1]."},
        {[&](auto &p)
         {
             p.targetFeasible = nan;
         },
         "target_feasible must be in [0, 1]."},
        {[](auto &p)
         {
             p.initialLoadPenalty = 0;
         },
         "initial_load_penalty must be finite and > 0."},
        {[&](auto &p)
         {
             p.initialTimeWarpPenalty = inf;
         },
         "initial_time_warp_penalty must be finite and > 0."},
        {[&](auto &p)
         {
             p.initialDistancePenalty = nan;
         },
         "initial_distance_penalty must be finite and > 0."},
        {[](auto &p)
         {
             p.initialDistancePenalty = -1;
         },
         "initial_distance_penalty must be finite and > 0."},
        {[](auto &p)
         {
             p.penaltyUpdateInterval = 0;
         },
         "penalty_update_interval must be > 0."},
        {[&](auto &p)
         {
             p.stop.maxSeconds = nan;
         },
         "max_seconds must be >= 0."},
        {[](auto &p)
         {
             p.stop.maxSeconds = -1;
         },
         "max_seconds must be >= 0."},
        {[&](auto &p)
         {
             p.progressInterval = nan;
         },
         "progress_interval must be >= 0."},
        {[](auto &p)
         {
             p.acceptanceThreshold = 1;
         },
         "acceptance_threshold must be in [0, 1)."},
        {[&](auto &p)
         {
             p.acceptanceThreshold = nan;
         },
         "acceptance_threshold must be in [0, 1)."},
        {[](auto &p)
         {
             p.thresholdHorizon = 0;
         },
         "threshold_horizon must be > 0."},
        {[](auto &p)
         {
             p.restartAfter = 0;
         },
         "restart_after must be > 0."},
    };

    for (auto const &test : cases)
    {
        // Fresh defaults for each case, so that the one change is the sole reason for the
        // exception. The constructor itself must throw, since no solve is started here.
        SolverParams params;
        test.change(params);
        tiny::expectThrows<std::invalid_argument>(
            [&]
            {
                Solver(data, params);
            },
            test.message);
    }

    // Edge values that are fine.
    SolverParams params;
    params.targetFeasible = 1;
    // The perturbation bounds may be equal, and both may be zero. Likewise a feasibility target of
    // exactly 1 and a time limit of 0 seconds lie inside their closed ranges.
    params.minPerturbations = params.maxPerturbations = 0;
    params.stop.maxSeconds = 0;
    EXPECT_NO_THROW(Solver(data, params));
}

TEST(Solver, StopsOnEachCriterionAloneAndCombined)
{
    auto const data = timeWindowInstance(2);

    auto const byIterations = solveWith(data, withIterations(40), 1);
    EXPECT_EQ(byIterations.reason, StopReason::ITERATIONS);
    EXPECT_EQ(byIterations.iterations, 40u);

    // With no iterations allowed the solve still returns normally and gives the iteration limit as
    // its reason.
    auto const none = solveWith(data, withIterations(0), 1);
    EXPECT_EQ(none.reason, StopReason::ITERATIONS);
    EXPECT_EQ(none.iterations, 0u);

    SolverParams stalls;
    stalls.stop.maxNoImprovement = 25;
    auto const stalled = solveWith(data, stalls, 1);
    EXPECT_EQ(stalled.reason, StopReason::NO_IMPROVEMENT);
    // The last history row marks the last improvement, so the difference is the number of
    // iterations since then. It must equal the limit of 25 exactly: a solver that stops one
    // iteration early or late fails here.
    EXPECT_EQ(stalled.iterations - stalled.history.back().iteration, 25u);

    // A target the run reaches along the way, and one met from the start.
    ASSERT_TRUE(byIterations.feasible);
    // Taking the target from the 40-iteration run guarantees that it can be reached. With the same
    // seed the search follows the same path, so it must meet that cost within 40 iterations,
    // although no iteration limit is set.
    SolverParams target;
    target.stop.targetCost = byIterations.cost;
    auto const reached = solveWith(data, target, 1);
    EXPECT_EQ(reached.reason, StopReason::TARGET);
    EXPECT_TRUE(reached.feasible);
    EXPECT_LE(reached.cost, byIterations.cost);
    EXPECT_LE(reached.iterations, 40u);

    // A target this loose is already met by the solution the search starts its iterations from, so
    // the check on the target has to come before the first iteration.
    target.stop.targetCost = Cost(1'000'000);
    auto const atOnce = solveWith(data, target, 1);
    EXPECT_EQ(atOnce.reason, StopReason::TARGET);
    EXPECT_EQ(atOnce.iterations, 0u);

    std::size_t numCalls = 0;
    auto const requested = solveWith(data,
                                     SolverParams{},
                                     1,
                                     std::nullopt,
                                     [&]
                                     {
                                         // True on the seventh call alone. Were the solver to ask
                                         // once more after being told to stop, the counter would
                                         // pass 7 and the exact check below would fail.
                                         return ++numCalls == 7;
                                     });
    // Asked between iterations and within runs, never again once it said so.
    EXPECT_EQ(requested.reason, StopReason::REQUESTED);
    EXPECT_LT(requested.iterations, 7u);
    EXPECT_EQ(numCalls, 7u);

    SolverParams timed;
    timed.stop.maxSeconds = 1e-3;
    EXPECT_EQ(solveWith(data, timed, 1).reason, StopReason::TIME);

    // Combined: the first criterion met ends the solve.
    SolverParams both = withIterations(30);
    // The other two limits are far out of reach, so 30 iterations come first. The next block swaps
    // the roles, which shows that the reason names the criterion that was met and not merely one
    // that was set.
    both.stop.maxNoImprovement = 1'000'000;
    both.stop.maxSeconds = 1e6;
    EXPECT_EQ(solveWith(data, both, 1).reason, StopReason::ITERATIONS);

    both.stop.maxIterations = 1'000'000;
    both.stop.maxNoImprovement = 10;
    auto const noImprovement = solveWith(data, both, 1);
    EXPECT_EQ(noImprovement.reason, StopReason::NO_IMPROVEMENT);

    numCalls = 0;
    both.stop.maxNoImprovement = 1'000'000;
    both.stop.maxIterations = 3;
    auto const fewer = solveWith(data,
                                 both,
                                 1,
                                 std::nullopt,
                                 [&]
                                 {
                                     // Counts the call and answers false: the counter is raised
                                     // before it is negated, so the first call gives !1. The
                                     // callback thus takes part in the solve without ending it.
                                     return !++numCalls;
                                 });
    EXPECT_EQ(fewer.reason, StopReason::ITERATIONS);
    EXPECT_GE(numCalls, 3u);
}

TEST(Solver, SameSeedAndIterationsGiveTheSameSolutionWhateverTheTimeLimit)
{
    auto const data = richInstance(7);
    auto params = withIterations(150);
    auto const first = solveWith(data, params, 11);

    // A limit that is set but not reached must leave the search path untouched. The history
    // lengths are compared as well, because two runs could end in the same solution after
    // different improvements.
    params.stop.maxSeconds = 1e6;
    auto const timed = solveWith(data, params, 11);
    EXPECT_EQ(plans::textOf(plans::plansOf(first.best)),
              plans::textOf(plans::plansOf(timed.best)));
    EXPECT_EQ(first.cost, timed.cost);
    EXPECT_EQ(first.history.size(), timed.history.size());

    // The same solver again, and another seed for contrast.
    Solver solver(data, params);
    // A solve draws from the generator and so advances it. Repeating a run therefore takes a new
    // generator with the same seed, and equal results then show that the solver object carries
    // nothing over from its first solve.
    RandomNumberGenerator rng(11);
    auto const once = solver.solve(rng, std::nullopt);
    RandomNumberGenerator again(11);
    auto const twice = solver.solve(again, std::nullopt);
    EXPECT_EQ(plans::textOf(plans::plansOf(once.best)),
              plans::textOf(plans::plansOf(twice.best)));
    EXPECT_EQ(once.best, first.best);
}

TEST(Solver, ReportsWhatAReEvaluationFinds)
{
    // Seed 4 is large enough for fleet phases under time windows.
    for (std::uint32_t seed : {1u, 2u, 3u, 4u})
    {
        // Seed 3 takes the rich instance and seed 4 the one with 160 clients, while 1 and 2 use
        // the default 30. The seed printed on failure thus also tells which kind of instance
        // broke.
        auto const data = seed == 3   ? richInstance(seed)
                          : seed == 4 ? timeWindowInstance(seed, 160)
                                      : timeWindowInstance(seed);
        auto params = withIterations(250);
        auto const result = solveWith(data, params, seed);

        // The result is reduced to its plans and built anew, so feasibility and cost are computed
        // afresh instead of being read back from the solution the search handed over.
        auto const rebuilt
            = plans::solutionOf(data, plans::plansOf(result.best));
        EXPECT_EQ(rebuilt.isFeasible(), result.feasible) << seed;
        EXPECT_EQ(initialWeights(params, data).penalisedCost(rebuilt),
                  result.cost)
            << seed;
        EXPECT_EQ(faults(data, result.best), "") << seed;

        // The history improves row by row and ends at the result; the
        // constructed solution and its first descent both count as
        // iteration 0.
        ASSERT_FALSE(result.history.empty());
        EXPECT_EQ(result.history.front().iteration, 0u);
        for (std::size_t row = 1; row < result.history.size(); ++row)
        {
            auto const &prev = result.history[row - 1];
            auto const &now = result.history[row];
            // The second row may repeat iteration 0, as the first descent can improve on the
            // constructed solution before any iteration is counted. Later rows must come from
            // strictly later iterations.
            EXPECT_TRUE(prev.iteration < now.iteration || now.iteration == 0);
            EXPECT_LE(prev.elapsed, now.elapsed);
            // A row that turns feasible may cost more than the infeasible one before it. In every
            // other case the cost has to drop strictly, so a tie adds no row.
            EXPECT_TRUE((now.feasible && !prev.feasible)
                        || now.cost < prev.cost);
        }
        EXPECT_EQ(result.history.back().cost, result.cost);
        EXPECT_EQ(result.history.back().feasible, result.feasible);
    }
}

TEST(Solver, IsNeverWorseThanTheInitialSolution)
{
    auto const data = timeWindowInstance(4);
    auto const evaluator = initialWeights(SolverParams{}, data);

    // A good start from an earlier solve, and a poor random one.
    auto const good = solveWith(data, withIterations(300), 3).best;
    RandomNumberGenerator rng(5);
    trova::Solution const poor(data, rng);

    // With zero iterations the promise has to hold for the starting steps alone, and with 1 and
    // 100 also once perturbed solutions are accepted. The poor start shows that the guarantee does
    // not depend on a good one.
    for (auto const &initial : {good, poor})
        for (std::uint64_t iterations : {0u, 1u, 100u})
        {
            auto const result
                = solveWith(data, withIterations(iterations), 9, initial);
            EXPECT_TRUE(notWorse(
                result, evaluator.penalisedCost(initial), initial.isFeasible()))
                << iterations;
        }
}

TEST(Solver, RefusesAnInitialSolutionOfAnotherInstance)
{
    auto const small = timeWindowInstance(1, 6);
    auto const large = timeWindowInstance(1, 12);
    RandomNumberGenerator rng(1);
    trova::Solution const foreign(large, rng);
    tiny::expectThrows<std::invalid_argument>(
        [&]
        {
            (void)solveWith(small, withIterations(5), 1, foreign);
        },
        "Initial solution does not fit the problem data.");
}

TEST(Solver, ProgressIsReportedBetweenIterations)
{
    auto const data = timeWindowInstance(5, 12);
    auto params = withIterations(20);
    // An interval of zero seconds has always passed, so each iteration gives a report. Twenty
    // iterations must then yield the numbers 0 to 19 in order, without gaps or repeats.
    params.progressInterval = 0;

    Solver solver(data, params);
    RandomNumberGenerator rng(1);
    std::vector<std::uint64_t> seen;
    auto const result
        = solver.solve(rng,
                       std::nullopt,
                       {},
                       [&](auto const &progress)
                       {
                           // Preparation reports once, before any cost.
                           if (progress.preparing)
                               EXPECT_TRUE(seen.empty());
                           else
                               seen.push_back(progress.iteration);
                           EXPECT_GE(progress.currentCost, Cost(0));
                       });
    ASSERT_EQ(seen.size(), 20u);
    for (std::uint64_t idx = 0; idx != seen.size(); ++idx)
        EXPECT_EQ(seen[idx], idx);

    params.progressInterval = 1e6;
    Solver quiet(data, params);
    RandomNumberGenerator again(1);
    std::size_t numCalls = 0;
    auto const same = quiet.solve(again,
                                  std::nullopt,
                                  {},
                                  [&](auto const &progress)
                                  {
                                      // Adds 1 for an ordinary report and 0 for the preparation
                                      // one, which may still arrive although the interval is far
                                      // longer than the solve.
                                      numCalls += !progress.preparing;
                                  });
    EXPECT_EQ(numCalls, 0u);
    EXPECT_EQ(same.best, result.best);  // progress changes nothing
}

TEST(Solver, UsesTheFewestVehiclesWhenTheyCostMuch)
{
    // Twelve clients of demand 5 and vehicles of capacity 20: three routes
    // suffice, and each route costs far more than any detour.
    for (std::uint32_t seed : {1u, 2u, 3u, 4u})
    {
        RandomNumberGenerator rng(seed);
        std::vector<std::int64_t> xs{50}, ys{50};
        tiny::Instance inst;
        inst.clients.clear();
        for (std::size_t idx = 0; idx != 12; ++idx)
        {
            xs.push_back(draw(rng, 0, 100));
            ys.push_back(draw(rng, 0, 100));
            inst.clients.push_back(Visit{.location = 1 + idx, .delivery = {5}});
        }
        inst.distances = tiny::manhattan(xs, ys);
        // One vehicle per client leaves the search free to use too many. No client is more than
        // 100 from the depot, so even twelve separate trips cost at most 12 * 200 = 2400 in
        // distance, less than a single fixed cost of 10,000: dropping a route always pays.
        inst.vehicleTypes = {Vehicle{.numAvailable = 12,
                                     .capacity = {20},
                                     .fixedCost = 10'000,
                                     .unitDistanceCost = 1}};
        auto const data = inst.build();

        // Weights that make one overloaded route dearer than two loaded
        // ones, so that the test is about emptying routes, not about how
        // fast the weights climb.
        auto params = withIterations(300);
        // Merging two full routes puts 40 units in a vehicle for 20. At 1000 per unit the excess
        // costs 20,000, twice the fixed cost that the merge saves.
        params.initialLoadPenalty = 1000;
        auto const result = solveWith(data, params, seed);
        EXPECT_TRUE(result.feasible) << seed;
        EXPECT_EQ(result.best.numRoutes(), 3u) << seed;
    }
}

TEST(Solver, KeepsTheStructuralRulesOnARichInstance)
{
    for (std::uint32_t seed : {2024u, 5u, 6u})
    {
        auto const data = richInstance(seed);
        auto const params = withIterations(300);
        auto const result = solveWith(data, params, seed);
        EXPECT_EQ(faults(data, result.best), "") << seed;
        auto const rebuilt
            = plans::solutionOf(data, plans::plansOf(result.best));
        EXPECT_EQ(initialWeights(params, data).penalisedCost(rebuilt),
                  result.cost);
        EXPECT_EQ(rebuilt.isFeasible(), result.feasible);
    }
}

namespace
{
// One client with a route that is either feasible or breaks every
// constraint: load, time window and distance limit.
trova::Solution oneRoute(bool feasible)
{
    tiny::Instance inst;
    // A two by two matrix with the depot 10 away from the client, so the route is 20 long. That
    // fits a limit of 100 but not of 1, and a demand of 10 exceeds the capacity of 5 by 5 units.
    inst.distances = {0, 10, 10, 0};
    inst.clients = {Visit{.twLate = feasible ? tiny::INF : 0,
                          .delivery = {feasible ? 1 : 10}}};
    inst.vehicleTypes
        = {Vehicle{.capacity = {5}, .maxDistance = feasible ? 100 : 1}};
    return trova::Solution(inst.build(), tiny::Visits{{0}});
}

struct Weights
{
    double load, tw, dist;
};

// Reads the first load penalty only, which is enough for the managers here, as they are built with
// one load dimension.
Weights weightsOf(PenaltyManager const &manager)
{
    auto const &eval = manager.costEvaluator();
    return {eval.loadPenalties().front(), eval.twPenalty(), eval.distPenalty()};
}
}  // namespace

TEST(PenaltyManager, FollowsTheShareOfFeasibleCandidates)
{
    auto const feasible = oneRoute(true);
    auto const infeasible = oneRoute(false);
    ASSERT_TRUE(feasible.isFeasible());
    ASSERT_TRUE(infeasible.hasExcessLoad() && infeasible.hasTimeWarp()
                && infeasible.hasExcessDistance());

    PenaltyParams params;
    params.initialLoadPenalty = 10;
    params.initialTimeWarpPenalty = 10;
    params.initialDistancePenalty = 10;
    params.updateInterval = 4;

    // All infeasible: every weight rises each interval, up to the cap.
    PenaltyManager rising(params, 1);
    // With an interval of four, the first three candidates are merely counted. The fourth closes
    // the interval, updates the weights and is reported by a return value of true. The step up is
    // a factor of 1.3, from 10 to 13.
    for (int idx = 0; idx != 3; ++idx)
        EXPECT_FALSE(rising.registerCandidate(infeasible));
    EXPECT_TRUE(rising.registerCandidate(infeasible));
    EXPECT_DOUBLE_EQ(weightsOf(rising).load, 13);
    EXPECT_DOUBLE_EQ(weightsOf(rising).tw, 13);
    EXPECT_DOUBLE_EQ(weightsOf(rising).dist, 13);
    // These make 100 more updates, and 13 * 1.3^100 is above 10^12, so the weights end on the cap
    // itself.
    for (int idx = 0; idx != 400; ++idx)
        (void)rising.registerCandidate(infeasible);
    EXPECT_DOUBLE_EQ(weightsOf(rising).load, params.maxPenalty);
    EXPECT_DOUBLE_EQ(weightsOf(rising).tw, params.maxPenalty);

    // All feasible: every weight falls, down to the floor but not below.
    PenaltyManager falling(params, 1);
    for (int idx = 0; idx != 4; ++idx)
        (void)falling.registerCandidate(feasible);
    // The step down is gentler than the step up: 10 * 0.85 = 8.5.
    EXPECT_DOUBLE_EQ(weightsOf(falling).dist, 8.5);
    for (int idx = 0; idx != 400; ++idx)
        (void)falling.registerCandidate(feasible);
    EXPECT_DOUBLE_EQ(weightsOf(falling).load, params.minPenalty);
    EXPECT_DOUBLE_EQ(weightsOf(falling).dist, params.minPenalty);
    // Costs are whole numbers, so a floor set too low could round a real time warp down to
    // nothing. Even at the floor, 100 units of it must still cost something.
    EXPECT_GT(falling.costEvaluator().timeWarpPenalty(Duration(100)), Cost(0));

    // A share within the tolerance of the target leaves the weights alone.
    params.targetFeasible = 0.5;
    PenaltyManager steady(params, 1);
    // Feasible and infeasible candidates alternate, so each interval of four holds two of each and
    // its share is exactly the target of 0.5.
    for (int idx = 0; idx != 40; ++idx)
        (void)steady.registerCandidate(idx % 2 ? feasible : infeasible);
    EXPECT_DOUBLE_EQ(weightsOf(steady).load, 10);
    EXPECT_DOUBLE_EQ(weightsOf(steady).tw, 10);

    // Targets at the ends of the range: never, and always, pushed.
    params.targetFeasible = 0;
    // Eight infeasible candidates fill two intervals with a share of 0, which is what the target
    // asks for, so there is nothing to correct. The target of 1 mirrors this with feasible
    // candidates.
    PenaltyManager none(params, 1);
    for (int idx = 0; idx != 8; ++idx)
        (void)none.registerCandidate(infeasible);
    EXPECT_DOUBLE_EQ(weightsOf(none).tw, 10);

    params.targetFeasible = 1;
    PenaltyManager all(params, 1);
    for (int idx = 0; idx != 8; ++idx)
        (void)all.registerCandidate(feasible);
    EXPECT_DOUBLE_EQ(weightsOf(all).tw, 10);
}

// Excess stops have a weight of their own: it starts where the load weight
// does and follows the candidates' excess stops alone.
TEST(PenaltyManager, WeighsExcessStopsOnTheirOwn)
{
    PenaltyParams params;
    params.initialLoadPenalty = 10;
    params.initialStopsPenalty = 20;
    params.updateInterval = 2;

    PenaltyManager manager(params, 1);
    EXPECT_DOUBLE_EQ(manager.costEvaluator().stopsPenalty(), 20);

    std::vector<trova::Load> const none = {trova::Load(0)};
    (void)manager.registerCandidate(none, false, false, true);
    EXPECT_TRUE(manager.registerCandidate(none, false, false, true));
    // Two candidates with excess stops close the interval and raise this weight alone: 20 * 1.3 =
    // 26. The same two carry no excess load, so the load weight falls from 10 to 8.5, and three
    // excess stops now cost 3 * 26 = 78.
    EXPECT_DOUBLE_EQ(manager.costEvaluator().stopsPenalty(), 26);
    EXPECT_DOUBLE_EQ(manager.costEvaluator().loadPenalties().front(), 8.5);
    EXPECT_EQ(manager.costEvaluator().excessStopsPenalty(3), Cost(78));

    for (int idx = 0; idx != 4; ++idx)
        (void)manager.registerCandidate(none, false, false, false);
    EXPECT_LT(manager.costEvaluator().stopsPenalty(), 26);

    params.initialStopsPenalty = 0;
    EXPECT_THROW(PenaltyManager(params, 1), std::invalid_argument);
    EXPECT_THROW(CostEvaluator({}, 1, 1, -1), std::invalid_argument);
}

TEST(Solver, SolvesInstancesWithNoneOrOneClient)
{
    for (std::size_t numClients : {0u, 1u})
    {
        tiny::Instance inst;
        // The matrix has to match the number of locations: one entry for the depot alone, four
        // with a client 7 away. The expected cost is the trip out and back, 14, or 0 when there is
        // nobody to visit and no route is used.
        inst.distances = numClients ? std::vector<std::int64_t>{0, 7, 7, 0}
                                    : std::vector<std::int64_t>{0};
        inst.clients.assign(numClients, Visit{});
        inst.vehicleTypes = {Vehicle{.unitDistanceCost = 1}};
        auto const data = inst.build();

        auto const result = solveWith(data, withIterations(10), 1);
        EXPECT_TRUE(result.feasible);
        EXPECT_EQ(result.cost,
                  Cost(14 * static_cast<std::int64_t>(numClients)));
        EXPECT_EQ(result.best.numRoutes(), numClients);
    }
}

// The first descent on a large instance takes long: a time limit or a stop
// request ends it early, still with a valid solution.
TEST(Solver, LongFirstDescentsStopEarly)
{
    auto const data = timeWindowInstance(3, 400);
    SolverParams timed;
    // The limit has run out before the search starts, yet the solve must still return a solution
    // that serves every client.
    timed.stop.maxSeconds = 0;
    auto const quick = solveWith(data, timed, 1);
    EXPECT_EQ(quick.reason, StopReason::TIME);
    EXPECT_EQ(quick.iterations, 0u);

    std::size_t numCalls = 0;
    auto const asked = solveWith(data,
                                 SolverParams{},
                                 1,
                                 std::nullopt,
                                 [&]
                                 {
                                     return ++numCalls == 2;
                                 });
    EXPECT_EQ(asked.reason, StopReason::REQUESTED);
    EXPECT_EQ(asked.iterations, 0u);

    // Zero iterations without a time limit let the first descent run to its end, which gives the
    // cost that both interrupted runs must stay above.
    auto const full = solveWith(data, withIterations(0), 1);
    for (auto const *result : {&quick, &asked})
    {
        EXPECT_EQ(result->best.numClients(), data.numClients());
        EXPECT_GT(result->cost, full.cost);  // the descent did not finish
    }
}

// A vehicle dearer than the default weight cap times any excess load: the
// weights must rise past the vehicle's cost, else the overloaded single route
// stays the cheapest penalised solution and no feasible one is ever found.
TEST(Solver, VehiclesFirstInstancesReachFeasibility)
{
    tiny::Instance inst;
    inst.distances = tiny::manhattan({0, 10, 20, 30}, {0, 0, 0, 0});
    inst.depots = {Base{}};
    inst.clients = {Visit{.location = 1, .delivery = {10}},
                    Visit{.location = 2, .delivery = {10}},
                    Visit{.location = 3, .delivery = {10}}};
    inst.vehicleTypes = {Vehicle{.numAvailable = 3,
                                 .capacity = {10},
                                 .fixedCost = 1'000'000'000,
                                 .unitDistanceCost = 1}};
    auto const data = inst.build();

    // One route for all three clients exceeds the capacity by 20 and saves two vehicles, or 2 *
    // 10^9. The load weight must therefore climb past about 10^8 per unit before three routes
    // become cheaper, and the many iterations give it the updates to get there.
    Solver solver(data, withIterations(3'000));
    RandomNumberGenerator rng(1);
    auto const result = solver.solve(rng, std::nullopt);
    EXPECT_TRUE(result.feasible);
    EXPECT_EQ(result.best.numRoutes(), 3U);
    EXPECT_EQ(result.cost, Cost(3'000'000'000 + 2 * (10 + 20 + 30)));
}

// A solution that leaves an optional client out still fits its instance, so
// a solve can continue from another's result.
TEST(Solver, ContinuesFromAResultThatLeavesClientsOut)
{
    tiny::Instance inst;
    // The optional client lies 480 beyond the farthest required one. Serving it adds at least 960
    // in distance for a prize of 10, so the best plan leaves it out and visits two clients.
    inst.distances = tiny::manhattan({0, 10, 20, 500}, {0, 0, 0, 0});
    inst.depots = {Base{}};
    inst.clients = {Visit{.location = 1},
                    Visit{.location = 2},
                    Visit{.location = 3, .prize = 10, .required = false}};
    inst.vehicleTypes = {Vehicle{.numAvailable = 2, .unitDistanceCost = 1}};
    auto const data = inst.build();

    auto const first = solveWith(data, withIterations(20), 1);
    ASSERT_EQ(first.best.numClients(), 2U);
    auto const second = solveWith(data, withIterations(20), 2, first.best);
    EXPECT_EQ(second.cost, first.cost);

    // A solution of another instance still does not fit.
    tiny::Instance other = inst;
    // The client and its row and column of the matrix go together, so that the smaller instance is
    // consistent. Its result visits two clients just as the first result does, so the number of
    // visited clients cannot be what tells a foreign solution from a fitting one.
    other.clients.pop_back();
    other.distances = tiny::manhattan({0, 10, 20}, {0, 0, 0});
    auto const small = other.build();
    auto const elsewhere = solveWith(small, withIterations(5), 1);
    EXPECT_THROW(solveWith(data, withIterations(5), 1, elsewhere.best),
                 std::invalid_argument);
}
