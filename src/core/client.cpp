/*
 * Builds a Client by moving the arguments into the members, normalising them and only then
 * validating the result. Normalising folds the windows into one early-late hull and pads the load
 * arrays to a common length, so the checks further down see the final values. A failed check
 * throws out of the constructor, which leaves no partly valid client behind.
 */
#include "client.h"

#include <algorithm>
#include <stdexcept>
#include <utility>

using trova::Client;

namespace
{
bool anyNegative(std::vector<trova::Load> const &amounts)
{
    return std::any_of(amounts.begin(),
                       amounts.end(),
                       [](trova::Load amount)
                       {
                           return amount < trova::Load(0);
                       });
}
}  // namespace

Client::Client(std::size_t location,
               std::vector<Load> delivery,
               std::vector<Load> pickup,
               Duration serviceDuration,
               Duration twEarly,
               Duration twLate,
               Duration releaseTime,
               Cost prize,
               bool required,
               std::optional<std::size_t> group,
               std::string name,
               std::vector<TimeWindow> windows)
    : location(location),
      serviceDuration(serviceDuration),
      twEarly(twEarly),
      twLate(twLate),
      delivery(std::move(delivery)),
      pickup(std::move(pickup)),
      releaseTime(releaseTime),
      prize(prize),
      required(required),
      group(group),
      name(std::move(name)),
      windows(std::move(windows))
{
    // The vector parameters have been moved from by now, and twEarly and twLate as parameters keep
    // the caller's values, so `this->` is needed to reach the data in force.
    checkWindows(this->windows, "Client");
    if (!this->windows.empty())
    {
        // Windows [10, 20] and [50, 60] give twEarly 10 and twLate 60, whatever the caller passed
        // for the two.
        this->twEarly = this->windows.front().early;
        this->twLate = this->windows.back().late;
    }

    // Must come after the hull is read. A client given the single window [10, 20] then compares
    // equal to one given twEarly 10 and twLate 20.
    if (this->windows.size() == 1)  // one window is no list
        this->windows.clear();

    // One entry per load dimension in both arrays, so callers may give only
    // the amounts that are non-zero at the end.
    auto const dims = std::max(this->delivery.size(), this->pickup.size());
    this->delivery.resize(dims, Load(0));
    this->pickup.resize(dims, Load(0));

    if (anyNegative(this->delivery))
        throw std::invalid_argument("delivery amounts must be >= 0.");

    if (anyNegative(this->pickup))
        throw std::invalid_argument("pickup amounts must be >= 0.");

    if (serviceDuration < Duration(0))
        throw std::invalid_argument("service_duration must be >= 0.");

    if (this->twLate < this->twEarly)
        throw std::invalid_argument("tw_early must be <= tw_late.");

    if (this->twEarly < Duration(0))
        throw std::invalid_argument("tw_early must be >= 0.");

    // Compared with the end of the hull: with windows [10, 20] and [50, 60], a release time of 30
    // is accepted.
    if (this->twLate < releaseTime)
        throw std::invalid_argument("release_time must be <= tw_late");

    if (releaseTime < Duration(0))
        throw std::invalid_argument("release_time must be >= 0.");

    if (prize < Cost(0))
        throw std::invalid_argument("prize must be >= 0.");

    checkTimeLimit(serviceDuration, "service_duration");
    checkTimeLimit(this->twEarly, "tw_early");
    checkTimeLimit(this->twLate, "tw_late", true);
    checkTimeLimit(releaseTime, "release_time");
}
