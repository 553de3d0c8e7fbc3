#ifndef TROVA_LOAD_SEGMENT_H
#define TROVA_LOAD_SEGMENT_H

#include "activity.h"
#include "client.h"
#include "measure.h"
#include "shipment.h"
#include "vehicle_type.h"

#include <algorithm>
#include <cstddef>
#include <iosfwd>

namespace trova
{
// Load summary of a consecutive part of a route in one load dimension: what
// must be on board at its start, the net change over it, and the largest rise
// above the starting load, plus the excess over capacity of closed trips.
class LoadSegment
{
    Load initial_ = Load(0);
    Load delta_ = Load(0);
    Load increase_ = Load(0);
    Load excessLoad_ = Load(0);

  public:
    // The empty segment: carries nothing, changes nothing.
    constexpr LoadSegment() = default;

    constexpr LoadSegment(Load initial,
                          Load delta,
                          Load increase,
                          Load excessLoad = Load(0))
        : initial_(initial),
          delta_(delta),
          increase_(increase),
          excessLoad_(excessLoad)
    {
    }

    LoadSegment(Client const &client, std::size_t dimension)
        : initial_(client.delivery[dimension]),
          delta_(client.pickup[dimension] - client.delivery[dimension]),
          increase_(std::max(delta_, Load(0)))
    {
    }

    // Any type other than PICKUP is taken as the delivery end.
    LoadSegment(Shipment const &shipment,
                ActivityType type,
                std::size_t dimension)
        : delta_(type == ActivityType::PICKUP ? shipment.amounts[dimension]
                                              : -shipment.amounts[dimension]),
          increase_(std::max(delta_, Load(0)))
    {
    }

    // Start of a route: the vehicle's initial load is on board.
    LoadSegment(VehicleType const &vehicleType, std::size_t dimension)
        : initial_(vehicleType.initialLoad[dimension])
    {
    }

    // The segment for first followed by second.
    [[nodiscard]] static constexpr LoadSegment merge(LoadSegment const &first,
                                                     LoadSegment const &second)
    {
        return {first.initial_ + second.initial_,
                first.delta_ + second.delta_,
                std::max(first.increase_, first.delta_ + second.increase_),
                first.excessLoad_ + second.excessLoad_};
    }

    // Closes a trip: its excess is banked and the next trip starts empty.
    [[nodiscard]] constexpr LoadSegment finalise(Load capacity) const
    {
        return {Load(0), Load(0), Load(0), excessLoad(capacity)};
    }

    [[nodiscard]] constexpr Load initial() const { return initial_; }

    [[nodiscard]] constexpr Load delta() const { return delta_; }

    [[nodiscard]] constexpr Load increase() const { return increase_; }

    // Peak load over the part.
    [[nodiscard]] constexpr Load load() const { return initial_ + increase_; }

    // Excess of closed trips plus the excess of the current part's peak.
    [[nodiscard]] constexpr Load excessLoad(Load capacity) const
    {
        Load const peak = load();
        return excessLoad_ + (peak > capacity ? peak - capacity : Load(0));
    }

    constexpr bool operator==(LoadSegment const &other) const = default;

    // Writes initial, delta, increase, peak load and the banked excess of
    // closed trips (not the current part's, which needs a capacity).
    friend std::ostream &operator<<(std::ostream &out,
                                    LoadSegment const &segment);
};

std::ostream &operator<<(std::ostream &out, LoadSegment const &segment);
}  // namespace trova

#endif  // TROVA_LOAD_SEGMENT_H
