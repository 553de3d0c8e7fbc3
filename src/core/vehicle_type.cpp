/*
 * Builds, copies with changes and compares vehicle types. The constructor fills in defaults and
 * derived values first, then brings the load arrays to one length, and only then checks ranges, so
 * the checks see the values that are kept. Copying with changes goes back through that
 * constructor, which means a changed type meets the same rules as a new one. Invalid input is
 * reported by exceptions, so a type that breaks these rules is never handed out.
 */
#include "vehicle_type.h"

#include <algorithm>
#include <stdexcept>
#include <string>
#include <utility>

using trova::VehicleType;

namespace
{
// shiftDuration + maxOvertime, but UNBOUNDED when either is negative (the
// checks reject those later) or when the sum would reach the limit.
trova::Duration computeMaxDuration(trova::Duration shiftDuration,
                                   trova::Duration maxOvertime)
{
    auto const shift = shiftDuration.get();
    auto const overtime = maxOvertime.get();

    // Subtracting from the limit avoids the overflow that adding first could cause; shift is known
    // to be non-negative by the time the subtraction runs. A shift of 480 with 60 overtime gives
    // 540, while an unbounded shift leaves 0 on the right, so even zero overtime yields UNBOUNDED.
    if (shift < 0 || overtime < 0 || overtime >= trova::UNBOUNDED - shift)
        return trova::Duration(trova::UNBOUNDED);

    return trova::Duration(shift + overtime);
}

// False for an empty vector, so a type without load dimensions passes.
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

// The parameters share the members' names and hide them in the body. The vectors have been moved
// from by then, and startLate is still the optional, so the body has to reach the stored values
// through this->. The maximum duration is computed before any check has run, which is why its
// helper must cope with negative input.
VehicleType::VehicleType(std::size_t numAvailable,
                         std::vector<Load> capacity,
                         std::size_t startDepot,
                         std::size_t endDepot,
                         Cost fixedCost,
                         Duration twEarly,
                         Duration twLate,
                         Duration shiftDuration,
                         Distance maxDistance,
                         Cost unitDistanceCost,
                         Cost unitDurationCost,
                         std::size_t profile,
                         std::optional<Duration> startLate,
                         std::vector<Load> initialLoad,
                         std::vector<std::size_t> reloadDepots,
                         std::size_t maxReloads,
                         Duration maxOvertime,
                         Cost unitOvertimeCost,
                         std::string name)
    : numAvailable(numAvailable),
      startDepot(startDepot),
      endDepot(endDepot),
      capacity(std::move(capacity)),
      twEarly(twEarly),
      twLate(twLate),
      shiftDuration(shiftDuration),
      maxDistance(maxDistance),
      fixedCost(fixedCost),
      unitDistanceCost(unitDistanceCost),
      unitDurationCost(unitDurationCost),
      profile(profile),
      startLate(startLate.value_or(twLate)),
      initialLoad(std::move(initialLoad)),
      reloadDepots(std::move(reloadDepots)),
      maxReloads(maxReloads),
      maxOvertime(maxOvertime),
      unitOvertimeCost(unitOvertimeCost),
      maxDuration(computeMaxDuration(shiftDuration, maxOvertime)),
      name(std::move(name))
{
    // One entry per load dimension in both arrays.
    auto const dims = std::max(this->capacity.size(), this->initialLoad.size());
    // The shorter array is padded with zeros. Capacity {10} without an initial load gets load {0};
    // capacity {10} with load {3, 2} becomes {10, 0}, and the second dimension then fails the
    // capacity check below.
    this->capacity.resize(dims, Load(0));
    this->initialLoad.resize(dims, Load(0));

    if (numAvailable == 0)
        throw std::invalid_argument("num_available must be > 0.");

    if (numAvailable > MAX_VEHICLES)
        throw std::invalid_argument(
            "num_available must be <= " + std::to_string(MAX_VEHICLES) + ".");

    if (anyNegative(this->capacity))
        throw std::invalid_argument("capacity amounts must be >= 0.");

    // Together with the next check this keeps twEarly <= startLate <= twLate, so the shift's own
    // window needs no separate test. When no latest start was given it equals twLate, and this
    // check alone rejects a window that ends before it starts.
    if (this->startLate < twEarly)
        throw std::invalid_argument("tw_early must be <= start_late.");

    if (twLate < this->startLate)
        throw std::invalid_argument("start_late must be <= tw_late.");

    if (twEarly < Duration(0))
        throw std::invalid_argument("tw_early must be >= 0.");

    if (shiftDuration < Duration(0))
        throw std::invalid_argument("shift_duration must be >= 0.");

    if (maxDistance < Distance(0))
        throw std::invalid_argument("max_distance must be >= 0.");

    if (unitDistanceCost < Cost(0))
        throw std::invalid_argument("unit_distance_cost must be >= 0.");

    if (unitDurationCost < Cost(0))
        throw std::invalid_argument("unit_duration_cost must be >= 0.");

    if (anyNegative(this->initialLoad))
        throw std::invalid_argument("initial load amounts must be >= 0.");

    // Indexing both arrays up to dims relies on the resizing above.
    for (std::size_t dim = 0; dim != dims; ++dim)
        if (this->capacity[dim] < this->initialLoad[dim])
            throw std::invalid_argument("initial load exceeds capacity.");

    if (maxOvertime < Duration(0))
        throw std::invalid_argument("max_overtime must be >= 0.");

    if (unitOvertimeCost < Cost(0))
        throw std::invalid_argument("unit_overtime_cost must be >= 0.");

    // The earliest start is the one value here checked without the flag that the others pass.
    checkTimeLimit(twEarly, "tw_early");
    checkTimeLimit(this->startLate, "start_late", true);
    checkTimeLimit(twLate, "tw_late", true);
    checkTimeLimit(shiftDuration, "shift_duration", true);
    checkTimeLimit(maxOvertime, "max_overtime", true);
}

// An argument left empty keeps this type's value, and this type itself is not changed. Throws
// std::invalid_argument when the combination of new and kept values breaks a constructor rule,
// even if each new value is fine by itself.
VehicleType VehicleType::replace(
    std::optional<std::size_t> numAvailable,
    std::optional<std::vector<Load>> capacity,
    std::optional<std::size_t> startDepot,
    std::optional<std::size_t> endDepot,
    std::optional<Cost> fixedCost,
    std::optional<Duration> twEarly,
    std::optional<Duration> twLate,
    std::optional<Duration> shiftDuration,
    std::optional<Distance> maxDistance,
    std::optional<Cost> unitDistanceCost,
    std::optional<Cost> unitDurationCost,
    std::optional<std::size_t> profile,
    std::optional<Duration> startLate,
    std::optional<std::vector<Load>> initialLoad,
    std::optional<std::vector<std::size_t>> reloadDepots,
    std::optional<std::size_t> maxReloads,
    std::optional<Duration> maxOvertime,
    std::optional<Cost> unitOvertimeCost,
    std::optional<std::string> name,
    std::optional<std::vector<std::size_t>> skills,
    std::optional<std::size_t> maxStops,
    std::optional<std::vector<VehicleBreak>> breaks) const
{
    // Arguments go by position and many neighbours share a type, so two swapped durations would
    // still compile. The kept startLate is the stored value, not an empty optional: with both at
    // 100, lowering only twLate to 80 throws, and raising it to 120 leaves startLate at 100.
    VehicleType replaced{
        numAvailable.value_or(this->numAvailable),
        capacity ? std::move(*capacity) : this->capacity,
        startDepot.value_or(this->startDepot),
        endDepot.value_or(this->endDepot),
        fixedCost.value_or(this->fixedCost),
        twEarly.value_or(this->twEarly),
        twLate.value_or(this->twLate),
        shiftDuration.value_or(this->shiftDuration),
        maxDistance.value_or(this->maxDistance),
        unitDistanceCost.value_or(this->unitDistanceCost),
        unitDurationCost.value_or(this->unitDurationCost),
        profile.value_or(this->profile),
        startLate.value_or(this->startLate),
        initialLoad ? std::move(*initialLoad) : this->initialLoad,
        reloadDepots ? std::move(*reloadDepots) : this->reloadDepots,
        maxReloads.value_or(this->maxReloads),
        maxOvertime.value_or(this->maxOvertime),
        unitOvertimeCost.value_or(this->unitOvertimeCost),
        name ? std::move(*name) : this->name};
    // The constructor does not take these three, so they are set afterwards; without these lines a
    // copy would lose them. A new member set outside the constructor needs the same treatment
    // here.
    replaced.skills = skills ? std::move(*skills) : this->skills;
    replaced.maxStops = maxStops.value_or(this->maxStops);
    replaced.breaks = breaks ? std::move(*breaks) : this->breaks;
    return replaced;
}

bool VehicleType::operator==(VehicleType const &other) const
{
    // The maximum duration is left out because it follows from shiftDuration and maxOvertime, both
    // compared. Stored values count, not the arguments given: a type built without a startLate
    // equals one given its twLate explicitly. A new member that matters to equality must be added
    // by hand.
    return numAvailable == other.numAvailable && startDepot == other.startDepot
           && endDepot == other.endDepot && capacity == other.capacity
           && twEarly == other.twEarly && twLate == other.twLate
           && shiftDuration == other.shiftDuration
           && maxDistance == other.maxDistance && fixedCost == other.fixedCost
           && unitDistanceCost == other.unitDistanceCost
           && unitDurationCost == other.unitDurationCost
           && profile == other.profile && startLate == other.startLate
           && initialLoad == other.initialLoad
           && reloadDepots == other.reloadDepots
           && maxReloads == other.maxReloads && maxOvertime == other.maxOvertime
           && unitOvertimeCost == other.unitOvertimeCost && name == other.name
           && skills == other.skills && maxStops == other.maxStops
           && breaks == other.breaks;
}
