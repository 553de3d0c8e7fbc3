#ifndef TROVA_ROUTE_H
#define TROVA_ROUTE_H

#include "activity.h"
#include "break_plan.h"
#include "measure.h"
#include "problem_data.h"

#include <cstddef>
#include <iosfwd>
#include <optional>
#include <vector>

namespace trova
{
// The evaluated, immutable route of one vehicle: its full schedule (start
// depot, the given activities, end depot) and every figure that costing and
// reporting need. Each DEPOT activity in the sequence is a reload that ends
// the current trip and starts the next.
class Route
{
  public:
    // One stop of the schedule, with the times the forward pass gave it.
    class ScheduledActivity
    {
        Activity activity_;
        std::size_t trip_;
        Duration startTime_;
        Duration endTime_;
        Duration waitDuration_;
        Duration timeWarp_;
        std::size_t window_;

      public:
        ScheduledActivity(Activity activity,
                          std::size_t trip,
                          Duration startTime,
                          Duration endTime,
                          Duration waitDuration,
                          Duration timeWarp,
                          std::size_t window = 0)
            : activity_(activity),
              trip_(trip),
              startTime_(startTime),
              endTime_(endTime),
              waitDuration_(waitDuration),
              timeWarp_(timeWarp),
              window_(window)
        {
        }

        [[nodiscard]] Activity const &activity() const { return activity_; }
        [[nodiscard]] std::size_t trip() const { return trip_; }
        [[nodiscard]] Duration startTime() const { return startTime_; }
        [[nodiscard]] Duration endTime() const { return endTime_; }
        [[nodiscard]] Duration duration() const
        {
            return endTime_ - startTime_;
        }
        [[nodiscard]] Duration waitDuration() const { return waitDuration_; }
        [[nodiscard]] Duration timeWarp() const { return timeWarp_; }

        // Index of the window in which service starts; the last when late.
        [[nodiscard]] std::size_t window() const { return window_; }

        bool operator==(ScheduledActivity const &other) const = default;
    };

    // A break of the route's vehicle type where the schedule takes it: on
    // the leg that leaves schedule entry `leg`.
    struct ScheduledBreak
    {
        std::size_t index;  // into the vehicle type's breaks
        std::size_t id;     // that break's id
        std::size_t leg;
        Duration startTime;
        Duration endTime;
        Duration waitDuration;
        Duration timeWarp;

        bool operator==(ScheduledBreak const &other) const = default;
    };

  private:
    std::vector<ScheduledActivity> schedule_;
    std::vector<ScheduledBreak> breaks_;
    BreakLegs breakLegs_;
    Duration breakDuration_ = Duration(0);
    Distance distance_ = Distance(0);
    Cost distanceCost_ = Cost(0);
    Distance excessDistance_ = Distance(0);
    std::vector<Load> delivery_;
    std::vector<Load> pickup_;
    std::vector<Load> excessLoad_;
    Duration duration_ = Duration(0);
    Duration overtime_ = Duration(0);
    Cost durationCost_ = Cost(0);
    Duration timeWarp_ = Duration(0);
    Duration travelDuration_ = Duration(0);
    Duration serviceDuration_ = Duration(0);
    Duration startTime_ = Duration(0);
    Duration releaseTime_ = Duration(0);
    Duration slack_ = Duration(0);
    Cost fixedVehicleCost_ = Cost(0);
    Cost prizes_ = Cost(0);
    std::size_t vehicleType_;
    std::size_t numShipments_ = 0;
    std::size_t excessStops_ = 0;

    void validate(ProblemData const &data,
                  std::vector<Activity> const &activities) const;

    void setSchedule(ProblemData const &data,
                     std::vector<Activity> const &activities,
                     std::optional<BreakLegs> const &legs);

    // The summary of the route with its breaks, on the given legs or where
    // they cost least; their legs in breakLegs_.
    template <typename Segment>
    DurationSegment planBreaks(ProblemData const &data,
                               std::vector<Activity> const &activities,
                               std::optional<BreakLegs> const &legs);

    void setDistance(ProblemData const &data);

    void setLoad(ProblemData const &data);

    void setOtherStatistics(ProblemData const &data);

  public:
    using const_iterator = std::vector<ScheduledActivity>::const_iterator;

    // Throws std::out_of_range when vehicleType is not a vehicle type of the
    // data, and std::invalid_argument when the sequence is not a valid route.
    // A non-empty route of a type with breaks takes them on the given legs
    // (each below the number of activities plus one, in order), or else
    // where they cost least.
    Route(ProblemData const &data,
          std::vector<Activity> const &activities,
          std::size_t vehicleType,
          std::optional<BreakLegs> const &breakLegs = std::nullopt);

    // Visits the given clients, in order.
    Route(ProblemData const &data,
          std::vector<std::size_t> const &visits,
          std::size_t vehicleType);

    [[nodiscard]] std::vector<ScheduledActivity> const &schedule() const
    {
        return schedule_;
    }

    [[nodiscard]] const_iterator begin() const { return schedule_.cbegin(); }
    [[nodiscard]] const_iterator end() const { return schedule_.cend(); }

    // Checked access into the schedule, depots included.
    [[nodiscard]] ScheduledActivity const &operator[](std::size_t idx) const;

    [[nodiscard]] std::size_t size() const { return schedule_.size(); }

    [[nodiscard]] std::size_t numTrips() const
    {
        return schedule_.back().trip();
    }

    [[nodiscard]] std::size_t numDepots() const { return numTrips() + 1; }

    [[nodiscard]] std::size_t numShipments() const { return numShipments_; }

    [[nodiscard]] std::size_t numClients() const
    {
        return size() - numDepots() - 2 * numShipments_;
    }

    // True when the route visits no client and serves no shipment, even if
    // it reloads.
    [[nodiscard]] bool empty() const
    {
        return numClients() == 0 && numShipments_ == 0;
    }

    [[nodiscard]] Distance distance() const { return distance_; }
    [[nodiscard]] Cost distanceCost() const { return distanceCost_; }
    [[nodiscard]] Distance excessDistance() const { return excessDistance_; }
    [[nodiscard]] std::vector<Load> const &delivery() const
    {
        return delivery_;
    }
    [[nodiscard]] std::vector<Load> const &pickup() const { return pickup_; }

    [[nodiscard]] std::vector<Load> const &excessLoad() const
    {
        return excessLoad_;
    }

    [[nodiscard]] Duration duration() const { return duration_; }
    [[nodiscard]] Duration overtime() const { return overtime_; }
    [[nodiscard]] Cost durationCost() const { return durationCost_; }
    [[nodiscard]] Duration timeWarp() const { return timeWarp_; }
    [[nodiscard]] Duration travelDuration() const { return travelDuration_; }
    [[nodiscard]] Duration serviceDuration() const { return serviceDuration_; }

    // Time neither driven, served nor spent on breaks.
    [[nodiscard]] Duration waitDuration() const
    {
        return duration_ - travelDuration_ - serviceDuration_ - breakDuration_;
    }

    // The breaks the route takes, in order; none when it is empty.
    [[nodiscard]] std::vector<ScheduledBreak> const &breaks() const
    {
        return breaks_;
    }

    [[nodiscard]] BreakLegs const &breakLegs() const { return breakLegs_; }

    [[nodiscard]] Duration breakDuration() const { return breakDuration_; }

    [[nodiscard]] Duration startTime() const { return startTime_; }

    [[nodiscard]] Duration endTime() const
    {
        return duration_ + startTime_ - timeWarp_;
    }

    [[nodiscard]] Duration slack() const { return slack_; }
    [[nodiscard]] Duration releaseTime() const { return releaseTime_; }
    [[nodiscard]] Cost fixedVehicleCost() const { return fixedVehicleCost_; }
    [[nodiscard]] Cost prizes() const { return prizes_; }
    [[nodiscard]] std::size_t vehicleType() const { return vehicleType_; }

    [[nodiscard]] std::size_t startDepot() const
    {
        return schedule_.front().activity().index;
    }

    [[nodiscard]] std::size_t endDepot() const
    {
        return schedule_.back().activity().index;
    }

    // Clients, pickups and deliveries beyond the vehicle type's max stops.
    [[nodiscard]] std::size_t excessStops() const { return excessStops_; }

    [[nodiscard]] bool hasExcessLoad() const;

    [[nodiscard]] bool hasTimeWarp() const { return timeWarp_ > Duration(0); }

    [[nodiscard]] bool hasExcessDistance() const
    {
        return excessDistance_ > Distance(0);
    }

    [[nodiscard]] bool hasExcessStops() const { return excessStops_ != 0; }

    [[nodiscard]] bool isFeasible() const
    {
        return !hasExcessLoad() && !hasTimeWarp() && !hasExcessDistance()
               && !hasExcessStops();
    }

    // Same distance, duration, time warp and vehicle type, and the same
    // schedule entry by entry.
    bool operator==(Route const &other) const;
};

// Writes the stops between the depots separated by spaces, a reload as "|".
std::ostream &operator<<(std::ostream &out, Route const &route);
}  // namespace trova

#endif  // TROVA_ROUTE_H
