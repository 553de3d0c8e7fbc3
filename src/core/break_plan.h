#ifndef TROVA_BREAK_PLAN_H
#define TROVA_BREAK_PLAN_H

#include "duration_profile.h"
#include "duration_segment.h"
#include "matrix.h"
#include "measure.h"
#include "vehicle_type.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <tuple>
#include <utility>
#include <type_traits>
#include <vector>

namespace trova
{
// One stop of a route as the break planner reads it: where it is and its
// own time summary. A route's list starts with its start depot (merged with
// the shift's start) and ends with its end depot (merged with the shift's
// end), as the route caches hold them.
template <typename Segment> struct TimedStop
{
    std::size_t location;
    Segment segment;
};

// How a break sits on its leg. The driver may pause anywhere along a leg;
// of the breaks of one leg, those before the one taken en route are taken
// where the leg starts, and those after it where the drive ends.
enum class BreakForm : std::uint8_t
{
    AT_START,
    EN_ROUTE,
    AT_END,
};

// The legs on which a route takes its breaks: leg g runs from stop g to stop
// g + 1 of its list, so leg 0 leaves the start depot.
struct BreakLegs
{
    std::array<std::size_t, MAX_BREAKS> legs{};
    std::array<BreakForm, MAX_BREAKS> forms{};
    std::size_t size = 0;

    bool operator==(BreakLegs const &other) const = default;
};

// A break on a leg of the given travel duration, as a stop without travel
// before it. At the leg's start and en route it is timed from the moment
// the driver would leave were the leg driven after it: taken en route, it
// is reached by driving on while its window has not opened, so its window
// opens up to the whole leg earlier. Where the drive ends it follows the
// leg's travel and keeps its window. Windows never reach below 0, where no
// route is.
template <typename Segment>
[[nodiscard]] Segment breakSegment(VehicleBreak const &brk,
                                   Duration travel,
                                   BreakForm form)
{
    auto const early = form == BreakForm::EN_ROUTE && brk.twEarly > travel
                           ? brk.twEarly - travel
                       : form == BreakForm::EN_ROUTE ? Duration(0)
                                                     : brk.twEarly;
    return Segment(DurationSegment(
        brk.duration, Duration(0), early, brk.twLate, Duration(0)));
}

// Best is least time warp, then least duration, as for several windows.
[[nodiscard]] inline auto breakKey(DurationSegment const &total,
                                   Duration maxDuration)
{
    return std::make_tuple(total.timeWarp(maxDuration), total.duration());
}

[[nodiscard]] inline DurationSegment bestOf(DurationSegment const &total,
                                            Duration)
{
    return total;
}

// The least time warp and the least duration of any piece: merging adds
// both and more, so they bound what a merge can reach.
[[nodiscard]] inline std::pair<Duration, Duration> leastOf(
    DurationSegment const &segment)
{
    return {segment.rawTimeWarp(), segment.rawDuration()};
}

[[nodiscard]] inline std::pair<Duration, Duration> leastOf(
    DurationProfile const &profile)
{
    auto least = leastOf(profile.piece(0));
    for (std::size_t idx = 1; idx != profile.size(); ++idx)
    {
        auto const [warp, duration] = leastOf(profile.piece(idx));
        least = {std::min(least.first, warp), std::min(least.second, duration)};
    }
    return least;
}

[[nodiscard]] inline DurationSegment bestOf(DurationProfile const &total,
                                            Duration maxDuration)
{
    return total.best(maxDuration);
}

// What a caller knows of a route's stops already: the merged summaries of
// its first `numBefore` prefixes (from the first stop) and of its last
// `numAfter` suffixes (to the last stop), as a route's caches hold them.
template <typename Segment> struct KnownFolds
{
    Segment const *before = nullptr;  // before[g]: stops 0..g merged
    std::size_t numBefore = 0;
    Segment const *after = nullptr;  // after[k]: stops n - numAfter + k..
    std::size_t numAfter = 0;
};

// Places a route's breaks where they cost least, exactly: every order-
// keeping placement of the type's breaks on the route's legs is evaluated
// as duration segments (several breaks may share a leg). The suffixes are
// cached, so one break costs O(stops) and k breaks O(stops^k). Holds its
// scratch, so that planning allocates only while routes grow.
template <typename Segment> class BreakPlanner
{
    using Stops = std::vector<TimedStop<Segment>>;

    std::vector<Segment> after_;  // after_[g]: stops g.. merged

    Matrix<Duration> const *durMat_ = nullptr;
    VehicleType const *vehType_ = nullptr;
    Stops const *stops_ = nullptr;
    KnownFolds<Segment> known_;

    BreakLegs current_;
    BreakLegs bestLegs_;
    DurationSegment best_;
    bool found_ = false;

    [[nodiscard]] Duration travel(std::size_t leg) const
    {
        auto const &stops = *stops_;
        return (*durMat_)(stops[leg].location, stops[leg + 1].location);
    }

    // Whether first, then second after edge, may beat the best found: the
    // merge has at least the time warp and duration of both, and ties go
    // to what was found first.
    [[nodiscard]] bool mayBeat(Duration edge,
                               Segment const &first,
                               Segment const &second) const
    {
        if (!found_)
            return true;

        auto const [warpA, durA] = leastOf(first);
        auto const [warpB, durB] = leastOf(second);
        auto const best = breakKey(best_, vehType_->maxDuration);
        return std::make_tuple(warpA + warpB, durA + durB + edge) < best;
    }

    void consider(Segment const &total)
    {
        auto const candidate = bestOf(total, vehType_->maxDuration);
        if (found_
            && !(breakKey(candidate, vehType_->maxDuration)
                 < breakKey(best_, vehType_->maxDuration)))
            return;

        found_ = true;
        best_ = candidate;
        bestLegs_ = current_;
    }

    // Where a leg stands: no break en route yet, one en route (the drive
    // still to come), or the drive done by a break at its end.
    enum class Phase
    {
        OPEN,
        EN_ROUTE,
        DRIVEN,
    };

    // head holds stops 0..leg and breaks 0..next - 1, and ends where leg
    // stands (phase). Each break is tried en route, then at the leg's start
    // (or, after one en route, at the drive's end), then on a later leg, so
    // ties go to the earliest placement. Recursion only goes one break
    // deeper. With fixed, only its legs are tried.
    void place(std::size_t next,
               std::size_t leg,
               Segment head,
               Phase phase,
               BreakLegs const *fixed)
    {
        auto const &breaks = vehType_->breaks;
        auto const &stops = *stops_;
        auto const numLegs = stops.size() - 1;

        for (;; ++leg, phase = Phase::OPEN)
        {
            auto const edge = travel(leg);
            auto const left = phase == Phase::DRIVEN ? Duration(0) : edge;
            if (next == breaks.size())
            {
                if (mayBeat(left, head, after_[leg + 1]))
                    consider(Segment::merge(left, head, after_[leg + 1]));
                return;
            }

            if (!fixed || fixed->legs[next] == leg)
            {
                auto const take = [&](BreakForm form, Phase then)
                {
                    current_.legs[next] = leg;
                    current_.forms[next] = form;
                    auto const pause
                        = breakSegment<Segment>(breaks[next], edge, form);
                    auto const before
                        = form == BreakForm::AT_END ? left : Duration(0);
                    place(next + 1,
                          leg,
                          Segment::merge(before, head, pause),
                          then,
                          fixed);
                };

                // At the leg's start helps only before another break of
                // the leg: alone, en route does at least as well.
                if (phase != Phase::OPEN)
                    take(BreakForm::AT_END, Phase::DRIVEN);
                else
                {
                    take(BreakForm::EN_ROUTE, Phase::EN_ROUTE);
                    if (next + 1 != breaks.size())
                        take(BreakForm::AT_START, Phase::OPEN);
                }
            }

            if (leg + 1 == numLegs || (fixed && fixed->legs[next] == leg))
                return;

            // Before any break, head is a prefix the caller may know.
            if (next == 0 && leg + 1 < known_.numBefore)
                head = known_.before[leg + 1];
            else
                head = Segment::merge(left, head, stops[leg + 1].segment);
        }
    }

  public:
    // The route's summary with its type's breaks where they cost least, or
    // on the legs of fixed (each below the number of legs, in order); their
    // placement in *legs when asked. stops holds at least the two depots.
    [[nodiscard]] DurationSegment plan(Matrix<Duration> const &durMat,
                                       VehicleType const &vehType,
                                       Stops const &stops,
                                       BreakLegs *legs = nullptr,
                                       BreakLegs const *fixed = nullptr,
                                       KnownFolds<Segment> const &known = {})
    {
        durMat_ = &durMat;
        vehType_ = &vehType;
        stops_ = &stops;
        known_ = known;
        found_ = false;
        current_.size = vehType.breaks.size();

        auto const size = stops.size();
        auto const fromKnown = size - std::min(known.numAfter, size);
        after_.resize(size);
        for (auto idx = fromKnown; idx != size; ++idx)
            after_[idx] = known.after[idx - fromKnown];
        if (fromKnown == size)
            after_[size - 1] = stops[size - 1].segment;
        for (auto idx = std::min(fromKnown, size - 1); idx != 0; --idx)
            after_[idx - 1] = Segment::merge(
                travel(idx - 1), stops[idx - 1].segment, after_[idx]);

        place(0, 0, stops[0].segment, Phase::OPEN, fixed);
        if (legs)
            *legs = bestLegs_;
        return best_;
    }
};

// A thread's stop list and planner, so that evaluating a proposal with
// breaks allocates nothing once routes have reached their length.
template <typename Segment> struct BreakScratch
{
    std::vector<TimedStop<Segment>> stops;
    BreakPlanner<Segment> planner;
};

template <typename Segment> [[nodiscard]] BreakScratch<Segment> &breakScratch()
{
    thread_local BreakScratch<Segment> scratch;
    return scratch;
}
}  // namespace trova

#endif  // TROVA_BREAK_PLAN_H
