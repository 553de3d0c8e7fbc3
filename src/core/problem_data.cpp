/*
 * Takes ownership of the parts of a routing instance, derives summary values from them, and
 * refuses an instance whose parts do not fit together. The constructor first sets the vehicle
 * total, the number of load dimensions and the time flags, which need no valid indices; validate()
 * then checks the parts against each other, and computeServedBy() last builds a bit table of which
 * vehicle types have the skills of each client and shipment. Any failed check throws, so no object
 * results. replace() goes through the same constructor, so a changed copy is derived and checked
 * from scratch.
 */
#include "problem_data.h"

#include "parallel_chunks.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <utility>

using trova::ProblemData;

namespace
{
// Only the exact window [0, UNBOUNDED] counts as unconstrained: [0, 100] and [5, UNBOUNDED] both
// constrain.
bool isConstrained(trova::Duration twEarly, trova::Duration twLate)
{
    return twEarly != trova::Duration(0)
           || twLate != trova::Duration(trova::UNBOUNDED);
}

// Breaks are taken in the order given, which must be that of their windows;
// the duration segments of their legs assume no reload splits a route.
void validateBreaks(trova::VehicleType const &vehType)
{
    using trova::Duration;
    // Throws on the first rule broken. Only fields of the vehicle type itself are read, so this
    // needs no other part of the instance to be checked first.
    if (vehType.breaks.size() > trova::MAX_BREAKS)
        throw std::invalid_argument("A vehicle type takes at most "
                                    + std::to_string(trova::MAX_BREAKS)
                                    + " breaks.");

    if (!vehType.breaks.empty() && !vehType.reloadDepots.empty())
        throw std::invalid_argument(
            "Breaks cannot be combined with reload depots.");

    for (std::size_t idx = 0; idx != vehType.breaks.size(); ++idx)
    {
        auto const &brk = vehType.breaks[idx];
        // checkTimeLimit() below tests the upper limit alone, so negative values have to be
        // refused here. twLate needs no test of its own: it must be at least twEarly, which is at
        // least 0.
        if (brk.twEarly < Duration(0) || brk.duration < Duration(0))
            throw std::invalid_argument(
                "Break tw_early and duration must be >= 0.");
        // Equal bounds pass: a window may be a single moment.
        if (brk.twLate < brk.twEarly)
            throw std::invalid_argument("Break must have tw_early <= tw_late.");
        trova::checkTimeLimit(brk.twEarly, "Break tw_early");
        // The end of the window alone may be UNBOUNDED; the start and the duration must be real
        // times of at most MAX_TIME.
        trova::checkTimeLimit(brk.twLate, "Break tw_late", true);
        trova::checkTimeLimit(brk.duration, "Break duration");
        // Comparing neighbours is enough to order the whole list, and ties are allowed: starts of
        // 100, 100, 300 pass, while 100, 300, 200 throw at index 2.
        if (idx != 0 && brk.twEarly < vehType.breaks[idx - 1].twEarly)
            throw std::invalid_argument(
                "Breaks must be in order of their windows.");
    }
}

// Moves the vector out of a given optional and copies the current one otherwise. The optional
// stays engaged with a moved-from vector, so each may be read only once. An empty vector still
// counts as given.
template <typename T>
std::vector<T> valueOrCopy(std::optional<std::vector<T>> &given,
                           std::vector<T> const &current)
{
    return given ? std::move(*given) : current;
}
}  // namespace

// The parameters are moved from before the body runs, so the body must read the members instead.
ProblemData::ProblemData(std::vector<Location> locations,
                         std::vector<Client> clients,
                         std::vector<Depot> depots,
                         std::vector<VehicleType> vehicleTypes,
                         std::vector<Matrix<Distance>> distanceMatrices,
                         std::vector<Matrix<Duration>> durationMatrices,
                         std::vector<ClientGroup> groups,
                         std::vector<Shipment> shipments)
    : distanceMatrices_(std::move(distanceMatrices)),
      durationMatrices_(std::move(durationMatrices)),
      locations_(std::move(locations)),
      clients_(std::move(clients)),
      depots_(std::move(depots)),
      vehicleTypes_(std::move(vehicleTypes)),
      groups_(std::move(groups)),
      shipments_(std::move(shipments)),
      numVehicles_(0),
      numLoadDimensions_(0),
      hasTimeWindows_(false),
      hasMultipleWindows_(false)
{
    // Saturates instead of wrapping, so that validate() refuses a total
    // beyond MAX_VEHICLES however large the counts are.
    for (auto const &vehType : vehicleTypes_)
        numVehicles_ = vehType.numAvailable > SIZE_MAX - numVehicles_
                           ? SIZE_MAX
                           : numVehicles_ + vehType.numAvailable;

    // The first vehicle type, else the first client, else the first shipment sets the number of
    // dimensions, and validate() holds all others to it. With a first capacity of size 2, a client
    // whose delivery has size 1 is refused. With none of the three it stays 0.
    if (!vehicleTypes_.empty())
        numLoadDimensions_ = vehicleTypes_.front().capacity.size();
    else if (!clients_.empty())
        numLoadDimensions_ = clients_.front().delivery.size();
    else if (!shipments_.empty())
        numLoadDimensions_ = shipments_.front().amounts.size();

    auto const constrainedClient = [](Client const &client)
    {
        return isConstrained(client.twEarly, client.twLate);
    };

    auto const constrainedDepot = [](Depot const &depot)
    {
        return isConstrained(depot.twEarly, depot.twLate);
    };

    auto const constrainedShipment = [](Shipment const &shipment)
    {
        // A window at either end of the shipment is enough.
        return isConstrained(shipment.pickup.twEarly, shipment.pickup.twLate)
               || isConstrained(shipment.delivery.twEarly,
                                shipment.delivery.twLate);
    };

    // A break's window constrains its routes as a stop's would.
    auto const constrainedVehicle = [](VehicleType const &vehType)
    {
        // A latest start limits the schedule even when the shift itself is open, so it counts as
        // well.
        return isConstrained(vehType.twEarly, vehType.twLate)
               || vehType.startLate != Duration(UNBOUNDED)
               || !vehType.breaks.empty();
    };

    hasTimeWindows_
        = std::any_of(clients_.begin(), clients_.end(), constrainedClient)
          || std::any_of(depots_.begin(), depots_.end(), constrainedDepot)
          || std::any_of(
              shipments_.begin(), shipments_.end(), constrainedShipment)
          || std::any_of(
              vehicleTypes_.begin(), vehicleTypes_.end(), constrainedVehicle);

    hasMultipleWindows_
        = std::any_of(clients_.begin(),
                      clients_.end(),
                      [](Client const &client)
                      {
                          // Any entry in the list sets the flag; how many there are makes no
                          // difference here.
                          return !client.windows.empty();
                      })
          || std::any_of(shipments_.begin(),
                         shipments_.end(),
                         [](Shipment const &shipment)
                         {
                             return !shipment.pickup.windows.empty()
                                    || !shipment.delivery.windows.empty();
                         });

    hasBreaks_ = std::any_of(vehicleTypes_.begin(),
                             vehicleTypes_.end(),
                             [](VehicleType const &vehType)
                             {
                                 return !vehType.breaks.empty();
                             });
    // Must follow both flags it is built from.
    plainDurations_ = !(hasMultipleWindows_ || hasBreaks_);

    // Runs before computeServedBy(), so that an instance without vehicle types is reported as such
    // and not as a client whose skills nobody has.
    validate();

    hasStopLimits_ = std::any_of(vehicleTypes_.begin(),
                                 vehicleTypes_.end(),
                                 [](VehicleType const &vehType)
                                 {
                                     return vehType.maxStops != UNLIMITED_STOPS;
                                 });
    computeServedBy();
}

// Fills servedBy_ with one row of typeWords_ 64-bit words per client, followed by one per
// shipment. Bit type % 64 of word type / 64 in a row is set when that vehicle type has all the
// skills the row asks for.
void ProblemData::computeServedBy()
{
    auto const needsSkills = [](auto const &stop)
    {
        return !stop.skills.empty();
    };

    hasSkills_
        = std::any_of(clients_.begin(), clients_.end(), needsSkills)
          || std::any_of(shipments_.begin(), shipments_.end(), needsSkills);
    // Skills on vehicle types alone do not matter: when no client or shipment asks for any, no
    // table is built, so servedBy_ may only be indexed when hasSkills_ is set.
    if (!hasSkills_)
        return;

    // std::includes needs sorted ranges and counts repeats: a stop listing skill 3 twice would not
    // match a type listing it once, so duplicates are dropped. Taking the argument by value leaves
    // the caller's list as it was.
    auto const sorted = [](std::vector<std::size_t> skills)
    {
        std::sort(skills.begin(), skills.end());
        skills.erase(std::unique(skills.begin(), skills.end()), skills.end());
        return skills;
    };

    // Sorted once per type here, since fill() compares them with every client and shipment.
    std::vector<std::vector<std::size_t>> typeSkills;
    for (auto const &vehType : vehicleTypes_)
        typeSkills.push_back(sorted(vehType.skills));

    // Rounds up to whole words: 64 types take one word, 65 take two.
    typeWords_ = (numVehicleTypes() + 63) / 64;
    servedBy_.assign((numClients() + numShipments()) * typeWords_, 0);

    // Sets the bits of row key and returns whether any type matched. An empty skill list is
    // included in every set, so a stop without skills gets the bits of all types.
    auto const fill = [&](std::size_t key, std::vector<std::size_t> skills)
    {
        skills = sorted(std::move(skills));
        bool any = false;
        for (std::size_t type = 0; type != numVehicleTypes(); ++type)
            if (std::includes(typeSkills[type].begin(),
                              typeSkills[type].end(),
                              skills.begin(),
                              skills.end()))
            {
                // With two words per row, key 13 and type 69 give word 13 * 2 + 1 = 27 and bit 5.
                servedBy_[key * typeWords_ + type / 64] |= std::uint64_t(1)
                                                           << (type % 64);
                any = true;
            }
        return any;
    };

    // A client that no type can serve is refused whether or not it is required.
    for (std::size_t idx = 0; idx != numClients(); ++idx)
        if (!fill(idx, clients_[idx].skills))
            throw std::invalid_argument(
                "Client " + std::to_string(idx)
                + " has skills that no vehicle type has.");

    for (std::size_t idx = 0; idx != numShipments(); ++idx)
        if (!fill(numClients() + idx, shipments_[idx].skills))
            throw std::invalid_argument(
                "Shipment " + std::to_string(idx)
                + " has skills that no vehicle type has.");
}

// Throws at the first problem found: std::out_of_range for an index that refers to nothing,
// std::invalid_argument for the other checks made here. Each index is checked before it is used to
// look something up, so the order of the checks matters.
void ProblemData::validate() const
{
    // Sorted copies of the group member lists, so that checking a client's
    // membership stays logarithmic even for very large groups.
    std::vector<std::vector<std::size_t>> sortedMembers;
    sortedMembers.reserve(groups_.size());
    for (auto const &group : groups_)
    {
        // Members are not yet known to be valid clients at this point. That does no harm, because
        // these copies are only compared against, never used as indices.
        auto &members = sortedMembers.emplace_back(group.clients());
        std::sort(members.begin(), members.end());
    }

    for (std::size_t idx = 0; idx != clients_.size(); ++idx)
    {
        auto const &client = clients_[idx];

        if (client.location >= numLocations())
            throw std::out_of_range("Client references invalid location.");

        if (client.delivery.size() != numLoadDimensions_)
            throw std::invalid_argument(
                "Client has inconsistent delivery size.");

        if (client.pickup.size() != numLoadDimensions_)
            throw std::invalid_argument("Client has inconsistent pickup size.");

        checkWindows(client.windows, "Client " + std::to_string(idx));

        // Group membership is stored on both sides. This loop checks that a client's group lists
        // the client; the loop over groups below checks the reverse.
        if (!client.group)
            continue;

        auto const groupIdx = *client.group;
        // Must come before groupIdx is used on sortedMembers and groups_.
        if (groupIdx >= numGroups())
            throw std::out_of_range("Client references invalid group.");

        auto const &members = sortedMembers[groupIdx];
        if (!std::binary_search(members.begin(), members.end(), idx))
            throw std::invalid_argument(
                "Client not in the group it references.");

        if (client.required && groups_[groupIdx].mutuallyExclusive)
            throw std::invalid_argument(
                "Required client in mutually exclusive group.");
    }

    if (depots_.empty())
        throw std::invalid_argument("Expected at least one depot.");

    for (auto const &depot : depots_)
        if (depot.location >= numLocations())
            throw std::out_of_range("Depot references invalid location.");

    for (std::size_t idx = 0; idx != groups_.size(); ++idx)
    {
        auto const &group = groups_[idx];

        if (group.empty())
            throw std::invalid_argument("Empty client group not understood.");

        for (auto const client : group)
        {
            if (client >= numClients())
                throw std::out_of_range("Group references invalid client.");

            // A client without a group compares unequal to any index and is refused too. As a
            // client names one group at most, it cannot be listed by two: client 4 naming group 0
            // but also listed in group 1 throws at idx 1.
            if (clients_[client].group != idx)
                throw std::invalid_argument(
                    "Group references client not in group.");
        }
    }

    for (std::size_t idx = 0; idx != shipments_.size(); ++idx)
    {
        auto const &shipment = shipments_[idx];
        auto const name = "Shipment " + std::to_string(idx);
        checkWindows(shipment.pickup.windows, name + " pickup");
        checkWindows(shipment.delivery.windows, name + " delivery");

        if (shipment.pickup.location >= numLocations())
            throw std::out_of_range(
                "Shipment pickup references invalid location.");

        if (shipment.delivery.location >= numLocations())
            throw std::out_of_range(
                "Shipment delivery references invalid location.");

        if (shipment.amounts.size() != numLoadDimensions_)
            throw std::invalid_argument(
                "Shipment has inconsistent amount size.");
    }

    if (vehicleTypes_.empty())
        throw std::invalid_argument("Expected at least one vehicle type.");

    // Both windows include their ends, so touching is enough: a shift [0, 100] overlaps a depot
    // window [100, 200], a shift [0, 99] does not.
    auto const overlaps = [](VehicleType const &vehType, Depot const &depot)
    {
        return vehType.twLate >= depot.twEarly
               && depot.twLate >= vehType.twEarly;
    };

    for (auto const &vehType : vehicleTypes_)
    {
        if (vehType.capacity.size() != numLoadDimensions_)
            throw std::invalid_argument(
                "Vehicle type has inconsistent capacity size.");

        if (vehType.startDepot >= numDepots())
            throw std::out_of_range("Vehicle type has invalid start depot.");

        if (vehType.endDepot >= numDepots())
            throw std::out_of_range("Vehicle type has invalid end depot.");

        // Tested against the distance matrices only; the equal counts demanded further down make
        // the profile valid for the duration matrices as well.
        if (vehType.profile >= distanceMatrices_.size())
            throw std::out_of_range("Vehicle type has invalid profile.");

        // Reads depots_ by index, which the two depot checks above have made valid.
        if (!overlaps(vehType, depots_[vehType.startDepot]))
            throw std::invalid_argument(
                "Vehicle and its start depot have no overlapping time "
                "windows.");

        if (!overlaps(vehType, depots_[vehType.endDepot]))
            throw std::invalid_argument(
                "Vehicle and its end depot have no overlapping time windows.");

        // Reload depots are checked for existence only, not for overlap with the shift.
        for (auto const depot : vehType.reloadDepots)
            if (depot >= numDepots())
                throw std::out_of_range("Vehicle has invalid reload depot.");

        // The members are public, so the constructor's checks may no
        // longer hold.
        if (vehType.numAvailable == 0)
            throw std::invalid_argument("num_available must be > 0.");

        if (vehType.numAvailable > MAX_VEHICLES)
            throw std::invalid_argument("num_available must be <= "
                                        + std::to_string(MAX_VEHICLES) + ".");

        if (vehType.maxStops == 0)
            throw std::invalid_argument("max_stops must be >= 1.");

        validateBreaks(vehType);
    }

    // The limit per type does not bound the sum: two types at MAX_VEHICLES each pass the loop but
    // are refused here.
    if (numVehicles_ > MAX_VEHICLES)
        throw std::invalid_argument(
            "Total num_available over all vehicle types must be <= "
            + std::to_string(MAX_VEHICLES) + ".");

    if (distanceMatrices_.empty() || durationMatrices_.empty())
        throw std::invalid_argument(
            "Need at least one distance and duration matrix.");

    if (distanceMatrices_.size() != durationMatrices_.size())
        throw std::invalid_argument(
            "Inconsistent number of distance and duration matrices.");

    // Every matrix must be square with one row and column per location, which also makes the
    // diagonal lookups below valid.
    auto const dim = numLocations();
    for (std::size_t profile = 0; profile != distanceMatrices_.size();
         ++profile)
    {
        auto const &distances = distanceMatrices_[profile];
        auto const &durations = durationMatrices_[profile];

        if (distances.numRows() != dim || distances.numCols() != dim)
            throw std::invalid_argument(
                "Distance matrix shape does not match the problem size.");

        if (durations.numRows() != dim || durations.numCols() != dim)
            throw std::invalid_argument(
                "Duration matrix shape does not match the problem size.");

        for (std::size_t loc = 0; loc != dim; ++loc)
        {
            if (distances(loc, loc) != Distance(0))
                throw std::invalid_argument(
                    "Distance matrix diagonals must be all zero.");

            if (durations(loc, loc) != Duration(0))
                throw std::invalid_argument(
                    "Duration matrix diagonals must be all zero.");
        }

        // Without a branch per entry, and shared between threads: a large
        // instance's matrix holds hundreds of millions of them.
        auto const raw = durations.raw();
        // Atomic because several chunks may clear it at the same time. It only ever goes from true
        // to false, so the order of the writes does not matter, and the threads are joined before
        // it is read.
        std::atomic<bool> inRange = true;
        // At least 2^24 entries per thread: 4,000 locations give 16,000,000 entries, fewer than
        // one such chunk, and stay on the calling thread; 10,000 locations give 100,000,000,
        // enough for the maximum of four threads if there are as many cores.
        parallelChunks(raw.size(),
                       std::size_t(1) << 24,
                       [&](std::size_t first, std::size_t last)
                       {
                           // Collected in a local flag, so that the threads do not contend for the
                           // shared one at each entry.
                           bool fits = true;
                           // Negative durations are accepted down to -MAX_TIME; both limits
                           // themselves pass.
                           for (auto at = first; at != last; ++at)
                               fits &= raw[at] <= MAX_TIME
                                       && raw[at] >= -MAX_TIME;
                           if (!fits)
                               inRange = false;
                       });
        // Computed entries are bounded by the farthest pair.
        if (durations.computed()
            && !(durations.source()->maxValue() <= static_cast<double>(MAX_TIME)))
            inRange = false;
        // The test on the computed maximum above is a negated <=, so a NaN there clears the flag
        // too.
        if (!inRange)
            throw std::invalid_argument(
                "Duration matrix entries must be between -"
                + std::to_string(MAX_TIME) + " and " + std::to_string(MAX_TIME)
                + ".");
    }
}

// Returns a new instance and leaves this one unchanged; std::nullopt keeps the current value.
// Parts that depend on each other must be replaced together: a different number of locations
// without matching matrices throws, and so does an empty list of groups while a client still names
// one.
ProblemData ProblemData::replace(
    std::optional<std::vector<Location>> locations,
    std::optional<std::vector<Client>> clients,
    std::optional<std::vector<Depot>> depots,
    std::optional<std::vector<VehicleType>> vehicleTypes,
    std::optional<std::vector<Matrix<Distance>>> distanceMatrices,
    std::optional<std::vector<Matrix<Duration>>> durationMatrices,
    std::optional<std::vector<ClientGroup>> groups,
    std::optional<std::vector<Shipment>> shipments) const
{
    return {valueOrCopy(locations, locations_),
            valueOrCopy(clients, clients_),
            valueOrCopy(depots, depots_),
            valueOrCopy(vehicleTypes, vehicleTypes_),
            valueOrCopy(distanceMatrices, distanceMatrices_),
            valueOrCopy(durationMatrices, durationMatrices_),
            valueOrCopy(groups, groups_),
            valueOrCopy(shipments, shipments_)};
}
