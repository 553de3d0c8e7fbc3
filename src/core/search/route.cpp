/*
 * Keeps one vehicle's route as a list of nodes between two fixed depots, together with prefix and
 * suffix caches of distance, load, skills and time. insert(), remove() and swap() change only the
 * node list, positions and trip numbers; the caches keep describing the old sequence until
 * update() rebuilds them. Time caches may be left out there and filled later by updateDurations().
 * Stops are owned elsewhere and only pointed to, whereas each depot node belongs to the route's
 * own pool. Edits call noteChange() before they touch anything.
 */
#include "route.h"
#include "cost_delta.h"

#include <algorithm>
#include <atomic>
#include <ostream>
#include <stdexcept>

using trova::Activity;
using trova::ActivityType;
using trova::Cost;
using trova::Distance;
using trova::Duration;
using trova::DurationSegment;
using trova::Load;
using trova::LoadSegment;
using trova::ProblemData;
using trova::search::Route;

namespace
{
// max(lhs - rhs, 0) without forming a difference that could overflow when
// rhs is the unconstrained (largest) value.
template <typename T> T excess(T lhs, T rhs)
{
    // Comparing first means the subtraction runs only when its result is positive: 120 against 100
    // gives 20, while 100 against 100 gives 0.
    return lhs > rhs ? lhs - rhs : T(0);
}
}  // namespace

std::uint64_t Route::nextId()
{
    // Zero is no route.
    static std::atomic<std::uint64_t> next{1};
    // fetch_add returns the value before the increment, so the first id is 1. Relaxed order is
    // enough because only uniqueness across threads matters; no other data is published through
    // the counter.
    return next.fetch_add(1, std::memory_order_relaxed);
}

Route::Route(ProblemData const &data, std::size_t vehicleType)
    : data_(&data),
      vehicleType_(nullptr),
      vehTypeIdx_(vehicleType)
{
    // Must precede the lookup of the vehicle type below, which is why vehicleType_ starts out null
    // in the initialiser list.
    if (vehicleType >= data.numVehicleTypes())
        throw std::out_of_range("Vehicle type index out of range.");

    vehicleType_ = &data.vehicleType(vehicleType);
    restricted_ = data.hasSkills() || vehicleType_->maxStops != UNLIMITED_STOPS;

    auto const numDims = data.numLoadDimensions();
    loadAt_.resize(numDims);
    loadAfter_.resize(numDims);
    loadBefore_.resize(numDims);
    load_.assign(numDims, Load(0));
    excessLoad_.assign(numDims, Load(0));

    // The pool owns the nodes through unique_ptr, so their addresses survive when the vector
    // grows. The start and end depots are created first and stay for the route's whole life.
    depotPool_.push_back(
        std::make_unique<Node>(ActivityType::DEPOT, vehicleType_->startDepot));
    depotPool_.push_back(
        std::make_unique<Node>(ActivityType::DEPOT, vehicleType_->endDepot));
    start_ = depotPool_[0].get();
    end_ = depotPool_[1].get();
    // Positions 0 and 1 are reserved for the start and end depot; reload depots follow from
    // position 2 in order of insertion, not of visit. remove(), clear() and update() rely on this
    // layout.
    depots_ = {start_, end_};
    restart();
}

// Resets the list to the two end depots. The end depot's trip number equals the number of trips,
// here 1. Stops that were in the list are not unassigned here, so clear() does that beforehand.
void Route::restart()
{
    nodes_.clear();
    nodes_.push_back(start_);
    start_->assign(this, 0, 0);
    nodes_.push_back(end_);
    end_->assign(this, 1, 1);
    mirrorSize();
    update();
}

// Appends this route's visits to the shared log, without the end depots, which never change.
// starts holds the offset of each route's first visit: with an empty log, saving routes of 3 and 2
// visits gives starts 0 and 3. log_ must be set.
void Route::save()
{
    savedAt_ = log_->epoch;
    log_->routes.push_back(this);
    log_->starts.push_back(log_->visits.size());
    for (std::size_t idx = 1; idx + 1 < nodes_.size(); ++idx)
        log_->visits.push_back(nodes_[idx]->activity());
}

// Places the node before the one now at idx, which may be the end depot but not the start. A stop
// is linked in as it is; a depot is copied, so the caller's node stays outside the route. With
// maxTrips 2, the first reload depot is accepted (2 > 2 is false) and the second is refused (3 >
// 2).
void Route::insert(std::size_t idx, Node *node)
{
    assert(0 < idx && idx < nodes_.size());
    noteChange();
    ++version_;

    if (node->isDepot())
    {
        // Checked before anything changes, so that a refused depot leaves
        // the route as it was. The new copy would make depots_.size() - 1
        // + 1 trips.
        if (depots_.size() > vehicleType_->maxTrips())
            throw std::invalid_argument(
                "Vehicle cannot perform this many trips.");

        Node *copy;
        // Depot nodes taken out earlier are reused, so the pool grows only when no spare is left.
        if (spareDepots_.empty())
        {
            depotPool_.push_back(std::make_unique<Node>(node->activity()));
            copy = depotPool_.back().get();
        }
        else
        {
            copy = spareDepots_.back();
            spareDepots_.pop_back();
            copy->activity_ = node->activity();
        }

        depots_.push_back(copy);
        node = copy;
    }

    nodes_.insert(nodes_.begin() + static_cast<std::ptrdiff_t>(idx), node);
    // The node first takes its predecessor's trip. A reload depot then moves one up, since it
    // counts towards the trip it opens.
    node->assign(this, idx, nodes_[idx - 1]->trip_);

    bool const isDepot = node->isDepot();
    if (isDepot)
        ++node->trip_;

    // Example: start, A, B, end have trips 0, 0, 0, 1. A depot inserted at position 2 gets trip 1,
    // B becomes 1 and the end depot 2.
    for (auto pos = idx + 1; pos != nodes_.size(); ++pos)
    {
        nodes_[pos]->idx_ = pos;
        if (isDepot)
            ++nodes_[pos]->trip_;
    }

    mirrorSize();
}

// Neither end depot may be removed. The later nodes move down one position, and also one trip if a
// reload depot goes, since its two trips merge.
void Route::remove(std::size_t idx)
{
    assert(0 < idx && idx + 1 < nodes_.size());
    noteChange();
    ++version_;

    Node *node = nodes_[idx];
    bool const isDepot = node->isDepot();

    if (isDepot)
    {
        auto const owned = std::find(depots_.begin() + 2, depots_.end(), node);
        assert(owned != depots_.end());
        depots_.erase(owned);
        // The node is still owned by depotPool_, so it stays valid while it waits for the next
        // depot insertion.
        spareDepots_.push_back(node);
    }

    node->unassign();

    nodes_.erase(nodes_.begin() + static_cast<std::ptrdiff_t>(idx));
    for (auto pos = idx; pos != nodes_.size(); ++pos)
    {
        nodes_[pos]->idx_ = pos;
        if (isDepot)
            --nodes_[pos]->trip_;
    }

    mirrorSize();
}

// Exchanges the places of two nodes, in one route or two; a node without a route is allowed, and
// the other then leaves its route for it. Neither depots_ nor the trips of other nodes are
// adjusted, so the arguments should be stops, not depots.
void Route::swap(Node *first, Node *second)
{
    // Both routes are notified before either list is written, so that neither notification comes
    // with the swap half done.
    if (first->route_)
        first->route_->noteChange();
    if (second->route_)
        second->route_->noteChange();

    // The list slots are found through the old idx_ values, so they must be written before the
    // fields are exchanged below.
    if (first->route_)
    {
        first->route_->nodes_[first->idx_] = second;
        ++first->route_->version_;
    }

    if (second->route_)
    {
        second->route_->nodes_[second->idx_] = first;
        ++second->route_->version_;
    }

    std::swap(first->route_, second->route_);
    std::swap(first->idx_, second->idx_);
    std::swap(first->trip_, second->trip_);
}

void Route::clear()
{
    if (nodes_.size() == 2)
        return;

    noteChange();
    // Only nodes that still name this route are released; one that has since been assigned
    // elsewhere keeps its new place. The end depots are released too, and restart() assigns them
    // again.
    for (auto *node : nodes_)
        if (node->route_ == this)
            node->unassign();

    // The reload depots must be handed over before resize(2) drops their pointers.
    spareDepots_.insert(spareDepots_.end(), depots_.begin() + 2, depots_.end());
    depots_.resize(2);
    restart();
}

// Rebuilds the cached data from nodes_ and must follow any edit before the caches are read.
// Locations and reload flags come first, because the distance, load and time passes read them.
void Route::update()
{
    ++version_;
    auto const numNodes = nodes_.size();
    auto const last = numNodes - 1;
    auto const &vehType = *vehicleType_;
    auto const &distMat = data_->distanceMatrix(vehType.profile);

    visits_.resize(numNodes);
    reloads_.resize(numNodes);
    for (std::size_t idx = 0; idx != numNodes; ++idx)
    {
        visits_[idx] = data_->locationOf(nodes_[idx]->activity_);
        reloads_[idx] = isReloadDepotAt(idx);
    }

    cumClients_.resize(numNodes);
    cumPickups_.resize(numNodes);
    cumDeliveries_.resize(numNodes);
    cumDist_.resize(numNodes);
    // Each cumulative value includes its own position, so a stretch is a difference of two
    // entries. Edges of 5, 7 and 4 give distances 0, 5, 12, 16, and positions 1 to 3 span 16 - 5 =
    // 11.
    cumClients_[0] = cumPickups_[0] = cumDeliveries_[0] = 0;
    cumDist_[0] = Distance(0);
    for (std::size_t idx = 1; idx != numNodes; ++idx)
    {
        auto const type = nodes_[idx]->activity_.type;
        cumClients_[idx]
            = cumClients_[idx - 1] + (type == ActivityType::CLIENT);
        cumPickups_[idx]
            = cumPickups_[idx - 1] + (type == ActivityType::PICKUP);
        cumDeliveries_[idx]
            = cumDeliveries_[idx - 1] + (type == ActivityType::DELIVERY);
        cumDist_[idx]
            = cumDist_[idx - 1] + distMat(visits_[idx - 1], visits_[idx]);
    }

    // Loads, per dimension. A reload depot closes the trip that ends at it.
    for (std::size_t dim = 0; dim != loadAt_.size(); ++dim)
    {
        auto const capacity = vehType.capacity[dim];
        auto &loadAt = loadAt_[dim];
        auto &loadBefore = loadBefore_[dim];
        auto &loadAfter = loadAfter_[dim];
        loadAt.resize(numNodes);
        loadBefore.resize(numNodes);
        loadAfter.resize(numNodes);

        loadAt[0] = LoadSegment(vehType, dim);
        for (std::size_t idx = 1; idx != numNodes; ++idx)
        {
            auto const &activity = nodes_[idx]->activity_;
            switch (activity.type)
            {
                case ActivityType::DEPOT:
                    loadAt[idx] = LoadSegment();
                    break;
                case ActivityType::CLIENT:
                    loadAt[idx]
                        = LoadSegment(data_->clients()[activity.index], dim);
                    break;
                case ActivityType::PICKUP:
                case ActivityType::DELIVERY:
                    loadAt[idx] = LoadSegment(
                        data_->shipments()[activity.index], activity.type, dim);
                    break;
            }
        }

        // loadBefore at a reload depot is left open, still holding the load of the trip that ends
        // there; finalise() is applied only when the prefix is extended past it. The per-trip sum
        // below depends on this.
        loadBefore[0] = loadAt[0];
        for (std::size_t idx = 1; idx != numNodes; ++idx)
            loadBefore[idx] = LoadSegment::merge(
                reloads_[idx - 1] ? loadBefore[idx - 1].finalise(capacity)
                                  : loadBefore[idx - 1],
                loadAt[idx]);

        excessLoad_[dim] = loadBefore[last].excessLoad(capacity);

        // Each trip's load is read at the depot where it ends, hence the start depot is skipped.
        // Trips with loads 6 and 9 give 15, and the order of depots_ does not matter.
        Load load(0);
        for (auto it = depots_.begin() + 1; it != depots_.end(); ++it)
            load += loadBefore[(*it)->idx_].load();
        load_[dim] = load;

        // Mirror image of the prefixes: a suffix that starts at a reload depot stays open until a
        // node is put in front of it.
        loadAfter[last] = loadAt[last];
        for (auto idx = last; idx != 0; --idx)
            loadAfter[idx - 1] = LoadSegment::merge(
                loadAt[idx - 1],
                reloads_[idx] ? loadAfter[idx].finalise(capacity)
                              : loadAfter[idx]);
    }

    distance_ = cumDist_[last];
    distanceCost_ = distance_ * vehType.unitDistanceCost;
    excessDistance_ = excess(distance_, vehType.maxDistance);

    auto const stops = cumStops(last);
    excessStops_ = stops > vehType.maxStops ? stops - vehType.maxStops : 0;
    // The masks hold one bit per vehicle type in a 64-bit word. With more types they are not
    // built, and servesAll() checks node by node.
    if (data_->hasSkills() && data_->numVehicleTypes() <= 64)
        updateServingTypes();

    // Without windows, duration rates and limits, time warp and duration
    // cost are zero whatever the sequence.
    durationsStale_ = !detail::hasDurationTerm(*data_, vehType);
    mirrorEmpty();
    // The time caches, summary_ and duration_ are not refreshed here, so readers must go through
    // ensureDurations() first, as operator== does.
    if (durationsStale_)
    {
        timeWarp_ = Duration(0);
        durationCost_ = Cost(0);
        return;
    }

    // Sets summary_ and duration_, which the next two statements read. Overtime is charged on top
    // of the normal rate: a duration of 500 with a shift of 480 pays the unit cost on 500 and the
    // overtime cost on 20.
    updateDurations();
    timeWarp_ = summary_.timeWarp(vehType.maxDuration);
    durationCost_
        = vehType.unitDurationCost * duration_
          + vehType.unitOvertimeCost * excess(duration_, vehType.shiftDuration);
}

// Each mask is the AND over a prefix or suffix, so a bit survives only if that vehicle type serves
// every stop in it: 0110 and 0011 leave 0010, type 1. Depots have all bits set and restrict
// nothing.
void Route::updateServingTypes()
{
    auto const numNodes = nodes_.size();
    auto const typesAt = [&](std::size_t idx)
    {
        auto const &activity = nodes_[idx]->activity_;
        return activity.type == ActivityType::DEPOT
                   ? ~std::uint64_t(0)
                   : data_->servingTypes(data_->stopKey(activity));
    };

    servingBefore_.resize(numNodes);
    servingAfter_.resize(numNodes);
    servingBefore_[0] = typesAt(0);
    for (std::size_t idx = 1; idx != numNodes; ++idx)
        servingBefore_[idx] = servingBefore_[idx - 1] & typesAt(idx);

    servingAfter_[numNodes - 1] = typesAt(numNodes - 1);
    for (auto idx = numNodes - 1; idx != 0; --idx)
        servingAfter_[idx - 1] = servingAfter_[idx] & typesAt(idx - 1);
}

// Walks the edges one by one, because cumDist_ holds only for the route's own profile. Requires
// start <= end; equal positions give zero. visits_ must be current.
Distance Route::distanceUnder(std::size_t profile,
                              std::size_t start,
                              std::size_t end) const
{
    auto const &distMat = data_->distanceMatrix(profile);
    Distance total(0);
    for (auto idx = start; idx != end; ++idx)
        total += distMat(visits_[idx], visits_[idx + 1]);
    return total;
}

bool Route::servesAll(std::size_t vehType,
                      std::size_t start,
                      std::size_t end) const
{
    if (vehType == vehTypeIdx_ || !data_->hasSkills())
        return true;

    // Only stretches that touch an end of the route can be read from the masks. Unlike a sum, an
    // AND cannot be undone, so an inner stretch is not derivable from two prefixes and is walked
    // below, end included.
    if (!servingBefore_.empty())
    {
        if (start == 0)
            return (servingBefore_[end] >> vehType) & 1;
        if (end + 1 == nodes_.size())
            return (servingAfter_[start] >> vehType) & 1;
    }

    for (auto idx = start; idx <= end; ++idx)
        if (!data_->serves(vehType, nodes_[idx]->activity_))
            return false;
    return true;
}

// Plans the route with its breaks. The planner receives pointers into the prefix and suffix
// caches, so fillDurations() must have run for the same Segment type and the current sequence.
template <typename Segment> DurationSegment Route::planned() const
{
    auto &scratch = breakScratch<Segment>();
    scratch.stops.clear();
    appendStops(0, nodes_.size() - 1, scratch.stops);
    auto const &[at, before, after] = caches<Segment>();
    KnownFolds<Segment> const known{
        before.data(), before.size(), after.data(), after.size()};
    auto const &durMat = data_->durationMatrix(vehicleType_->profile);
    return scratch.planner.plan(
        durMat, *vehicleType_, scratch.stops, nullptr, nullptr, known);
}

// An empty route takes no breaks.
void Route::updateDurations() const
{
    durationsStale_ = false;
    bool const breaks = !vehicleType_->breaks.empty() && !empty();
    // With several time windows per stop, a single segment is not used; the profile variant is
    // folded instead and its best result under maxDuration chosen. The suffix from position 0
    // covers the whole route, so it serves as the summary when no breaks apply.
    if (data_->hasMultipleWindows())
    {
        fillDurations<DurationProfile>();
        summary_ = breaks ? planned<DurationProfile>()
                          : profAfter_[0].best(vehicleType_->maxDuration);
    }
    else
    {
        fillDurations<DurationSegment>();
        summary_ = breaks ? planned<DurationSegment>() : durAfter_[0];
    }
    duration_ = summary_.duration();
}

template <typename Segment> void Route::fillDurations() const
{
    auto const numNodes = nodes_.size();
    auto const last = numNodes - 1;
    auto const &vehType = *vehicleType_;
    auto const &durMat = data_->durationMatrix(vehType.profile);
    auto [durAt, durBefore, durAfter] = caches<Segment>();

    // The start depot's service belongs to the route, the end depot's does
    // not; a reload depot's service is added where the route leaves it.
    durAt.resize(numNodes);
    durBefore.resize(numNodes);
    durAfter.resize(numNodes);

    auto const &startDepot = data_->depots()[vehType.startDepot];
    auto const &endDepot = data_->depots()[vehType.endDepot];
    // The vehicle's latest start is merged in ahead of the depot's window, with no travel between
    // them, so both limit the departure.
    durAt[0] = Segment::merge(Duration(0),
                              Segment(vehType, vehType.startLate),
                              Segment(startDepot, startDepot.serviceDuration));

    for (std::size_t idx = 1; idx != last; ++idx)
    {
        auto const &activity = nodes_[idx]->activity_;
        switch (activity.type)
        {
            case ActivityType::DEPOT:
                durAt[idx]
                    = Segment(data_->depots()[activity.index], Duration(0));
                break;
            case ActivityType::CLIENT:
                durAt[idx] = Segment(data_->clients()[activity.index]);
                break;
            case ActivityType::PICKUP:
                durAt[idx] = Segment(data_->shipments()[activity.index].pickup);
                break;
            case ActivityType::DELIVERY:
                durAt[idx]
                    = Segment(data_->shipments()[activity.index].delivery);
                break;
        }
    }

    durAt[last] = Segment::merge(Duration(0),
                                 Segment(endDepot, Duration(0)),
                                 Segment(vehType, vehType.twLate));

    // A prefix ending at a reload depot ends on arrival there: the depot's
    // window bounds the start of its service, which opens the next trip and
    // so also waits for that trip's release time.
    durBefore[0] = durAt[0];
    for (std::size_t idx = 1; idx != numNodes; ++idx)
    {
        auto const edge = durMat(visits_[idx - 1], visits_[idx]);
        // At a reload depot the prefix gets an empty segment instead of the depot's window, which
        // is merged in only by the next step.
        Segment const at = reloads_[idx] ? Segment() : durAt[idx];
        if (reloads_[idx - 1])
        {
            auto const &depot = depotOf(idx - 1);
            auto const closed
                = Segment::merge(Duration(0),
                                 durBefore[idx - 1].finaliseBack(),
                                 Segment(depot, depot.serviceDuration));
            durBefore[idx] = Segment::merge(edge, closed, at);
        }
        else
            durBefore[idx] = Segment::merge(edge, durBefore[idx - 1], at);
    }

    durAfter[last] = durAt[last];
    for (auto idx = last; idx != 0; --idx)
    {
        // A copy is closed at the reload depot, so durAfter[idx] itself remains open for reads
        // that start there.
        Segment after = durAfter[idx];
        if (reloads_[idx])
            after = after.finaliseFront();

        // The reload depot's own entry has no service time, so it is added here. It is folded in
        // beyond the drive to the next stop, which leaves their sum unchanged: service 10 and
        // drive 5 make 15 in either order.
        if (reloads_[idx - 1])
            after = Segment::merge(
                Duration(0),
                Segment(serviceOnly(depotOf(idx - 1).serviceDuration)),
                after);

        durAfter[idx - 1] = Segment::merge(
            durMat(visits_[idx - 1], visits_[idx]), durAt[idx - 1], after);
    }
}

bool Route::operator==(Route const &other) const
{
    // update() may have left the durations stale; without these calls the comparison could use
    // values of an earlier sequence.
    ensureDurations();
    other.ensureDurations();
    return distance_ == other.distance_ && duration_ == other.duration_
           && timeWarp_ == other.timeWarp_
           && *vehicleType_ == *other.vehicleType_ && nodes_ == other.nodes_;
}

std::ostream &trova::search::operator<<(std::ostream &out,
                                        Route::Node const &node)
{
    return out << node.activity();
}

// Prints the visits between the end depots, separated by spaces, with a bar for each reload depot:
// stops a and b, a reload, then c print as "a b | c". An empty route prints nothing.
std::ostream &trova::search::operator<<(std::ostream &out, Route const &route)
{
    for (std::size_t idx = 1; idx + 1 < route.size(); ++idx)
    {
        if (idx > 1)
            out << ' ';

        auto const *node = route[idx];
        if (node->isDepot())
            out << '|';
        else
            out << *node;
    }

    return out;
}
