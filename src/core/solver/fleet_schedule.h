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
// vehicles the next waits four times as long, so that once the fleet is
// as small as it gets the phases take a small share of the search; fewer
// vehicles start the next phase at once. Decisions count iterations only,
// never time.
class FleetSchedule
{
    bool enabled_;
    std::uint64_t phase_;
    std::uint64_t firstInterval_;
    std::uint64_t interval_;
    std::uint64_t nextStart_;
    std::uint64_t phaseEnd_ = 0;
    std::size_t routesAtStart_ = 0;
    std::size_t failures_ = 0;

  public:
    static constexpr std::uint64_t MAX_INTERVAL = 12'800;

    FleetSchedule(bool enabled, std::uint64_t phase, std::uint64_t interval)
        : enabled_(enabled && phase > 0),
          phase_(phase),
          firstInterval_(std::max<std::uint64_t>(interval, 1)),
          interval_(firstInterval_),
          nextStart_(firstInterval_)
    {
    }

    // Whether a phase starts at this iteration, given the best solution's
    // feasibility and number of routes. Once the best has fewer routes than
    // at the last start, the next phase starts at once: a fleet that
    // shrinks once often shrinks again.
    bool starts(std::uint64_t iteration, bool feasible, std::size_t routes)
    {
        if (!enabled_ || !feasible || routes <= 1)
            return false;

        if (routesAtStart_ != 0 && routes < routesAtStart_)
        {
            interval_ = firstInterval_;
            failures_ = 0;
        }
        else if (iteration < nextStart_)
            return false;
        else if (routesAtStart_ != 0)
        {
            interval_ = std::min(4 * interval_, MAX_INTERVAL);
            ++failures_;
        }

        routesAtStart_ = routes;
        phaseEnd_ = iteration + phase_;
        nextStart_ = phaseEnd_ + interval_;
        return true;
    }

    // Phases in a row that brought no fewer vehicles.
    [[nodiscard]] std::size_t failures() const { return failures_; }

    // Whether the iteration falls in a phase (the one it starts included).
    [[nodiscard]] bool inPhase(std::uint64_t iteration) const
    {
        return iteration < phaseEnd_;
    }
};
}  // namespace trova::search

#endif  // TROVA_SOLVER_FLEET_SCHEDULE_H
