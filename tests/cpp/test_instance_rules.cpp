// Settings the solver derives from the instance, where a rule is not
// measured by the benchmarks alone.

#include "solver/instance_rules.h"
#include "tiny_instance.h"

#include <gtest/gtest.h>
#include <vector>

using tiny::Vehicle;
using tiny::Visit;
using trova::ProblemData;
using trova::search::deriveSettings;
using trova::search::penaltyWeights;
using trova::search::SolverParams;

namespace
{
// Clients 100 from the depot both ways and 1 from each other, each
// delivering 1, and vehicles of the given capacities at a distance rate of
// 3: a mean round trip of 600 in cost.
ProblemData star(std::size_t numClients, std::vector<std::int64_t> capacities)
{
    auto const numLocs = numClients + 1;
    tiny::Instance inst;
    inst.distances.assign(numLocs * numLocs, 1);
    for (std::size_t loc = 0; loc != numLocs; ++loc)
    {
        inst.distances[loc * numLocs + loc] = 0;
        if (loc != 0)
            inst.distances[loc] = inst.distances[loc * numLocs] = 100;
    }

    for (std::size_t client = 0; client != numClients; ++client)
        inst.clients.push_back(Visit{.location = 1 + client, .delivery = {1}});

    inst.vehicleTypes.clear();
    for (auto const capacity : capacities)
        inst.vehicleTypes.push_back(Vehicle{.numAvailable = numClients,
                                            .capacity = {capacity},
                                            .unitDistanceCost = 3});
    return inst.build();
}
}  // namespace

TEST(InstanceRules, LargeInstancesStartTheLoadWeightAtTwoRoundTripsPerCapacity)
{
    SolverParams const params;  // load weight 20
    struct Case
    {
        std::size_t clients;
        std::vector<std::int64_t> capacities;
        double weight;
    };
    // 2 x 600 / 10 = 120; the smaller floor of two types; a floor below the
    // given weight, and an instance too small for the rule, keep it.
    Case const cases[] = {
        {2'001, {10}, 120},
        {2'001, {10, 20}, 60},
        {2'001, {600}, 20},
        {2'000, {10}, 20},
    };
    for (auto const &c : cases)
    {
        auto const data = star(c.clients, c.capacities);
        auto const settings = deriveSettings(data, params);
        EXPECT_DOUBLE_EQ(penaltyWeights(params, settings).initialLoadPenalty, c.weight)
            << c.clients << " clients, " << c.capacities.size() << " types";
    }
}
