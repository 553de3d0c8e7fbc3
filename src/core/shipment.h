#ifndef TROVA_SHIPMENT_H
#define TROVA_SHIPMENT_H

#include "measure.h"
#include "time_window.h"

#include <cstddef>
#include <string>
#include <vector>

namespace trova
{
// Goods picked up at one location and delivered at another, by the same
// vehicle on the same trip.
struct Shipment
{
    // One end of a shipment. The first four arguments are required, so that
    // a bare location index never converts into a step by accident. As for
    // a client, twEarly and twLate are the hull of the windows, which are
    // listed only when there are several.
    struct Step
    {
        std::size_t location;
        Duration twEarly;
        Duration twLate;
        Duration serviceDuration;
        std::vector<TimeWindow> windows;

        // Given windows replace twEarly and twLate by their hull.
        Step(std::size_t location,
             Duration twEarly,
             Duration twLate,
             Duration serviceDuration,
             std::vector<TimeWindow> windows = {});

        bool operator==(Step const &other) const = default;
    };

    Step pickup;
    Step delivery;
    std::vector<Load> amounts;
    Cost prize;
    bool required;
    std::string name;
    // Skill indices a vehicle type must all have to serve either end.
    std::vector<std::size_t> skills;

    // Stores ready steps as they are; the shipment-level checks are not run.
    Shipment(Step pickup,
             Step delivery,
             std::vector<Load> amounts = {},
             Cost prize = Cost(0),
             bool required = true,
             std::string name = "");

    // Builds both steps and checks the whole shipment.
    Shipment(std::size_t pickupLocation,
             std::size_t deliveryLocation,
             Duration pickupTwEarly = Duration(0),
             Duration pickupTwLate = Duration(UNBOUNDED),
             Duration pickupServiceDuration = Duration(0),
             Duration deliveryTwEarly = Duration(0),
             Duration deliveryTwLate = Duration(UNBOUNDED),
             Duration deliveryServiceDuration = Duration(0),
             std::vector<Load> amounts = {},
             Cost prize = Cost(0),
             bool required = true,
             std::string name = "",
             std::vector<TimeWindow> pickupWindows = {},
             std::vector<TimeWindow> deliveryWindows = {});

    bool operator==(Shipment const &other) const = default;
};
}  // namespace trova

#endif  // TROVA_SHIPMENT_H
