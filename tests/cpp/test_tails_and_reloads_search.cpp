#include "cost_evaluator.h"
#include "plans.h"
#include "random_number_generator.h"
#include "search/exchange.h"
#include "search/local_search.h"
#include "search/neighbourhood.h"
#include "search/perturbation.h"
#include "search/reload_depot.h"
#include "search/swap_tails.h"
#include "searchers.h"
#include "solution.h"
#include "tiny_instance.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <vector>

using plans::costOf;
using plans::Plans;
using plans::plansOf;
using plans::textOf;
using trova::Activity;
using trova::ActivityType;
using trova::Cost;
using trova::CostEvaluator;
using trova::ProblemData;
using trova::RandomNumberGenerator;
using trova::search::LocalSearch;

namespace
{
// Clients on a 40 by 40 grid (Manhattan distances) with demands, most with
// time windows. Two depots; a small type that may reload once at either
// depot, a larger one based at depot 1 that may reload twice there, and a
// large dear type without reloads. Capacities are tight enough that
// reloading pays.
ProblemData reloadInstance(std::uint32_t seed, std::size_t numClients)
{
    RandomNumberGenerator rng(seed);
    std::size_t const numLocs = numClients + 2;
    std::vector<std::int64_t> xs;
    std::vector<std::int64_t> ys;
    for (std::size_t idx = 0; idx != numLocs; ++idx)
    {
        xs.push_back(tiny::draw(rng, 0, 40));
        ys.push_back(tiny::draw(rng, 0, 40));
    }

    tiny::Instance inst;
    inst.distances = tiny::manhattan(xs, ys);

    inst.depots = {tiny::Base{.location = 0, .service = 3},
                   tiny::Base{.location = 1, .service = 5}};

    for (std::size_t idx = 0; idx != numClients; ++idx)
    {
        tiny::Visit visit{.location = idx + 2,
                          .service = tiny::draw(rng, 0, 4),
                          .delivery = {tiny::draw(rng, 1, 6)},
                          .pickup = {tiny::draw(rng, 0, 2)}};
        if (tiny::coin(rng, 0.6))
        {
            visit.twEarly = tiny::draw(rng, 0, 150);
            visit.twLate = visit.twEarly + tiny::draw(rng, 30, 90);
        }
        inst.clients.push_back(visit);
    }

    inst.vehicleTypes = {tiny::Vehicle{.numAvailable = 2,
                                       .capacity = {8},
                                       .fixedCost = 40,
                                       .unitDistanceCost = 1,
                                       .reloadDepots = {0, 1},
                                       .maxReloads = 1},
                         tiny::Vehicle{.numAvailable = 1,
                                       .capacity = {10},
                                       .startDepot = 1,
                                       .endDepot = 1,
                                       .fixedCost = 25,
                                       .twLate = 320,
                                       .unitDistanceCost = 2,
                                       .unitDurationCost = 1,
                                       .reloadDepots = {1},
                                       .maxReloads = 2},
                         tiny::Vehicle{.numAvailable = 1,
                                       .capacity = {30},
                                       .fixedCost = 150,
                                       .unitDistanceCost = 1}};
    return inst.build();
}

// Integral weights keep every penalty exact.
CostEvaluator const weights({20}, 6, 0);

// The tail and reload operators, after the exchange operators.
struct TailOps
{
    trova::search::SwapTails swapTails;
    trova::search::RelocateWithDepot relocateWithDepot;
    trova::search::RemoveAdjacentDepot removeAdjacentDepot;

    explicit TailOps(ProblemData const &data)
        : swapTails(data),
          relocateWithDepot(data),
          removeAdjacentDepot(data)
    {
    }

    void addTo(LocalSearch &localSearch)
    {
        localSearch.addOperator(swapTails);
        localSearch.addOperator(relocateWithDepot);
        localSearch.addOperator(removeAdjacentDepot);
    }
};

using Searcher = searchers::Searcher<TailOps>;

bool isDepot(Activity const &stop)
{
    return stop.type == ActivityType::DEPOT;
}

std::size_t numTrips(std::vector<Activity> const &visits)
{
    return 1
           + static_cast<std::size_t>(
               std::count_if(visits.begin(), visits.end(), isDepot));
}

// Whether position pos (1-based; 0 is the start depot) is on the last trip.
bool onLastTrip(std::vector<Activity> const &visits, std::size_t pos)
{
    return std::none_of(visits.begin() + static_cast<std::ptrdiff_t>(pos),
                        visits.end(),
                        isDepot);
}

template <typename Visits> auto at(Visits &visits, std::size_t idx)
{
    return visits.begin() + static_cast<std::ptrdiff_t>(idx);
}

std::string textOf(Activity const &stop)
{
    std::ostringstream out;
    out << stop;
    return out.str();
}

// Plans changed by one move of an operator, and what the move was.
struct Move
{
    Plans plans;
    std::string what;
};

// Reload removals next to the client at position i of route a.
void depotRemovals(Plans const &plans,
                   std::size_t a,
                   std::size_t i,
                   std::vector<Move> &out)
{
    auto const &stops = plans[a].stops;
    for (auto const pos : {i - 1, i + 1})
        if (pos >= 1 && pos <= stops.size() && isDepot(stops[pos - 1]))
        {
            auto moved = plans;
            moved[a].stops.erase(at(moved[a].stops, pos - 1));
            out.push_back(
                {moved, "dropping the reload next to " + textOf(stops[i - 1])});
        }
}

// Tail swaps with U at position i of route a: V a client or the start depot
// of a later route (used routes are paired from the earlier one only), or
// the start depot of a new route of a type with a spare vehicle. Cuts are
// on last trips only.
void tailSwaps(ProblemData const &data,
               Plans const &plans,
               std::size_t a,
               std::size_t i,
               std::vector<Move> &out)
{
    auto const &stopsU = plans[a].stops;
    if (!onLastTrip(stopsU, i))
        return;

    std::vector<Activity> const tailU(at(stopsU, i), stopsU.end());
    auto const what = "tails after " + textOf(stopsU[i - 1]) + " and ";

    for (std::size_t b = a + 1; b != plans.size(); ++b)
    {
        auto const &stopsV = plans[b].stops;
        for (std::size_t j = 0; j <= stopsV.size(); ++j)
        {
            if ((j > 0 && isDepot(stopsV[j - 1])) || !onLastTrip(stopsV, j))
                continue;
            if (tailU.empty() && j == stopsV.size())
                continue;

            auto moved = plans;
            auto &intoU = moved[a].stops;
            intoU.erase(at(intoU, i), intoU.end());
            intoU.insert(intoU.end(), at(stopsV, j), stopsV.end());
            auto &intoV = moved[b].stops;
            intoV.erase(at(intoV, j), intoV.end());
            intoV.insert(intoV.end(), tailU.begin(), tailU.end());
            out.push_back(
                {moved,
                 what + std::to_string(j) + " of route " + std::to_string(b)});
        }
    }

    auto const used = plans::numUsed(data, plans);

    for (std::size_t type = 0; type != used.size(); ++type)
        if (!tailU.empty() && used[type] < data.vehicleType(type).numAvailable)
        {
            auto moved = plans;
            moved[a].stops.erase(at(moved[a].stops, i), moved[a].stops.end());
            moved.push_back({type, tailU});
            out.push_back(
                {moved, what + "a new route of type " + std::to_string(type)});
        }
}

// Relocations of the client at position i of route a after V (a client or
// the start depot of a used route; on U's trip within U's route), with a
// new reload of V's vehicle type before U or, unless a reload follows V,
// after U, while V's route has a trip to spare.
void reloadingRelocations(ProblemData const &data,
                          Plans const &plans,
                          std::size_t a,
                          std::size_t i,
                          std::vector<Move> &out)
{
    auto const &stopsU = plans[a].stops;
    auto const client = stopsU[i - 1];

    for (std::size_t b = 0; b != plans.size(); ++b)
    {
        auto const &vehType = data.vehicleType(plans[b].vehicleType);
        auto const &stopsV = plans[b].stops;
        if (numTrips(stopsV) >= vehType.maxTrips())
            continue;

        for (std::size_t j = 0; j <= stopsV.size(); ++j)
        {
            if (j > 0 && isDepot(stopsV[j - 1]))
                continue;

            // No move at all, or V on another trip of U's route.
            if (a == b
                && (j == i || j + 1 == i
                    || std::any_of(at(stopsU, std::min(i, j)),
                                   at(stopsU, std::max(i, j)),
                                   isDepot)))
                continue;

            bool const reloadNext = j < stopsV.size() && isDepot(stopsV[j]);
            for (auto const reload : vehType.reloadDepots)
                for (std::size_t placement = 0; placement != 2; ++placement)
                {
                    if (placement == 1 && reloadNext)
                        continue;

                    auto moved = plans;
                    moved[a].stops.erase(at(moved[a].stops, i - 1));
                    auto const after = a == b && j > i ? j - 1 : j;
                    auto &to = moved[b].stops;
                    to.insert(at(to, after), client);
                    to.insert(at(to, after + placement),
                              Activity(ActivityType::DEPOT, reload));
                    out.push_back({moved,
                                   textOf(client) + " after "
                                       + std::to_string(j) + " of route "
                                       + std::to_string(b) + ", reload "
                                       + std::to_string(reload) + " placed "
                                       + std::to_string(placement)});
                }
        }
    }
}
}  // namespace

// After an exhaustive run with the tail and reload operators, none of their
// moves pays: no tail swap and no relocation with a new reload lowers the
// penalised cost, and no removal of a reload depot next to a client leaves
// it lower or equal (such a removal would have been applied). Every move is
// built on the plans of the result and priced by evaluating the changed
// solution; only moves the operators can make are tried.
TEST(TailsAndReloads, ExhaustiveRunIsLocallyOptimal)
{
    std::size_t numReloads = 0;
    std::size_t numMoves = 0;
    std::vector<std::uint64_t> applied(3, 0);

    for (std::uint32_t seed = 1; seed != 31; ++seed)
    {
        auto const data = reloadInstance(seed, 7 + seed % 5);
        Searcher searcher(data);

        RandomNumberGenerator rng(seed);
        trova::Solution const initial(data, rng);
        searcher.localSearch.shuffle(rng);
        auto const result = searcher.localSearch(initial, weights, true);
        applied[0] += searcher.ops.swapTails.numApplied();
        applied[1] += searcher.ops.relocateWithDepot.numApplied();
        applied[2] += searcher.ops.removeAdjacentDepot.numApplied();

        auto const plans = plansOf(result);
        auto const cost = weights.penalisedCost(result);
        ASSERT_EQ(costOf(data, weights, plans), cost);
        ASSERT_LE(cost, weights.penalisedCost(initial));

        for (auto const &plan : plans)
            numReloads += numTrips(plan.stops) - 1;

        for (std::size_t a = 0; a != plans.size(); ++a)
            for (std::size_t i = 1; i <= plans[a].stops.size(); ++i)
            {
                if (isDepot(plans[a].stops[i - 1]))
                    continue;

                std::vector<Move> removals;
                depotRemovals(plans, a, i, removals);
                for (auto const &move : removals)
                    EXPECT_GT(costOf(data, weights, move.plans), cost)
                        << "seed " << seed << ": " << move.what << " on "
                        << textOf(plans);

                std::vector<Move> moves;
                tailSwaps(data, plans, a, i, moves);
                reloadingRelocations(data, plans, a, i, moves);
                for (auto const &move : moves)
                    EXPECT_GE(costOf(data, weights, move.plans), cost)
                        << "seed " << seed << ": " << move.what << " on "
                        << textOf(plans);

                numMoves += removals.size() + moves.size();
            }

        // A local optimum stays as it is.
        EXPECT_EQ(searcher.localSearch(result, weights, true), result) << seed;
        EXPECT_EQ(searcher.localSearch.statistics().numApplied, 0u) << seed;
    }

    // The instances make the search add and drop reloads.
    EXPECT_GT(numReloads, 8u);
    EXPECT_GT(numMoves, 800u);
    for (auto const count : applied)  // tails, reloads added, reloads dropped
        EXPECT_GT(count, 10u);
}
