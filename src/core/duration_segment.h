#ifndef TROVA_DURATION_SEGMENT_H
#define TROVA_DURATION_SEGMENT_H

#include "client.h"
#include "depot.h"
#include "measure.h"
#include "shipment.h"
#include "vehicle_type.h"

#include <algorithm>
#include <iosfwd>

namespace trova
{
// Time summary of a consecutive part of a route: the current trip part
// (duration, time warp, start window, release time) plus the totals of the
// earlier, already closed trips. Summaries of adjacent parts concatenate with
// merge(), so route durations and time warp follow without walking stops.
class DurationSegment
{
    // Plain integer arithmetic: the instance bounds every time value by
    // MAX_TIME (or leaves it unbounded, which is only ever compared and
    // guarded below), so the sums over a route stay far from the limits of
    // the type and need no saturating checks on this hot path.
    using Time = Duration::value_type;

    static constexpr Time UNBOUNDED_TIME = UNBOUNDED;

    Time duration_ = 0;
    Time timeWarp_ = 0;
    Time startEarly_ = 0;
    Time startLate_ = UNBOUNDED_TIME;
    Time releaseTime_ = 0;
    Time cumDuration_ = 0;
    Time cumTimeWarp_ = 0;
    Time prevEndLate_ = UNBOUNDED_TIME;

    // max(lhs - rhs, 0) without forming the difference when it would be
    // negative, so an unconstrained (largest) value cannot overflow it.
    static constexpr Time excess(Time lhs, Time rhs)
    {
        return lhs > rhs ? lhs - rhs : 0;
    }

    constexpr DurationSegment(Time duration,
                              Time timeWarp,
                              Time startEarly,
                              Time startLate,
                              Time releaseTime,
                              Time cumDuration,
                              Time cumTimeWarp,
                              Time prevEndLate)
        : duration_(duration),
          timeWarp_(timeWarp),
          startEarly_(startEarly),
          startLate_(startLate),
          releaseTime_(releaseTime),
          cumDuration_(cumDuration),
          cumTimeWarp_(cumTimeWarp),
          prevEndLate_(prevEndLate)
    {
    }

  public:
    // The empty segment: no time, unconstrained window. Merging it with a
    // zero edge leaves any segment with non-negative windows unchanged.
    constexpr DurationSegment() = default;

    constexpr DurationSegment(Duration duration,
                              Duration timeWarp,
                              Duration startEarly,
                              Duration startLate,
                              Duration releaseTime,
                              Duration cumDuration = Duration(0),
                              Duration cumTimeWarp = Duration(0),
                              Duration prevEndLate = Duration(UNBOUNDED))
        : DurationSegment(duration.get(),
                          timeWarp.get(),
                          startEarly.get(),
                          startLate.get(),
                          releaseTime.get(),
                          cumDuration.get(),
                          cumTimeWarp.get(),
                          prevEndLate.get())
    {
    }

    explicit DurationSegment(Client const &client)
        : DurationSegment(client.serviceDuration,
                          Duration(0),
                          client.twEarly,
                          client.twLate,
                          client.releaseTime)
    {
    }

    DurationSegment(Depot const &depot, Duration serviceDuration)
        : DurationSegment(serviceDuration,
                          Duration(0),
                          depot.twEarly,
                          depot.twLate,
                          Duration(0))
    {
    }

    explicit DurationSegment(Shipment::Step const &step)
        : DurationSegment(step.serviceDuration,
                          Duration(0),
                          step.twEarly,
                          step.twLate,
                          Duration(0))
    {
    }

    // Start or end of a vehicle's shift: latest is startLate at the start of
    // a route and twLate at its end.
    DurationSegment(VehicleType const &vehicleType, Duration latest)
        : DurationSegment(
            Duration(0), Duration(0), vehicleType.twEarly, latest, Duration(0))
    {
    }

    // The segment for first followed, after travelling edgeDuration, by
    // second. Associative for segments of a single trip.
    [[nodiscard]] static constexpr DurationSegment merge(
        Duration edgeDuration,
        DurationSegment const &first,
        DurationSegment const &second)
    {
        Time const edge = edgeDuration.get();

        // Time, counted from first's start, at which second is reached.
        Time const atSecond = first.duration_ - first.timeWarp_ + edge;
        Time const diffTw
            = excess(first.startEarly_ + atSecond, second.startLate_);
        Time const diffWait
            = excess(second.startEarly_ - atSecond, first.startLate_);

        // Keep an unconstrained latest start unconstrained; the difference
        // would overflow when atSecond <= 0.
        Time const late = atSecond <= second.startLate_ - UNBOUNDED_TIME
                              ? second.startLate_
                              : second.startLate_ - atSecond;

        return {first.duration_ + second.duration_ + edge + diffWait,
                first.timeWarp_ + second.timeWarp_ + diffTw,
                std::max(second.startEarly_ - atSecond, first.startEarly_)
                    - diffWait,
                std::min(late, first.startLate_) + diffTw,
                std::max(first.releaseTime_, second.releaseTime_),
                first.cumDuration_ + second.cumDuration_,
                first.cumTimeWarp_ + second.cumTimeWarp_,
                first.prevEndLate_};
    }

    // Takes the release time into the start window and drops the summary of
    // earlier trips. Used on a trip summarised from the back before earlier
    // parts are put in front of it, so the release constrains that trip.
    [[nodiscard]] constexpr DurationSegment finaliseFront() const
    {
        Time const early = std::max(startEarly_, releaseTime_);
        if (startLate_ < early)
            return {duration_,
                    timeWarp_ + (early - startLate_),
                    early,
                    early,
                    0,
                    0,
                    0,
                    UNBOUNDED_TIME};

        return {
            duration_, timeWarp_, early, startLate_, 0, 0, 0, UNBOUNDED_TIME};
    }

    // Closes a trip that ends at a reload depot: the result is the summary
    // of all trips so far, onto which the next trip can be merged.
    [[nodiscard]] constexpr DurationSegment finaliseBack() const
    {
        DurationSegment const front = finaliseFront();
        Time const wait = excess(front.startEarly_, prevEndLate_);
        Time const net = front.duration_ - front.timeWarp_;
        Time const endEarly = front.startEarly_ + net;
        Time const latest = std::min(front.startLate_,
                                     std::max(prevEndLate_, front.startEarly_));
        Time const endLate = net > 0 && latest > UNBOUNDED_TIME - net
                                 ? UNBOUNDED_TIME
                                 : latest + net;

        return {0,
                0,
                endEarly,
                UNBOUNDED_TIME,
                endEarly,
                cumDuration_ + front.duration_ + wait,
                cumTimeWarp_ + front.timeWarp_,
                endLate};
    }

    // Total duration including earlier trips and the wait between the end
    // of the previous trip and the start of this one.
    [[nodiscard]] constexpr Duration duration() const
    {
        return Duration(duration_ + cumDuration_
                        + excess(std::max(startEarly_, releaseTime_),
                                 prevEndLate_));
    }

    // Total time warp; route duration beyond maxDuration counts as well.
    [[nodiscard]] constexpr Duration timeWarp(Duration maxDuration
                                              = Duration(UNBOUNDED)) const
    {
        // All time warp is netted out of the duration before it is held
        // against the maximum, whether it arose inside a trip or from a
        // release time: where a release time's excess is counted depends on
        // how the route was split into segments, and the total must not.
        Time const warp
            = timeWarp_ + cumTimeWarp_ + excess(releaseTime_, startLate_);
        return Duration(warp
                        + excess(duration().get() - warp, maxDuration.get()));
    }

    [[nodiscard]] constexpr Duration startEarly() const
    {
        return Duration(std::max(startEarly_, releaseTime_));
    }

    [[nodiscard]] constexpr Duration startLate() const
    {
        return Duration(std::max(startLate_, releaseTime_));
    }

    [[nodiscard]] constexpr Duration releaseTime() const
    {
        return Duration(releaseTime_);
    }

    [[nodiscard]] constexpr Duration prevEndLate() const
    {
        return Duration(prevEndLate_);
    }

    [[nodiscard]] constexpr Duration slack() const
    {
        return Duration(std::min(startLate().get() - startEarly().get(),
                                 excess(prevEndLate_, releaseTime_)));
    }

    [[nodiscard]] constexpr Duration cumDuration() const
    {
        return Duration(cumDuration_);
    }

    [[nodiscard]] constexpr Duration cumTimeWarp() const
    {
        return Duration(cumTimeWarp_);
    }

    // The stored figures of the current trip part, before the release time
    // and the earlier trips are taken into account.
    [[nodiscard]] constexpr Duration rawDuration() const
    {
        return Duration(duration_);
    }

    [[nodiscard]] constexpr Duration rawTimeWarp() const
    {
        return Duration(timeWarp_);
    }

    [[nodiscard]] constexpr Duration rawStartEarly() const
    {
        return Duration(startEarly_);
    }

    [[nodiscard]] constexpr Duration rawStartLate() const
    {
        return Duration(startLate_);
    }

    constexpr bool operator==(DurationSegment const &other) const = default;
};

// Writes duration, time warp, start window, release time and previous end.
std::ostream &operator<<(std::ostream &out, DurationSegment const &segment);
}  // namespace trova

#endif  // TROVA_DURATION_SEGMENT_H
