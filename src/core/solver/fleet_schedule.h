#ifndef TROVA_SOLVER_FLEET_SCHEDULE_H
#define TROVA_SOLVER_FLEET_SCHEDULE_H

#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace trova::search
{
// When the solver tries for a smaller fleet. A phase starts from the best
// feasible solution with one short route emptied and lasts a few hundred
// iterations, in which no route may open, so that the search repairs the
// solution within the fleet it has. After a phase that brought no fewer
// vehicles the next waits twice as long; one that did brings the next
// forward again. Decisions count iterations only, never time.
class FleetSchedule
{
    bool enabled_;
    std::uint64_t interval_ = INTERVAL;
    std::uint64_t nextStart_ = INTERVAL;
    std::uint64_t phaseEnd_ = 0;
    std::size_t routesAtStart_ = 0;

  public:
    static constexpr std::uint64_t INTERVAL = 100;
    static constexpr std::uint64_t MAX_INTERVAL = 6'400;
    static constexpr std::uint64_t PHASE = 400;

    explicit FleetSchedule(bool enabled)
        : enabled_(enabled)
    {
    }

    // Whether a phase starts at this iteration, given the best solution's
    // feasibility and number of routes.
    bool starts(std::uint64_t iteration, bool feasible, std::size_t routes)
    {
        if (!enabled_ || iteration < nextStart_ || !feasible || routes <= 1)
            return false;

        interval_ = routesAtStart_ != 0 && routes >= routesAtStart_
                        ? std::min(2 * interval_, MAX_INTERVAL)
                        : INTERVAL;
        routesAtStart_ = routes;
        phaseEnd_ = iteration + PHASE;
        nextStart_ = phaseEnd_ + interval_;
        return true;
    }

    // Whether the iteration falls in a phase (the one it starts included).
    [[nodiscard]] bool inPhase(std::uint64_t iteration) const
    {
        return iteration < phaseEnd_;
    }
};
}  // namespace trova::search

#endif  // TROVA_SOLVER_FLEET_SCHEDULE_H
