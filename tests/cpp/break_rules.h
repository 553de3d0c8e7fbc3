#ifndef TROVA_TESTS_BREAK_RULES_H
#define TROVA_TESTS_BREAK_RULES_H

// Random breaks for the vehicle types of an instance, and an independent
// check of the breaks a solution reports.

#include "matrix.h"
#include "problem_data.h"
#include "random_number_generator.h"
#include "solution.h"

#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

namespace break_rules
{
// The instance without reloads, each vehicle type but the last with one or
// two breaks in order of their windows, within [0, horizon].
inline trova::ProblemData withBreaks(trova::ProblemData const &data,
                                     trova::RandomNumberGenerator &rng,
                                     std::int64_t horizon)
{
    auto const draw = [&](std::int64_t lo, std::int64_t hi)
    {
        return lo + static_cast<std::int64_t>(rng.randBelow(hi - lo + 1));
    };

    auto types = data.vehicleTypes();
    for (std::size_t idx = 0; idx != types.size(); ++idx)
    {
        auto &type = types[idx];
        type.reloadDepots.clear();
        type.breaks.clear();
        if (idx + 1 == types.size() && types.size() > 1)
            continue;

        std::int64_t early = 0;
        for (auto num = draw(1, 2); num != 0; --num)
        {
            early = draw(early, early + horizon / 3);
            auto const late = early + draw(0, horizon / 4);
            type.breaks.push_back({trova::Duration(early),
                                   trova::Duration(late),
                                   trova::Duration(draw(0, horizon / 20)),
                                   type.breaks.size()});
        }
    }
    return data.replace(std::nullopt, std::nullopt, std::nullopt, types);
}

// What breaks the solution's routes get wrong, from their reported times:
// every used route of a type takes each of its breaks once, in order, and
// an empty one none; a break lasts its duration, starts no earlier than the
// stop before it ends and leaves time to drive its leg; on a route without
// time warp, it starts within its window. Empty when all is well.
inline std::string breakFaults(trova::ProblemData const &data,
                               trova::Solution const &solution)
{
    std::ostringstream out;
    std::size_t routeIdx = 0;
    for (auto const &route : solution.routes())
    {
        auto const &type = data.vehicleType(route.vehicleType());
        auto const &breaks = route.breaks();
        auto const &schedule = route.schedule();
        auto const where = "route " + std::to_string(routeIdx++) + ": ";
        if (breaks.size() != (route.empty() ? 0 : type.breaks.size()))
        {
            out << where << breaks.size() << " breaks of "
                << type.breaks.size() << "\n";
            continue;
        }

        auto const &durMat = data.durationMatrix(type.profile);
        std::size_t brk = 0;
        for (std::size_t leg = 0; leg + 1 < schedule.size(); ++leg)
        {
            auto free = trova::Duration(0);
            auto clock = schedule[leg].endTime();
            for (; brk != breaks.size() && breaks[brk].leg == leg; ++brk)
            {
                auto const &taken = breaks[brk];
                auto const &want = type.breaks[taken.index];
                if (taken.index != brk)
                    out << where << "break " << taken.index << " out of order\n";
                if (taken.endTime - taken.startTime != want.duration)
                    out << where << "break " << brk << " lasts wrong\n";
                if (taken.startTime < clock && !route.hasTimeWarp())
                    out << where << "break " << brk << " overlaps\n";
                if (!route.hasTimeWarp()
                    && (taken.startTime < want.twEarly
                        || taken.startTime > want.twLate))
                    out << where << "break " << brk << " outside window\n";
                free += taken.startTime - clock;
                clock = taken.endTime;
            }

            free += schedule[leg + 1].startTime()
                    - schedule[leg + 1].waitDuration() - clock;
            auto const from = data.locationOf(schedule[leg].activity());
            auto const to = data.locationOf(schedule[leg + 1].activity());
            if (!route.hasTimeWarp() && free < durMat(from, to))
                out << where << "leg " << leg << " has no time to drive\n";
        }

        if (brk != breaks.size())
            out << where << "breaks on no leg\n";
    }
    return out.str();
}
}  // namespace break_rules

#endif  // TROVA_TESTS_BREAK_RULES_H
