#ifndef TROVA_TESTS_PLANS_H
#define TROVA_TESTS_PLANS_H

// A solution as plain lists: per route its vehicle type and its stops
// between the depots. The local-optimality oracles change these lists by
// hand and price them by evaluating the rebuilt trova::Solution.

#include "activity.h"
#include "cost_evaluator.h"
#include "problem_data.h"
#include "route.h"
#include "solution.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <cstddef>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace plans
{
struct Plan
{
    std::size_t vehicleType;
    std::vector<trova::Activity> stops;
};

using Plans = std::vector<Plan>;

inline Plans plansOf(trova::Solution const &solution)
{
    Plans plans;
    for (auto const &route : solution.routes())
    {
        auto const &schedule = route.schedule();
        plans.push_back({route.vehicleType(), {}});
        for (std::size_t idx = 1; idx + 1 < schedule.size(); ++idx)
            plans.back().stops.push_back(schedule[idx].activity());
    }
    return plans;
}

// Holds a client or a shipment; reload depots alone do not count.
inline bool holdsWork(std::vector<trova::Activity> const &stops)
{
    return std::any_of(stops.begin(),
                       stops.end(),
                       [](trova::Activity const &stop)
                       {
                           return stop.type == trova::ActivityType::CLIENT
                                  || stop.type == trova::ActivityType::PICKUP;
                       });
}

// The routes that hold work, as the search keeps them: a route left with
// reload depots alone is dropped, as the search clears it.
inline trova::Solution solutionOf(trova::ProblemData const &data,
                                  Plans const &plans)
{
    std::vector<trova::Route> routes;
    for (auto const &plan : plans)
        if (holdsWork(plan.stops))
            routes.emplace_back(data, plan.stops, plan.vehicleType);
    return {data, std::move(routes)};
}

inline trova::Cost costOf(trova::ProblemData const &data,
                          trova::CostEvaluator const &costEvaluator,
                          Plans const &plans)
{
    return costEvaluator.penalisedCost(solutionOf(data, plans));
}

// Number of routes of each vehicle type.
inline std::vector<std::size_t> numUsed(trova::ProblemData const &data,
                                        Plans const &plans)
{
    std::vector<std::size_t> used(data.numVehicleTypes(), 0);
    for (auto const &plan : plans)
        ++used[plan.vehicleType];
    return used;
}

// "0: C1 C2; 1: P0 D0; ": vehicle type and stops of every route in order.
inline std::string textOf(Plans const &plans)
{
    std::ostringstream out;
    for (auto const &plan : plans)
    {
        out << plan.vehicleType << ':';
        for (auto const &stop : plan.stops)
            out << ' ' << stop;
        out << "; ";
    }
    return out.str();
}
// Whether every stop is on a vehicle type that has all the stop's skills.
inline bool servable(trova::ProblemData const &data, Plans const &plans)
{
    for (auto const &plan : plans)
        for (auto const &stop : plan.stops)
            if (!data.serves(plan.vehicleType, stop))
                return false;
    return true;
}

// Expects that no move of one stop (to any position of any route, or to a
// new route of a type with a vehicle to spare) and no exchange of two stops
// costs less than cost: the oracle of a local optimum, by brute force. Moves
// that put a stop on a type that may not serve it are no moves.
inline void expectNoImprovingMove(trova::ProblemData const &data,
                                  trova::CostEvaluator const &weights,
                                  Plans const &plans,
                                  trova::Cost cost)
{
    auto const used = numUsed(data, plans);
    for (std::size_t from = 0; from != plans.size(); ++from)
        for (std::size_t at = 0; at != plans[from].stops.size(); ++at)
        {
            auto const stop = plans[from].stops[at];
            auto without = plans;
            without[from].stops.erase(without[from].stops.begin()
                                      + static_cast<long>(at));

            for (std::size_t to = 0; to != plans.size(); ++to)
                for (std::size_t pos = 0; pos <= without[to].stops.size();
                     ++pos)
                {
                    auto moved = without;
                    moved[to].stops.insert(moved[to].stops.begin()
                                               + static_cast<long>(pos),
                                           stop);
                    if (!servable(data, moved))
                        continue;
                    EXPECT_GE(costOf(data, weights, moved), cost)
                        << stop << " to route " << to << " at " << pos;
                }

            for (std::size_t type = 0; type != used.size(); ++type)
                if (used[type] < data.vehicleType(type).numAvailable)
                {
                    auto moved = without;
                    moved.push_back({type, {stop}});
                    if (!servable(data, moved))
                        continue;
                    EXPECT_GE(costOf(data, weights, moved), cost)
                        << stop << " to a new route of type " << type;
                }

            for (std::size_t other = from; other != plans.size(); ++other)
                for (std::size_t pos = other == from ? at + 1 : 0;
                     pos != plans[other].stops.size();
                     ++pos)
                {
                    auto swapped = plans;
                    std::swap(swapped[from].stops[at],
                              swapped[other].stops[pos]);
                    if (!servable(data, swapped))
                        continue;
                    EXPECT_GE(costOf(data, weights, swapped), cost)
                        << stop << " with " << plans[other].stops[pos];
                }
        }
}
}  // namespace plans

#endif  // TROVA_TESTS_PLANS_H
