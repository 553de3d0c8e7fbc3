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
    Duration duration_ = Duration(0);
    Duration timeWarp_ = Duration(0);
    Duration startEarly_ = Duration(0);
    Duration startLate_ = Duration(UNBOUNDED);
    Duration releaseTime_ = Duration(0);
    Duration cumDuration_ = Duration(0);
    Duration cumTimeWarp_ = Duration(0);
    Duration prevEndLate_ = Duration(UNBOUNDED);

    // max(lhs - rhs, 0) without forming the difference when it would be
    // negative, so an unconstrained (largest) value cannot overflow it.
    static constexpr Duration excess(Duration lhs, Duration rhs)
    {
        return lhs > rhs ? lhs - rhs : Duration(0);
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
        // Time, counted from first's start, at which second is reached.
        Duration const atSecond
            = first.duration_ - first.timeWarp_ + edgeDuration;

        Duration const diffTw
            = excess(first.startEarly_ + atSecond, second.startLate_);
        Duration const diffWait
            = excess(second.startEarly_ - atSecond, first.startLate_);

        // Keep an unconstrained latest start unconstrained; the difference
        // would overflow when atSecond <= 0.
        Duration const late
            = atSecond <= second.startLate_ - Duration(UNBOUNDED)
                  ? second.startLate_
                  : second.startLate_ - atSecond;

        return {first.duration_ + second.duration_ + edgeDuration + diffWait,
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
        Duration const early = startEarly();
        if (startLate_ < early)
            return {duration_,
                    timeWarp_ + (early - startLate_),
                    early,
                    early,
                    Duration(0)};

        return {duration_, timeWarp_, early, startLate_, Duration(0)};
    }

    // Closes a trip that ends at a reload depot: the result is the summary
    // of all trips so far, onto which the next trip can be merged.
    [[nodiscard]] constexpr DurationSegment finaliseBack() const
    {
        DurationSegment const front = finaliseFront();
        Duration const wait = excess(front.startEarly_, prevEndLate_);
        Duration const net = front.duration_ - front.timeWarp_;

        Duration const endEarly = front.startEarly_ + net;

        Duration const latest = std::min(
            front.startLate_, std::max(prevEndLate_, front.startEarly_));
        Duration const endLate
            = net > Duration(0) && latest > Duration(UNBOUNDED) - net
                  ? Duration(UNBOUNDED)
                  : latest + net;

        return {Duration(0),
                Duration(0),
                endEarly,
                Duration(UNBOUNDED),
                endEarly,
                cumDuration_ + front.duration_ + wait,
                cumTimeWarp_ + front.timeWarp_,
                endLate};
    }

    // Total duration including earlier trips and the wait between the end
    // of the previous trip and the start of this one.
    [[nodiscard]] constexpr Duration duration() const
    {
        return duration_ + cumDuration_ + excess(startEarly(), prevEndLate_);
    }

    // Total time warp; route duration beyond maxDuration counts as well.
    [[nodiscard]] constexpr Duration timeWarp(Duration maxDuration
                                              = Duration(UNBOUNDED)) const
    {
        // All time warp is netted out of the duration before it is held
        // against the maximum, whether it arose inside a trip or from a
        // release time: where a release time's excess is counted depends on
        // how the route was split into segments, and the total must not.
        Duration const warp
            = timeWarp_ + cumTimeWarp_ + excess(releaseTime_, startLate_);
        return warp + excess(duration() - warp, maxDuration);
    }

    [[nodiscard]] constexpr Duration startEarly() const
    {
        return std::max(startEarly_, releaseTime_);
    }

    [[nodiscard]] constexpr Duration startLate() const
    {
        return std::max(startLate_, releaseTime_);
    }

    [[nodiscard]] constexpr Duration releaseTime() const
    {
        return releaseTime_;
    }

    [[nodiscard]] constexpr Duration prevEndLate() const
    {
        return prevEndLate_;
    }

    [[nodiscard]] constexpr Duration slack() const
    {
        return std::min(startLate() - startEarly(),
                        excess(prevEndLate_, releaseTime_));
    }

    [[nodiscard]] constexpr Duration cumDuration() const
    {
        return cumDuration_;
    }

    [[nodiscard]] constexpr Duration cumTimeWarp() const
    {
        return cumTimeWarp_;
    }

    // The stored figures of the current trip part, before the release time
    // and the earlier trips are taken into account.
    [[nodiscard]] constexpr Duration rawDuration() const { return duration_; }

    [[nodiscard]] constexpr Duration rawTimeWarp() const { return timeWarp_; }

    [[nodiscard]] constexpr Duration rawStartEarly() const
    {
        return startEarly_;
    }

    [[nodiscard]] constexpr Duration rawStartLate() const { return startLate_; }

    constexpr bool operator==(DurationSegment const &other) const = default;
};

// Writes duration, time warp, start window, release time and previous end.
std::ostream &operator<<(std::ostream &out, DurationSegment const &segment);
}  // namespace trova

#endif  // TROVA_DURATION_SEGMENT_H
