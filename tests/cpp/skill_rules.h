#ifndef TROVA_TESTS_SKILL_RULES_H
#define TROVA_TESTS_SKILL_RULES_H

// Skills and stop limits added to any instance, and a check of a solution
// against them that reads the skill lists themselves, not the compatibility
// table the core derives from them.

#include "activity.h"
#include "problem_data.h"
#include "random_number_generator.h"
#include "solution.h"

#include <algorithm>
#include <cstddef>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace skill_rules
{
// Vehicle type t has skill t of its own and draws some of numSkills shared
// ones; each stop, with probability share, needs one or two skills of one
// random type (so that some type serves it). Types with an entry in
// maxStops get that limit.
inline trova::ProblemData withSkills(trova::ProblemData const &data,
                                     trova::RandomNumberGenerator &rng,
                                     std::size_t numSkills = 4,
                                     double share = 0.5,
                                     std::vector<std::size_t> maxStops = {})
{
    auto types = data.vehicleTypes();
    for (std::size_t type = 0; type != types.size(); ++type)
    {
        types[type].skills = {type};
        for (std::size_t skill = 0; skill != numSkills; ++skill)
            if (rng.rand() < 0.5)
                types[type].skills.push_back(types.size() + skill);
        if (type < maxStops.size())
            types[type].maxStops = maxStops[type];
    }

    auto const draw = [&]
    {
        std::vector<std::size_t> skills;
        auto const &own = types[rng.randBelow(types.size())].skills;
        if (own.empty() || rng.rand() >= share)
            return skills;
        skills.push_back(own[rng.randBelow(own.size())]);
        if (rng.rand() < 0.3)
            skills.push_back(own[rng.randBelow(own.size())]);
        return skills;
    };

    auto clients = data.clients();
    for (auto &client : clients)
        client.skills = draw();

    auto shipments = data.shipments();
    for (auto &shipment : shipments)
        shipment.skills = draw();

    return data.replace(std::nullopt,
                        clients,
                        std::nullopt,
                        types,
                        std::nullopt,
                        std::nullopt,
                        std::nullopt,
                        shipments);
}

inline std::vector<std::size_t> const &skillsOf(trova::ProblemData const &data,
                                                trova::Activity const &stop)
{
    return stop.type == trova::ActivityType::CLIENT
               ? data.clients()[stop.index].skills
               : data.shipments()[stop.index].skills;
}

// Whether every skill of the stop is among the vehicle type's.
inline bool mayServe(trova::ProblemData const &data,
                     std::size_t vehicleType,
                     trova::Activity const &stop)
{
    if (stop.type == trova::ActivityType::DEPOT)
        return true;

    auto const &own = data.vehicleType(vehicleType).skills;
    for (auto const skill : skillsOf(data, stop))
        if (std::find(own.begin(), own.end(), skill) == own.end())
            return false;
    return true;
}

// The stops of a route that its vehicle type may not serve; empty when all
// are served.
inline std::string skillFaults(trova::ProblemData const &data,
                               trova::Solution const &solution)
{
    std::ostringstream out;
    for (auto const &route : solution.routes())
        for (auto const &visit : route)
            if (!mayServe(data, route.vehicleType(), visit.activity()))
                out << visit.activity() << " on type " << route.vehicleType()
                    << "; ";
    return out.str();
}

// Stops of a route beyond its type's limit, counted from the schedule.
inline std::size_t excessStopsOf(trova::ProblemData const &data,
                                 trova::Route const &route)
{
    std::size_t stops = 0;
    for (auto const &visit : route)
        stops += visit.activity().type != trova::ActivityType::DEPOT;

    auto const limit = data.vehicleType(route.vehicleType()).maxStops;
    return stops > limit ? stops - limit : 0;
}
}  // namespace skill_rules

#endif  // TROVA_TESTS_SKILL_RULES_H
