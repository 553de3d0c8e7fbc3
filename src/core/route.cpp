/*
 * Turns a sequence of activities and a vehicle type into a finished route record, with every
 * figure worked out once during construction. The sequence is checked first; then merging time
 * segments over the whole route fixes its duration, start time and time warp, and a forward pass
 * from that start writes one schedule entry per stop, with a depot at either end. Distance, load
 * and prize figures are read off that schedule, so it has to exist before they are computed. When
 * the vehicle type takes breaks, a planner supplies the time summary instead, and the forward pass
 * places the breaks by the legs and forms held in breakLegs_.
 */
#include "route.h"

#include "duration_profile.h"
#include "duration_segment.h"
#include "dynamic_bitset.h"
#include "load_segment.h"

#include <algorithm>
#include <ostream>
#include <sstream>
#include <stdexcept>
#include <string>

using trova::Activity;
using trova::ActivityType;
using trova::Cost;
using trova::Distance;
using trova::Duration;
using trova::DurationSegment;
using trova::Load;
using trova::LoadSegment;
using trova::ProblemData;
using trova::Route;

namespace
{
std::string textOf(Activity const &activity)
{
    std::ostringstream out;
    out << activity;
    return out.str();
}

// The indices are taken over unchecked; validate rejects one that is out of range. With no depots
// in the result, such a route is a single trip, and an empty list gives an empty route.
std::vector<Activity> toActivities(std::vector<std::size_t> const &visits)
{
    std::vector<Activity> activities;
    activities.reserve(visits.size());
    for (auto const client : visits)
        activities.emplace_back(ActivityType::CLIENT, client);
    return activities;
}

// The vehicle type index is the one thing the route cannot validate from
// the sequence, so it is checked before any vehicle type data is read.
std::size_t checkedVehicleType(ProblemData const &data, std::size_t vehicleType)
{
    if (vehicleType >= data.numVehicleTypes())
        throw std::out_of_range("Vehicle type index out of range.");
    return vehicleType;
}
}  // namespace

Route::Route(ProblemData const &data,
             std::vector<Activity> const &activities,
             std::size_t vehicleType,
             std::optional<BreakLegs> const &breakLegs)
    : delivery_(data.numLoadDimensions(), Load(0)),
      pickup_(data.numLoadDimensions(), Load(0)),
      excessLoad_(data.numLoadDimensions(), Load(0)),
      vehicleType_(checkedVehicleType(data, vehicleType))
{
    // Has to run first: the methods after it use the activities' indices to read depots, clients
    // and shipments without checking them. It reads vehicleType_ itself, which the initialiser
    // list has already range-checked. A throw from here on leaves no Route object behind.
    validate(data, activities);
    setSchedule(data, activities, breakLegs);
    // This and the two calls below walk schedule_ instead of the activities, so they depend on
    // setSchedule having filled it, depot entries at both ends included.
    setDistance(data);
    setLoad(data);
    setOtherStatistics(data);
}

// Delegates, so a plain list of client indices passes the same checks and gives the same figures
// as the matching list of activities.
Route::Route(ProblemData const &data,
             std::vector<std::size_t> const &visits,
             std::size_t vehicleType)
    : Route(data, toActivities(visits), vehicleType)
{
}

// Walks the sequence once and throws at the first activity that breaks a rule; unpaired shipments,
// the trip count and skills are checked after the loop. A client that occurs twice is not rejected
// here, whereas a shipment may have at most one pickup and one delivery.
void Route::validate(ProblemData const &data,
                     std::vector<Activity> const &activities) const
{
    DynamicBitset pickedUp(data.numShipments());
    DynamicBitset delivered(data.numShipments());

    // A delivery is only marked after its pickup, so the two sets differ
    // exactly when this count of open shipments is non-zero.
    std::size_t numOpen = 0;
    // The trip leaving the start depot is counted up front, and each depot in the sequence ends
    // one trip and begins the next. Client 0, depot 0, client 1 therefore makes two trips, and the
    // vehicle type must allow at least two.
    std::size_t numTrips = 1;

    for (auto const &activity : activities)
    {
        switch (activity.type)
        {
            case ActivityType::DEPOT:
                if (activity.index >= data.numDepots())
                    throw std::invalid_argument("Depot " + textOf(activity)
                                                + " is not understood.");

                // Goods may not stay on board across a reload: pickup 0, depot 0, delivery 0 stops
                // here with numOpen at 1.
                if (numOpen != 0)
                    throw std::invalid_argument(
                        "A shipment must be fully serviced in the same trip.");

                ++numTrips;
                break;

            case ActivityType::CLIENT:
                if (activity.index >= data.numClients())
                    throw std::invalid_argument("Client " + textOf(activity)
                                                + " is not understood.");
                break;

            case ActivityType::PICKUP:
            case ActivityType::DELIVERY:
            {
                // Comes before either bitset is touched, since the index is used as a position in
                // both.
                if (activity.index >= data.numShipments())
                    throw std::invalid_argument("Shipment " + textOf(activity)
                                                + " is not understood.");

                auto const idx = activity.index;
                if (activity.type == ActivityType::PICKUP)
                {
                    // The bits are never cleared, so a second pickup is refused even when the
                    // shipment has been delivered in between.
                    if (pickedUp[idx])
                        throw std::invalid_argument(
                            "Pickup " + textOf(activity)
                            + " visited more than once.");

                    pickedUp[idx] = true;
                    ++numOpen;
                }
                else
                {
                    // The order along the route counts: delivery 3 ahead of pickup 3 fails here,
                    // even if the pickup would follow later.
                    if (!pickedUp[idx])
                        throw std::invalid_argument(
                            "Delivery " + textOf(activity)
                            + " must follow after pickup.");

                    if (delivered[idx])
                        throw std::invalid_argument(
                            "Delivery " + textOf(activity)
                            + " visited more than once.");

                    delivered[idx] = true;
                    --numOpen;
                }
                break;
            }

            default:
                throw std::invalid_argument("Activity type not understood.");
        }
    }

    // Only shipments of the last trip can still be open, because a depot would have thrown
    // earlier. The scan finds the lowest-numbered one for the message.
    if (numOpen != 0)
        for (std::size_t idx = 0; idx != data.numShipments(); ++idx)
            if (pickedUp[idx] != delivered[idx])
                throw std::invalid_argument("Shipment " + std::to_string(idx)
                                            + " has unpaired pickup and "
                                              "delivery.");

    if (data.vehicleType(vehicleType_).maxTrips() < numTrips)
        throw std::invalid_argument("Vehicle cannot perform this many trips.");

    // Left until last because serves looks its index up unchecked, and the loop above has by now
    // shown every index to be in range.
    if (data.hasSkills())
        for (auto const &activity : activities)
            if (!data.serves(vehicleType_, activity))
                throw std::invalid_argument(
                    "Vehicle type " + std::to_string(vehicleType_)
                    + " cannot serve " + textOf(activity) + ".");
}

namespace
{
// The time summary of the whole route, by a backward pass, and the release
// time of each trip.
template <typename Segment>
Segment summarise(ProblemData const &data,
                  trova::VehicleType const &vehType,
                  std::vector<Activity> const &activities,
                  std::vector<Duration> &tripReleases)
{
    // Segment is either DurationSegment or DurationProfile; the pass is the same for both, and the
    // caller reduces a profile to one segment. The tripReleases vector must arrive empty, since
    // entries are appended and the whole vector is reversed at the end.
    auto const &durations = data.durationMatrix(vehType.profile);
    auto const &startDepot = data.depots()[vehType.startDepot];
    auto const &endDepot = data.depots()[vehType.endDepot];

    // The pass starts from the route's far end: the end depot, which has no service time, joined
    // without travel to the vehicle's own limit twLate. Each step then puts one more stop in front
    // of this segment.
    Segment segment = Segment::merge(Duration(0),
                                     Segment(endDepot, Duration(0)),
                                     Segment(vehType, vehType.twLate));
    std::size_t next = endDepot.location;

    for (auto it = activities.rbegin(); it != activities.rend(); ++it)
    {
        auto const &activity = *it;
        auto const loc = data.locationOf(activity);
        // Although the pass runs backwards, travel is looked up in driving direction, from this
        // stop to the one after it; swapping the arguments would read the return journey.
        Duration const travel = durations(loc, next);

        switch (activity.type)
        {
            case ActivityType::DEPOT:
            {
                auto const &depot = data.depots()[activity.index];
                // The depot and its service time join the trip that follows it, so the release
                // time read next covers that whole trip.
                segment = Segment::merge(
                    travel, Segment(depot, depot.serviceDuration), segment);

                // The trip that starts here cannot leave before its release
                // time; that constrains this trip, not the route's start.
                tripReleases.push_back(segment.releaseTime());
                // Must come after the release time has been stored, because it replaces the
                // segment that time is read from.
                segment = segment.finaliseFront();
                break;
            }
            case ActivityType::CLIENT:
                segment = Segment::merge(
                    travel, Segment(data.clients()[activity.index]), segment);
                break;
            default:
            {
                auto const &shipment = data.shipments()[activity.index];
                auto const &step = activity.type == ActivityType::PICKUP
                                       ? shipment.pickup
                                       : shipment.delivery;
                segment = Segment::merge(travel, Segment(step), segment);
                break;
            }
        }

        next = loc;
    }

    // Closes the front as the back was closed: the start depot, here with its service time, and
    // before it the vehicle with startLate as its limit. Without activities, next is still the end
    // depot, so the route is the direct drive between the two depots.
    segment = Segment::merge(durations(startDepot.location, next),
                             Segment(startDepot, startDepot.serviceDuration),
                             segment);
    segment = Segment::merge(
        Duration(0), Segment(vehType, vehType.startLate), segment);
    tripReleases.push_back(segment.releaseTime());
    // Releases were collected from the last trip to the first. With two reloads they arrive for
    // trips 2, 1, 0, and after reversing, tripReleases[trip] belongs to that trip.
    std::reverse(tripReleases.begin(), tripReleases.end());
    return segment;
}

// The first window, in order, that ends at or after arrival; the last when
// none does.
std::size_t windowFor(std::vector<trova::TimeWindow> const &windows,
                      Duration arrival)
{
    // For windows [0, 10], [20, 30] and [40, 50], arrival at 15 gives index 1 and arrival at 60
    // falls through to index 2. Writing idx + 1 < size() instead of subtracting keeps the unsigned
    // bound from wrapping for an empty list.
    for (std::size_t idx = 0; idx + 1 < windows.size(); ++idx)
        if (arrival <= windows[idx].late)
            return idx;

    // A stop without a window list gets index 0, which its schedule entry records all the same.
    return windows.empty() ? 0 : windows.size() - 1;
}
}  // namespace

// Gives the time summary of a route with breaks. It builds one timed stop per activity plus one
// for each end, and hands them to the planner along with breakLegs_, which the forward pass in
// setSchedule reads afterwards. Given legs are checked first; without them the planner receives a
// null pointer.
template <typename Segment>
DurationSegment Route::planBreaks(ProblemData const &data,
                                  std::vector<Activity> const &activities,
                                  std::optional<BreakLegs> const &legs)
{
    auto const &vehType = data.vehicleType(vehicleType_);
    auto const &startDepot = data.depots()[vehType.startDepot];
    auto const &endDepot = data.depots()[vehType.endDepot];

    std::vector<trova::TimedStop<Segment>> stops;
    stops.reserve(activities.size() + 2);
    stops.push_back(
        {startDepot.location,
         Segment::merge(Duration(0),
                        Segment(vehType, vehType.startLate),
                        Segment(startDepot, startDepot.serviceDuration))});
    for (auto const &activity : activities)
    {
        auto const loc = data.locationOf(activity);
        if (activity.type == ActivityType::CLIENT)
            stops.push_back({loc, Segment(data.clients()[activity.index])});
        else
        {
            // Everything but a client is read as a shipment step, which relies on a type with
            // breaks having no reload depots: a depot's index would be looked up among the
            // shipments.
            auto const &shipment = data.shipments()[activity.index];
            stops.push_back({loc,
                             Segment(activity.type == ActivityType::PICKUP
                                         ? shipment.pickup
                                         : shipment.delivery)});
        }
    }
    stops.push_back({endDepot.location,
                     Segment::merge(Duration(0),
                                    Segment(endDepot, Duration(0)),
                                    Segment(vehType, vehType.twLate))});

    auto const &durations = data.durationMatrix(vehType.profile);
    if (legs)
    {
        if (legs->size != vehType.breaks.size())
            throw std::invalid_argument(
                "Route must take each break of its vehicle type once.");
        // Leg k leaves stop k, counting the start depot as stop 0, so three activities have legs 0
        // to 3 and a leg of 4 is refused. Equal neighbours are allowed, as several breaks may
        // share a leg, but a later break may not sit on an earlier leg.
        for (std::size_t idx = 0; idx != legs->size; ++idx)
            if (legs->legs[idx] > activities.size()
                || (idx != 0 && legs->legs[idx] < legs->legs[idx - 1]))
                throw std::invalid_argument(
                    "Route must take its breaks in order, on its legs.");

    }

    trova::BreakPlanner<Segment> planner;
    return planner.plan(
        durations, vehType, stops, &breakLegs_, legs ? &*legs : nullptr);
}

void Route::setSchedule(ProblemData const &data,
                        std::vector<Activity> const &activities,
                        std::optional<BreakLegs> const &legs)
{
    auto const &vehType = data.vehicleType(vehicleType_);
    auto const &durations = data.durationMatrix(vehType.profile);
    auto const &startDepot = data.depots()[vehType.startDepot];
    auto const &endDepot = data.depots()[vehType.endDepot];

    auto const serviceOf = [&](Activity const &activity)
    {
        switch (activity.type)
        {
            case ActivityType::DEPOT:
                return data.depots()[activity.index].serviceDuration;
            case ActivityType::CLIENT:
                return data.clients()[activity.index].serviceDuration;
            case ActivityType::PICKUP:
                return data.shipments()[activity.index].pickup.serviceDuration;
            default:
                return data.shipments()[activity.index]
                    .delivery.serviceDuration;
        }
    };

    // Travel and service are plain sums over the sequence, independent of when the stops are
    // reached; waiting and time warp are not part of them. The end depot adds travel but no
    // service.
    std::size_t prevLoc = startDepot.location;
    for (auto const &activity : activities)
    {
        auto const loc = data.locationOf(activity);
        travelDuration_ += durations(prevLoc, loc);
        serviceDuration_ += serviceOf(activity);
        prevLoc = loc;
    }
    travelDuration_ += durations(prevLoc, endDepot.location);
    serviceDuration_ += startDepot.serviceDuration;

    // With several windows at a stop, the best of the profile's pieces is
    // the schedule: the forward pass below, from its start, follows it.
    // A type with breaks has no reload depots, so one trip.
    std::vector<Duration> tripReleases;
    // An empty route takes no breaks even if its type has them, and legs that were passed in are
    // then not looked at.
    bool const breaks = !vehType.breaks.empty() && !activities.empty();
    DurationSegment segment;
    if (breaks)
    {
        segment = data.hasMultipleWindows()
                      ? planBreaks<trova::DurationProfile>(data, activities, legs)
                      : planBreaks<DurationSegment>(data, activities, legs);
        // With a single trip the only entry is for trip 0, which matches the forward pass: it
        // reads this vector only at reload depots.
        tripReleases.push_back(segment.releaseTime());
        for (auto const &brk : vehType.breaks)
            breakDuration_ += brk.duration;
    }
    else if (data.hasMultipleWindows())
        segment = summarise<trova::DurationProfile>(
                      data, vehType, activities, tripReleases)
                      .best(vehType.maxDuration);
    else
        segment = summarise<DurationSegment>(
            data, vehType, activities, tripReleases);

    duration_ = segment.duration();
    // Overtime is charged on top of the normal rate. A duration of 500 with a shift of 480 pays
    // unitDurationCost for all 500 and unitOvertimeCost for the 20 beyond the shift.
    overtime_ = std::max(duration_ - vehType.shiftDuration, Duration(0));
    startTime_ = segment.startEarly();
    durationCost_ = duration_ * vehType.unitDurationCost
                    + overtime_ * vehType.unitOvertimeCost;
    releaseTime_ = segment.releaseTime();
    slack_ = segment.slack();
    timeWarp_ = segment.timeWarp(vehType.maxDuration);

    // Forward pass: the schedule entries, for reporting.
    schedule_.reserve(activities.size() + 2);

    // The lambdas below capture clock, trip and prev by reference and work on their current
    // values, so the order in which the loop updates these matters.
    Duration clock = startTime_;
    std::size_t trip = 0;
    std::size_t prev = startDepot.location;

    auto const addEntry
        = [&](Activity const &activity,
              Duration early,
              Duration late,
              Duration service,
              std::vector<trova::TimeWindow> const &windows = {})
    {
        // Served in the first window that has not closed on arrival.
        auto const window = windowFor(windows, clock);
        // A window list takes precedence over the early and late passed in; without one, those two
        // stand.
        if (!windows.empty())
        {
            early = windows[window].early;
            late = windows[window].late;
        }

        // Compared before subtracting: late may be unconstrained.
        Duration const wait = early > clock ? early - clock : Duration(0);
        Duration const warp = clock > late ? clock - late : Duration(0);
        // Time warp turns the clock back to the closing time. For a window [10, 20], arrival at 25
        // gives a warp of 5 and a start at 20, while arrival at 4 gives a wait of 6 and a start at
        // 10.
        Duration const start = std::max(clock, early) - warp;
        Duration const end = start + service;
        schedule_.emplace_back(activity, trip, start, end, wait, warp, window);
        clock = end;
    };

    // The breaks on the leg leaving the entry just added, to nextLoc. One en
    // route is reached by driving on while its window has not opened, up to
    // the whole leg; one at the end follows the drive. Returns whether the
    // leg's travel is spent already.
    std::size_t nextBreak = 0;
    auto const addBreaks = [&](std::size_t nextLoc)
    {
        bool spent = false;
        if (!breaks)
            return spent;

        // The newest entry is the stop being left, so its position is the leg's number: with only
        // the start depot entered, this is leg 0.
        auto const leg = schedule_.size() - 1;
        auto const travel = durations(prev, nextLoc);
        // nextBreak is kept between calls and only moves forward, which works because the legs are
        // in ascending order. A break on an earlier leg than the current one would stall the loop
        // for the rest of the route.
        for (; nextBreak != breakLegs_.size
               && breakLegs_.legs[nextBreak] == leg;
             ++nextBreak)
        {
            auto const &brk = vehType.breaks[nextBreak];
            auto const form = breakLegs_.forms[nextBreak];
            // The drive is added once, before the first break of this form on the leg; further
            // ones follow it directly. The returned flag then keeps the caller from adding the
            // travel again.
            if (form == trova::BreakForm::AT_END && !spent)
            {
                clock += travel;
                spent = true;
            }

            auto const timed
                = trova::breakSegment<DurationSegment>(brk, travel, form);
            Duration const early = timed.rawStartEarly();
            Duration const late = timed.rawStartLate();
            Duration const wait = early > clock ? early - clock : Duration(0);
            Duration const warp = clock > late ? clock - late : Duration(0);
            Duration const from = std::max(clock, early) - warp;
            // The part of the leg driven before the break starts. With from at 80, a break window
            // opening at 100 and 30 of travel, 20 are driven first and the break starts at 100. If
            // the window is already open the difference is not positive and the clamp gives 0.
            Duration const driven
                = form == trova::BreakForm::EN_ROUTE
                      ? std::clamp(brk.twEarly - from, Duration(0), travel)
                      : Duration(0);
            breaks_.push_back({nextBreak,
                               brk.id,
                               leg,
                               from + driven,
                               from + driven + brk.duration,
                               wait,
                               warp});
            // Leaves out the driven part on purpose, as the caller still adds the leg's full
            // travel. In the case above with a break of 15, the clock goes to 95 and then 125, the
            // same as driving 20, resting 15 and driving the last 10.
            clock = from + brk.duration;
        }
        return spent;
    };

    // The release time moves the opening but is capped at the depot's closing. For a depot window
    // [0, 100], a release of 40 opens it at 40 and a release of 130 at 100.
    addEntry(
        {ActivityType::DEPOT, vehType.startDepot},
        std::max(startDepot.twEarly, std::min(startDepot.twLate, releaseTime_)),
        std::min(vehType.startLate, startDepot.twLate),
        startDepot.serviceDuration);

    for (auto const &activity : activities)
    {
        auto const loc = data.locationOf(activity);
        // addBreaks reads prev as the stop being left, so prev may only move on to loc after this
        // step.
        if (!addBreaks(loc))
            clock += durations(prev, loc);
        prev = loc;

        switch (activity.type)
        {
            case ActivityType::DEPOT:
            {
                auto const &depot = data.depots()[activity.index];
                // Raised before the entry is added, so a reload depot is listed under the trip it
                // starts and the release looked up is that trip's own.
                ++trip;
                Duration const release = tripReleases[trip];
                addEntry(
                    activity,
                    std::max(depot.twEarly, std::min(depot.twLate, release)),
                    depot.twLate,
                    depot.serviceDuration);
                break;
            }
            case ActivityType::CLIENT:
            {
                auto const &client = data.clients()[activity.index];
                addEntry(activity,
                         client.twEarly,
                         client.twLate,
                         client.serviceDuration,
                         client.windows);
                break;
            }
            default:
            {
                auto const &shipment = data.shipments()[activity.index];
                auto const &step = activity.type == ActivityType::PICKUP
                                       ? shipment.pickup
                                       : shipment.delivery;
                addEntry(activity,
                         step.twEarly,
                         step.twLate,
                         step.serviceDuration,
                         step.windows);
                break;
            }
        }
    }

    if (!addBreaks(endDepot.location))
        clock += durations(prev, endDepot.location);
    // The end depot gets a trip number of its own, one past the last trip: with one reload, the
    // start depot is in trip 0, the reload in trip 1 and the end depot in trip 2.
    ++trip;
    addEntry({ActivityType::DEPOT, vehType.endDepot},
             endDepot.twEarly,
             endDepot.twLate,
             Duration(0));
}

void Route::setDistance(ProblemData const &data)
{
    auto const &vehType = data.vehicleType(vehicleType_);
    auto const &distances = data.distanceMatrix(vehType.profile);

    // Summing over the schedule brings in the legs from the start depot and to the end depot
    // without extra steps. Even a route without activities has these two entries, and so the
    // distance between them.
    std::size_t prev = data.locationOf(schedule_.front().activity());
    for (auto it = schedule_.begin() + 1; it != schedule_.end(); ++it)
    {
        auto const loc = data.locationOf(it->activity());
        distance_ += distances(prev, loc);
        prev = loc;
    }

    distanceCost_ = distance_ * vehType.unitDistanceCost;
    excessDistance_ = distance_ > vehType.maxDistance
                          ? distance_ - vehType.maxDistance
                          : Distance(0);

    auto const stops = size() - numDepots();
    // Compared before subtracting, so that a route within its limit gets 0 and not a difference
    // below it.
    excessStops_ = stops > vehType.maxStops ? stops - vehType.maxStops : 0;
}

void Route::setLoad(ProblemData const &data)
{
    auto const &vehType = data.vehicleType(vehicleType_);

    for (std::size_t dim = 0; dim != data.numLoadDimensions(); ++dim)
    {
        Load const capacity = vehType.capacity[dim];

        // Each dimension is folded on its own, starting from what the vehicle itself brings along.
        // A positive initial load also counts towards pickup_.
        LoadSegment segment(vehType, dim);
        if (vehType.initialLoad[dim] > Load(0))
            pickup_[dim] += vehType.initialLoad[dim];

        // Skips the start depot, where no trip has ended yet, but includes the end depot. Each
        // trip, the last one too, is thus finalised against the capacity before the excess is read
        // after the loop.
        for (auto it = schedule_.begin() + 1; it != schedule_.end(); ++it)
        {
            auto const &activity = it->activity();
            switch (activity.type)
            {
                case ActivityType::DEPOT:
                    segment = segment.finalise(capacity);
                    break;

                case ActivityType::CLIENT:
                {
                    auto const &client = data.clients()[activity.index];
                    segment
                        = LoadSegment::merge(segment, LoadSegment(client, dim));
                    delivery_[dim] += client.delivery[dim];
                    pickup_[dim] += client.pickup[dim];
                    break;
                }

                default:
                {
                    auto const &shipment = data.shipments()[activity.index];
                    // Shipments affect the running load, and so the excess, but not delivery_ or
                    // pickup_, which take client amounts only.
                    segment = LoadSegment::merge(
                        segment, LoadSegment(shipment, activity.type, dim));
                    break;
                }
            }
        }

        excessLoad_[dim] = segment.excessLoad(capacity);
    }
}

void Route::setOtherStatistics(ProblemData const &data)
{
    fixedVehicleCost_ = data.vehicleType(vehicleType_).fixedCost;

    for (auto const &entry : schedule_)
    {
        auto const &activity = entry.activity();
        if (activity.type == ActivityType::CLIENT)
            prizes_ += data.clients()[activity.index].prize;
        else if (activity.type == ActivityType::PICKUP)
        {
            // Counted at the pickup alone. Since validate has paired each pickup with a delivery,
            // counting both ends would double the prize and the number of shipments.
            prizes_ += data.shipments()[activity.index].prize;
            ++numShipments_;
        }
    }
}

// Positions refer to the schedule, so index 0 is the start depot and the first activity is at
// index 1.
Route::ScheduledActivity const &Route::operator[](std::size_t idx) const
{
    if (idx >= schedule_.size())
        throw std::out_of_range("Index out of range.");
    return schedule_[idx];
}

bool Route::hasExcessLoad() const
{
    return std::any_of(excessLoad_.begin(),
                       excessLoad_.end(),
                       [](Load excess)
                       {
                           return excess > Load(0);
                       });
}

bool Route::operator==(Route const &other) const
{
    // Cheap figures first; the schedule comparison is the expensive part.
    return distance_ == other.distance_ && duration_ == other.duration_
           && timeWarp_ == other.timeWarp_ && vehicleType_ == other.vehicleType_
           && schedule_ == other.schedule_;
}

std::ostream &trova::operator<<(std::ostream &out, Route const &route)
{
    auto const &schedule = route.schedule();
    // Leaves out the start and end depots, so a depot met here is a reload and is printed as a bar
    // between two trips. A route without activities prints nothing.
    for (std::size_t idx = 1; idx + 1 < schedule.size(); ++idx)
    {
        if (idx > 1)
            out << ' ';

        auto const &activity = schedule[idx].activity();
        if (activity.type == ActivityType::DEPOT)
            out << '|';
        else
            out << activity;
    }

    return out;
}
