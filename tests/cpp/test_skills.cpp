// Skills: which vehicle types may serve which stops, refused instances and
// user routes, and random solutions that keep to them.

#include "activity.h"
#include "problem_data.h"
#include "random_number_generator.h"
#include "route.h"
#include "solution.h"
#include "rich_instance.h"
#include "skill_rules.h"
#include "tiny_instance.h"

#include <gtest/gtest.h>
#include <stdexcept>
#include <string>
#include <vector>

using skill_rules::skillFaults;
using trova::Activity;
using trova::ActivityType;
using trova::ProblemData;
using trova::RandomNumberGenerator;

namespace
{
using Skills = std::vector<std::size_t>;

// One client per entry of clientSkills, one shipment with shipmentSkills,
// and one vehicle type per entry of typeSkills.
ProblemData instanceWith(std::vector<Skills> const &clientSkills,
                         Skills const &shipmentSkills,
                         std::vector<Skills> const &typeSkills)
{
    tiny::Instance inst;
    inst.distances.assign(16, 1);
    for (std::size_t loc = 0; loc != 4; ++loc)
        inst.distances[loc * 4 + loc] = 0;

    inst.clients.clear();
    for (std::size_t idx = 0; idx != clientSkills.size(); ++idx)
    {
        inst.clients.push_back(tiny::Visit{.location = 1});
        inst.clients.back().skills = clientSkills[idx];
    }

    inst.shipments.push_back(tiny::Parcel{.from = 2, .to = 3});
    inst.shipments.back().skills = shipmentSkills;

    inst.vehicleTypes.clear();
    for (auto const &skills : typeSkills)
    {
        inst.vehicleTypes.push_back(tiny::Vehicle{});
        inst.vehicleTypes.back().skills = skills;
    }
    return inst.build();
}
}  // namespace

// A stop is served by the types that have all its skills, in any order and
// with repeats; a stop without skills by every type, depots by all.
TEST(Skills, TypesServeTheStopsWhoseSkillsTheyAllHave)
{
    struct Case
    {
        Skills stop;
        std::vector<bool> served;  // per type
    };
    std::vector<Skills> const types = {{}, {2}, {5, 2}, {1, 2, 5}};
    std::vector<Case> const cases = {
        {{}, {true, true, true, true}},
        {{2}, {false, true, true, true}},
        {{2, 5}, {false, false, true, true}},
        {{5, 2, 5}, {false, false, true, true}},
        {{1}, {false, false, false, true}},
        {{1, 5, 2}, {false, false, false, true}},
    };

    std::vector<Skills> clientSkills;
    for (auto const &entry : cases)
        clientSkills.push_back(entry.stop);
    auto const data = instanceWith(clientSkills, {5}, types);
    ASSERT_TRUE(data.hasSkills());

    for (std::size_t idx = 0; idx != cases.size(); ++idx)
        for (std::size_t type = 0; type != types.size(); ++type)
        {
            Activity const client(ActivityType::CLIENT, idx);
            EXPECT_EQ(data.serves(type, client), cases[idx].served[type])
                << "client " << idx << ", type " << type;
        }

    // Both ends of the shipment share its skill 5.
    for (std::size_t type = 0; type != types.size(); ++type)
    {
        bool const expected = type >= 2;
        EXPECT_EQ(data.serves(type, Activity(ActivityType::PICKUP, 0)),
                  expected);
        EXPECT_EQ(data.serves(type, Activity(ActivityType::DELIVERY, 0)),
                  expected);
        EXPECT_TRUE(data.serves(type, Activity(ActivityType::DEPOT, 0)));
    }

    // Skills on vehicle types alone restrict nothing.
    auto const free = instanceWith({{}, {}}, {}, types);
    EXPECT_FALSE(free.hasSkills());
    EXPECT_TRUE(free.serves(0, Activity(ActivityType::CLIENT, 1)));
}

// Beyond 64 vehicle types a stop's types take several words.
TEST(Skills, ManyVehicleTypesKeepTheirOwnBits)
{
    std::vector<Skills> types(130);
    types[0] = {7};
    types[64] = {7};
    types[129] = {7, 8};
    auto const data = instanceWith({{7}, {8}, {}}, {}, types);

    for (std::size_t type = 0; type != types.size(); ++type)
    {
        EXPECT_EQ(data.serves(type, Activity(ActivityType::CLIENT, 0)),
                  type == 0 || type == 64 || type == 129)
            << type;
        EXPECT_EQ(data.serves(type, Activity(ActivityType::CLIENT, 1)),
                  type == 129)
            << type;
        EXPECT_TRUE(data.serves(type, Activity(ActivityType::CLIENT, 2)));
    }
}

TEST(Skills, StopsNoTypeServesAndZeroStopLimitsAreRefused)
{
    std::vector<Skills> const types = {{1}, {2}};
    auto const refusal = [&](std::vector<Skills> const &clients,
                             Skills const &shipment) -> std::string
    {
        try
        {
            static_cast<void>(instanceWith(clients, shipment, types));
        }
        catch (std::invalid_argument const &error)
        {
            return error.what();
        }
        return "";
    };

    EXPECT_EQ(refusal({{1}, {1, 2}}, {}),
              "Client 1 has skills that no vehicle type has.");
    EXPECT_EQ(refusal({{1}, {2}}, {3}),
              "Shipment 0 has skills that no vehicle type has.");
    EXPECT_EQ(refusal({{1}, {2}}, {2}), "");

    tiny::Instance inst;
    inst.vehicleTypes.front().maxStops = 0;
    EXPECT_THROW(static_cast<void>(inst.build()), std::invalid_argument);
}

// A route is refused, naming the stop, when its type may not serve it; the
// same visits on a type that may are accepted.
TEST(Skills, RoutesWithAVisitTheirTypeMayNotServeAreRefused)
{
    auto const data = instanceWith({{1}, {}}, {2}, {{1}, {2}, {1, 2}});
    std::vector<Activity> const visits
        = {Activity("C1"), Activity("L0"), Activity("C0"), Activity("U0")};

    std::string message;
    try
    {
        trova::Route(data, visits, 0);
    }
    catch (std::invalid_argument const &error)
    {
        message = error.what();
    }
    EXPECT_EQ(message, "Vehicle type 0 cannot serve L0.");

    EXPECT_THROW(trova::Route(data, visits, 1), std::invalid_argument);
    EXPECT_NO_THROW(trova::Route(data, visits, 2));
}

// Random solutions put every stop on a type that may serve it, and still
// route every required stop.
TEST(Skills, RandomSolutionsKeepToSkills)
{
    for (std::uint32_t seed = 1; seed != 60; ++seed)
    {
        RandomNumberGenerator rng(seed);
        auto const data
            = skill_rules::withSkills(rich::richInstance(seed), rng, 3, 0.7);
        ASSERT_TRUE(data.hasSkills());

        trova::Solution const solution(data, rng);
        EXPECT_EQ(skillFaults(data, solution), "") << seed;
        EXPECT_EQ(rich::faults(data, solution), "") << seed;
    }
}
