/*
 * Validates shipments as they are built and reports bad input by throwing std::invalid_argument.
 * The Step constructor first settles its time window, from the window list if there is one, and
 * then checks the result. The long Shipment constructor builds both ends that way before its own
 * body compares them with each other, while the short one takes steps that have already been
 * through this.
 */
#include "shipment.h"

#include <algorithm>
#include <stdexcept>
#include <utility>

using trova::Shipment;

Shipment::Step::Step(std::size_t location,
                     Duration twEarly,
                     Duration twLate,
                     Duration serviceDuration,
                     std::vector<TimeWindow> windows)
    : location(location),
      twEarly(twEarly),
      twLate(twLate),
      serviceDuration(serviceDuration),
      windows(std::move(windows))
{
    // The parameter was moved from above, so the list must be read through this->; the bare name
    // would mean the emptied parameter.
    checkWindows(this->windows, "Shipment step");
    if (!this->windows.empty())
    {
        // First start to last end is the hull only for windows in ascending order: [10, 20] and
        // [40, 50] give 10 and 50.
        this->twEarly = this->windows.front().early;
        this->twLate = this->windows.back().late;
    }

    // The hull already says all of it, so a step given one window compares equal to one given the
    // same bounds directly. Clearing must follow the hull.
    if (this->windows.size() == 1)  // one window is no list
        this->windows.clear();

    if (serviceDuration < Duration(0))
        throw std::invalid_argument("service_duration must be >= 0.");

    if (this->twLate < this->twEarly)
        throw std::invalid_argument("tw_early must be <= tw_late.");

    // Together with the check above, this also rules out a negative tw_late.
    if (this->twEarly < Duration(0))
        throw std::invalid_argument("tw_early must be >= 0.");

    checkTimeLimit(serviceDuration, "service_duration");
    checkTimeLimit(this->twEarly, "tw_early");
    checkTimeLimit(this->twLate, "tw_late", true);
}

Shipment::Shipment(Step pickup,
                   Step delivery,
                   std::vector<Load> amounts,
                   Cost prize,
                   bool required,
                   std::string name)
    : pickup(pickup),
      delivery(delivery),
      amounts(std::move(amounts)),
      prize(prize),
      required(required),
      name(std::move(name))
{
}

Shipment::Shipment(std::size_t pickupLocation,
                   std::size_t deliveryLocation,
                   Duration pickupTwEarly,
                   Duration pickupTwLate,
                   Duration pickupServiceDuration,
                   Duration deliveryTwEarly,
                   Duration deliveryTwLate,
                   Duration deliveryServiceDuration,
                   std::vector<Load> amounts,
                   Cost prize,
                   bool required,
                   std::string name,
                   std::vector<TimeWindow> pickupWindows,
                   std::vector<TimeWindow> deliveryWindows)
    : pickup(pickupLocation,
             pickupTwEarly,
             pickupTwLate,
             pickupServiceDuration,
             std::move(pickupWindows)),
      delivery(deliveryLocation,
               deliveryTwEarly,
               deliveryTwLate,
               deliveryServiceDuration,
               std::move(deliveryWindows)),
      amounts(std::move(amounts)),
      prize(prize),
      required(required),
      name(std::move(name))
{
    // Both steps have their final bounds by now. A pickup from 100 with a delivery until 90
    // throws; until 100 passes, as travel and service time play no part.
    if (delivery.twLate < pickup.twEarly)
        throw std::invalid_argument(
            "delivery_tw_late must be >= pickup_tw_early.");

    auto const negative = [](Load amount)
    {
        return amount < Load(0);
    };
    // Reads the member, since the parameter was moved from. An empty list passes.
    if (std::any_of(this->amounts.begin(), this->amounts.end(), negative))
        throw std::invalid_argument("shipment amounts must be >= 0.");

    if (prize < Cost(0))
        throw std::invalid_argument("prize must be >= 0.");
}
