#ifndef TROVA_SEARCH_ROUTE_H
#define TROVA_SEARCH_ROUTE_H

#include "activity.h"
#include "break_plan.h"
#include "duration_profile.h"
#include "duration_segment.h"
#include "load_segment.h"
#include "matrix.h"
#include "measure.h"
#include "problem_data.h"

#include <cassert>
#include <cstddef>
#include <span>
#include <cstdint>
#include <iosfwd>
#include <memory>
#include <type_traits>
#include <vector>

namespace trova::search
{
template <typename... Segments> class Proposal;
class Route;

// Where routes save their visits before their first change after a
// checkpoint, so that their owner can put them back: undoing a rejected
// step then costs the routes it changed, not the whole solution.
struct RouteLog
{
    std::uint64_t epoch = 0;
    bool active = false;
    std::vector<Route *> routes;      // in order of their first change
    std::vector<std::size_t> starts;  // per saved route, into visits
    std::vector<Activity> visits;     // between the two end depots
};

// The mutable route of the local search: a sequence of nodes from the start
// depot to the end depot, possibly split into trips by reload depots, with
// per-position caches of distances, counts, and duration and load segments so
// that changed routes can be priced from a few lookups. Mutations (insert,
// remove, swap) leave the caches stale until update() is called.
class Route
{
  public:
    // One stop. Client and shipment nodes are owned by the search solution;
    // depot nodes by the route that holds them.
    class Node
    {
        friend class Route;

        Activity activity_;
        std::size_t idx_ = 0;
        std::size_t trip_ = 0;
        Route *route_ = nullptr;

      public:
        Node(ActivityType type, std::size_t index)
            : activity_(type, index)
        {
        }

        explicit Node(Activity activity)
            : activity_(activity)
        {
        }

        [[nodiscard]] Activity const &activity() const { return activity_; }

        // Position in the route; 0 is the start depot.
        [[nodiscard]] std::size_t idx() const { return idx_; }

        [[nodiscard]] std::size_t trip() const { return trip_; }

        // The route holding this node, or nullptr when unassigned.
        [[nodiscard]] Route *route() const { return route_; }

        [[nodiscard]] bool isDepot() const
        {
            return activity_.type == ActivityType::DEPOT;
        }

        [[nodiscard]] bool isClient() const
        {
            return activity_.type == ActivityType::CLIENT;
        }

        [[nodiscard]] bool isPickup() const
        {
            return activity_.type == ActivityType::PICKUP;
        }

        [[nodiscard]] bool isDelivery() const
        {
            return activity_.type == ActivityType::DELIVERY;
        }

        [[nodiscard]] inline bool isStartDepot() const;
        [[nodiscard]] inline bool isEndDepot() const;

        // Also true for a depot node that is in no route.
        [[nodiscard]] bool isReloadDepot() const
        {
            return isDepot() && !isStartDepot() && !isEndDepot();
        }

        void assign(Route *route, std::size_t idx, std::size_t trip)
        {
            route_ = route;
            idx_ = idx;
            trip_ = trip;
        }

        void unassign() { assign(nullptr, 0, 0); }
    };

    class SegmentBefore;
    class SegmentAfter;
    class SegmentBetween;

    template <typename... Segments> using Proposal
        = search::Proposal<Segments...>;

  private:
    ProblemData const *data_;
    VehicleType const *vehicleType_;
    std::size_t vehTypeIdx_;
    bool restricted_ = false;

    // Counts changes, so that a copy made at one version is known to still
    // match the route.
    std::uint64_t version_ = 0;

    // Unique in the process: with the version it names the route's
    // contents for what is kept outside the route.
    std::uint64_t id_ = nextId();

    static std::uint64_t nextId();

    // Where the number of nodes is mirrored, if anywhere: an owner of many
    // routes scans its own compact array instead of every route object.
    std::size_t *sizeMirror_ = nullptr;

    // A total of stops (nodes other than depots) over the owner's routes,
    // which this route keeps up to date with its own share.
    std::size_t *stopsTotal_ = nullptr;
    std::size_t stops_ = 0;

    // Where empty() is mirrored as one bit, if anywhere: the owner finds
    // the first empty route of a type by scanning words.
    std::uint64_t *emptyWord_ = nullptr;
    std::uint64_t emptyMask_ = 0;

    void mirrorEmpty()
    {
        if (emptyWord_)
            *emptyWord_ = empty() ? *emptyWord_ | emptyMask_
                                  : *emptyWord_ & ~emptyMask_;
    }

    void mirrorSize()
    {
        if (sizeMirror_)
            *sizeMirror_ = nodes_.size();
        mirrorEmpty();

        if (stopsTotal_)
        {
            auto const stops = nodes_.size() - depots_.size();
            *stopsTotal_ += stops;
            *stopsTotal_ -= stops_;
            stops_ = stops;
        }
    }

    // The log this route saves itself to, and the epoch it last did.
    RouteLog *log_ = nullptr;
    std::uint64_t savedAt_ = 0;

    // Called before every change of the sequence.
    void noteChange()
    {
        if (log_ && log_->active && savedAt_ != log_->epoch)
            save();
    }

    void save();

    Distance distance_ = Distance(0);
    Cost distanceCost_ = Cost(0);
    Distance excessDistance_ = Distance(0);
    std::size_t excessStops_ = 0;
    // Where durations cannot cost anything (no windows, rates or limits),
    // update() leaves the duration caches stale, and they are filled on
    // first use: most capacitated searches never read them.
    mutable Duration duration_ = Duration(0);
    // The whole route's time summary, breaks placed, as of the last update.
    mutable DurationSegment summary_;
    Cost durationCost_ = Cost(0);
    Duration timeWarp_ = Duration(0);
    mutable bool durationsStale_ = false;

    // Depot nodes live in their own allocations and are never freed while
    // the route lives: a removed reload depot goes back to the spares, so no
    // change to the sequence ever moves or frees a node that a caller holds.
    std::vector<std::unique_ptr<Node>> depotPool_;
    std::vector<Node *> spareDepots_;
    Node *start_ = nullptr;
    Node *end_ = nullptr;
    // [0] start depot, [1] end depot, then the reload depots in order of
    // insertion.
    std::vector<Node *> depots_;
    std::vector<Node *> nodes_;

    std::vector<std::size_t> visits_;
    std::vector<char> reloads_;  // whether the position holds a reload depot
    std::vector<std::size_t> cumClients_;
    std::vector<std::size_t> cumPickups_;
    std::vector<std::size_t> cumDeliveries_;
    std::vector<Distance> cumDist_;
    std::vector<std::vector<LoadSegment>> loadAt_;      // per dimension
    std::vector<std::vector<LoadSegment>> loadAfter_;   // per dimension
    std::vector<std::vector<LoadSegment>> loadBefore_;  // per dimension
    std::vector<Load> load_;
    std::vector<Load> excessLoad_;
    mutable std::vector<DurationSegment> durAt_;
    mutable std::vector<DurationSegment> durAfter_;
    mutable std::vector<DurationSegment> durBefore_;

    // With skills and at most 64 vehicle types: per position, the types that
    // may serve every stop up to it, and from it on, one bit each.
    std::vector<std::uint64_t> servingBefore_;
    std::vector<std::uint64_t> servingAfter_;

    void updateServingTypes();
    // The same as duration profiles, filled instead of the above when some
    // stop of the instance has several windows.
    mutable std::vector<DurationProfile> profAt_;
    mutable std::vector<DurationProfile> profAfter_;
    mutable std::vector<DurationProfile> profBefore_;

    template <typename Segment> struct Caches
    {
        std::vector<Segment> &at;
        std::vector<Segment> &before;
        std::vector<Segment> &after;
    };

    template <typename Segment> [[nodiscard]] Caches<Segment> caches() const
    {
        if constexpr (std::is_same_v<Segment, DurationProfile>)
            return {profAt_, profBefore_, profAfter_};
        else
            return {durAt_, durBefore_, durAfter_};
    }

    template <typename Segment> void fillDurations() const;

    // The summary of the route with its type's breaks where they cost least.
    template <typename Segment> [[nodiscard]] DurationSegment planned() const;

    // Fills the duration caches and duration_ from the current sequence.
    void updateDurations() const;

    // The sequence of an empty route, its two depots, updated.
    void restart();

    void ensureDurations() const
    {
        if (durationsStale_)
            updateDurations();
    }

    // When position idx holds a reload depot, the stretch `after` that
    // follows leaves from it: the depot's service, within its window, comes
    // first and a new trip starts there, and the edge is spent on reaching
    // the depot. What comes before merges with the result on arrival.
    template <typename Segment>
    [[nodiscard]] Segment departReload(std::size_t idx,
                                       Duration &edge,
                                       Segment after) const
    {
        if (!hasReloadAt(idx))
            return after;

        auto const &depot = depotOf(idx);
        after
            = Segment::merge(edge, Segment(depot, depot.serviceDuration), after)
                  .finaliseFront();
        edge = Duration(0);
        return after;
    }

    // The depot record of the depot node at position idx.
    [[nodiscard]] Depot const &depotOf(std::size_t idx) const
    {
        return data_->depots()[nodes_[idx]->activity().index];
    }

    // A reload depot's service where the route leaves it: no window, no
    // release time.
    [[nodiscard]] static DurationSegment serviceOnly(Duration service)
    {
        return {service,
                Duration(0),
                Duration(0),
                Duration(UNBOUNDED),
                Duration(0)};
    }

  public:
    using const_iterator = std::vector<Node *>::const_iterator;

    // Throws std::out_of_range when vehicleType is not a vehicle type index
    // of data. The route starts empty.
    Route(ProblemData const &data, std::size_t vehicleType);

    // Nodes refer to the route that holds them, so a route stays where it
    // was made.
    Route(Route const &) = delete;
    Route &operator=(Route const &) = delete;

    [[nodiscard]] ProblemData const &data() const { return *data_; }

    // Index of the vehicle type in data().vehicleTypes().
    [[nodiscard]] std::size_t vehicleType() const { return vehTypeIdx_; }

    [[nodiscard]] VehicleType const &vehicleTypeData() const
    {
        return *vehicleType_;
    }

    [[nodiscard]] std::size_t profile() const { return vehicleType_->profile; }

    // Whether proposals for this route must check skills (the instance has
    // them) or count stops (the type bounds them).
    [[nodiscard]] bool restricted() const { return restricted_; }

    [[nodiscard]] Node *operator[](std::size_t idx) const
    {
        assert(idx < nodes_.size());
        return nodes_[idx];
    }

    [[nodiscard]] const_iterator begin() const { return nodes_.cbegin(); }
    [[nodiscard]] const_iterator end() const { return nodes_.cend(); }

    [[nodiscard]] std::size_t size() const { return nodes_.size(); }

    [[nodiscard]] Node *startDepot() { return start_; }
    [[nodiscard]] Node const *startDepot() const { return start_; }
    [[nodiscard]] Node *endDepot() { return end_; }
    [[nodiscard]] Node const *endDepot() const { return end_; }

    [[nodiscard]] std::uint64_t version() const { return version_; }

    [[nodiscard]] std::uint64_t id() const { return id_; }

    [[nodiscard]] std::size_t numTrips() const { return depots_.size() - 1; }

    [[nodiscard]] std::size_t numClients() const { return cumClients_.back(); }
    [[nodiscard]] std::size_t numPickups() const { return cumPickups_.back(); }

    [[nodiscard]] std::size_t numDeliveries() const
    {
        return cumDeliveries_.back();
    }

    // No client and no pickup (reload depots do not count). The size,
    // held in the route itself, answers for most routes without a lookup:
    // scans over the many unused routes of a large fleet stay cheap.
    [[nodiscard]] bool empty() const
    {
        return nodes_.size() <= 2
               || (cumClients_.back() == 0 && cumPickups_.back() == 0);
    }

    // Whether the node at position idx is a reload depot (neither end).
    [[nodiscard]] bool isReloadDepotAt(std::size_t idx) const
    {
        return idx != 0 && idx + 1 != nodes_.size() && nodes_[idx]->isDepot();
    }

    // The same as of the last update(), from the cache.
    [[nodiscard]] bool hasReloadAt(std::size_t idx) const
    {
        return reloads_[idx];
    }

    // Cached per-position data; valid after update().
    // The location of every position, depots included.
    [[nodiscard]] std::span<std::size_t const> visits() const
    {
        return visits_;
    }

    [[nodiscard]] std::size_t visit(std::size_t idx) const
    {
        return visits_[idx];
    }

    [[nodiscard]] Distance cumDist(std::size_t idx) const
    {
        return cumDist_[idx];
    }

    [[nodiscard]] std::size_t cumClients(std::size_t idx) const
    {
        return cumClients_[idx];
    }

    [[nodiscard]] std::size_t cumPickups(std::size_t idx) const
    {
        return cumPickups_[idx];
    }

    [[nodiscard]] std::size_t cumDeliveries(std::size_t idx) const
    {
        return cumDeliveries_[idx];
    }

    // Clients, pickups and deliveries at positions 0..idx.
    [[nodiscard]] std::size_t cumStops(std::size_t idx) const
    {
        return cumClients_[idx] + cumPickups_[idx] + cumDeliveries_[idx];
    }

    // Stops at positions start..end.
    [[nodiscard]] std::size_t numStopsBetween(std::size_t start,
                                              std::size_t end) const
    {
        return cumStops(end) - (start == 0 ? 0 : cumStops(start - 1));
    }

    // Distance from position start to end under another profile's matrix,
    // summed leg by leg: kept out of line, so that the common case of the
    // route's own profile stays small enough to inline.
    [[nodiscard]] Distance distanceUnder(std::size_t profile,
                                         std::size_t start,
                                         std::size_t end) const;

    // Whether vehicle type vehType may serve every stop at positions
    // start..end: O(1) for a prefix or suffix with few vehicle types, else
    // O(end - start).
    [[nodiscard]] bool servesAll(std::size_t vehType,
                                 std::size_t start,
                                 std::size_t end) const;

    template <typename Segment = DurationSegment>
    [[nodiscard]] Segment const &durAt(std::size_t idx) const
    {
        ensureDurations();
        return caches<Segment>().at[idx];
    }

    [[nodiscard]] LoadSegment const &loadAt(std::size_t dim,
                                            std::size_t idx) const
    {
        return loadAt_[dim][idx];
    }

    // Statistics of the route as of the last update().
    [[nodiscard]] Distance distance() const { return distance_; }
    [[nodiscard]] Cost distanceCost() const { return distanceCost_; }
    [[nodiscard]] Distance excessDistance() const { return excessDistance_; }
    [[nodiscard]] std::size_t excessStops() const { return excessStops_; }
    [[nodiscard]] Duration duration() const
    {
        ensureDurations();
        return duration_;
    }
    [[nodiscard]] Cost durationCost() const { return durationCost_; }
    [[nodiscard]] Duration timeWarp() const { return timeWarp_; }

    // Sum over the trips of each trip's peak load.
    [[nodiscard]] Load load(std::size_t dim) const { return load_[dim]; }

    [[nodiscard]] Load excessLoad(std::size_t dim) const
    {
        return excessLoad_[dim];
    }

    [[nodiscard]] std::vector<Load> const &excessLoads() const
    {
        return excessLoad_;
    }

    // Reserves room in the sequence only.
    void reserve(std::size_t size) { nodes_.reserve(size); }

    // Keeps *target equal to size() from now on, and adds this route's
    // stops to *stopsTotal (nullptr stops either).
    void mirrorSizeTo(std::size_t *target, std::size_t *stopsTotal = nullptr)
    {
        if (stopsTotal_)
            *stopsTotal_ -= stops_;
        stops_ = 0;
        sizeMirror_ = target;
        stopsTotal_ = stopsTotal;
        mirrorSize();
    }

    // Keeps bit `bit` of the word array at words equal to empty() from now
    // on: empty() changes with the size and with update().
    void mirrorEmptyTo(std::uint64_t *words, std::size_t bit)
    {
        emptyWord_ = words + bit / 64;
        emptyMask_ = std::uint64_t(1) << (bit % 64);
        mirrorEmpty();
    }

    // Saves the sequence to log before the first change after each of the
    // log's checkpoints (nullptr stops it).
    void logTo(RouteLog *log) { log_ = log; }

    // Inserts node at position idx, 1 <= idx <= size() - 1. A depot node is
    // copied into the route and the copy inserted; the caller's object is
    // not referred to afterwards. Throws std::invalid_argument when a depot
    // would exceed the vehicle type's number of trips; the route is then
    // unchanged.
    void insert(std::size_t idx, Node *node);

    // Inserts directly before the end depot.
    void push_back(Node *node) { insert(nodes_.size() - 1, node); }

    // Removes the node at position idx, 1 <= idx <= size() - 2. A client or
    // shipment node is unassigned; a reload depot leaves the route but its
    // node stays valid (unassigned) until the route itself is destroyed.
    void remove(std::size_t idx);

    // Exchanges the places of two nodes, in one route or in two.
    static void swap(Node *first, Node *second);

    // Empties the route (back to its two depots) and updates it.
    void clear();

    // Recomputes every cache and statistic from the current sequence.
    void update();

    // Appends positions start..end, each with its own duration summary.
    template <typename Segment>
    void appendStops(std::size_t start,
                     std::size_t end,
                     std::vector<TimedStop<Segment>> &stops) const
    {
        ensureDurations();
        auto const &at = caches<Segment>().at;
        for (auto idx = start; idx <= end; ++idx)
            stops.push_back({visits_[idx], at[idx]});
    }

    [[nodiscard]] inline SegmentBefore before(std::size_t end) const;
    [[nodiscard]] inline SegmentAfter after(std::size_t start) const;
    [[nodiscard]] inline SegmentBetween between(std::size_t start,
                                                std::size_t end) const;

    // Equal statistics, equal vehicle types, and the same nodes (by
    // identity) in the same order.
    bool operator==(Route const &other) const;
};

// Positions 0..end of a route, from its start depot.
class Route::SegmentBefore
{
    Route const *route_;
    std::size_t end_;

  public:
    SegmentBefore(Route const &route, std::size_t end)
        : route_(&route),
          end_(end)
    {
        assert(end < route.size());
    }

    [[nodiscard]] Route const &route() const { return *route_; }
    [[nodiscard]] std::size_t start() const { return 0; }
    [[nodiscard]] std::size_t end() const { return end_; }
    [[nodiscard]] std::size_t first() const { return route_->visits_[0]; }
    [[nodiscard]] std::size_t last() const { return route_->visits_[end_]; }

    [[nodiscard]] std::size_t numStops() const
    {
        return route_->cumStops(end_);
    }

    [[nodiscard]] bool servableBy(ProblemData const &,
                                  std::size_t vehType) const
    {
        return route_->servesAll(vehType, 0, end_);
    }

    // Always taken from the route being costed, so the cache is used as is.
    [[nodiscard]] Distance distance([[maybe_unused]] std::size_t profile) const
    {
        return route_->cumDist_[end_];
    }

    template <typename Segment = DurationSegment>
    [[nodiscard]] Segment const &duration() const
    {
        route_->ensureDurations();
        return route_->caches<Segment>().before[end_];
    }

    [[nodiscard]] LoadSegment const &load(std::size_t dim) const
    {
        return route_->loadBefore_[dim][end_];
    }

    // Start of the left-to-right load fold: closed when ending at a reload.
    [[nodiscard]] LoadSegment headLoad(std::size_t dim, Load capacity) const
    {
        auto const &segment = route_->loadBefore_[dim][end_];
        return route_->hasReloadAt(end_) ? segment.finalise(capacity) : segment;
    }

    // End of the right-to-left duration fold: this prefix followed by
    // `after`, which starts at location nextLoc.
    template <typename Segment>
    [[nodiscard]] Segment foldDuration(Matrix<Duration> const &durMat,
                                       std::size_t nextLoc,
                                       Segment after) const
    {
        Duration edge = durMat(route_->visits_[end_], nextLoc);
        after = route_->departReload(end_, edge, after);

        route_->ensureDurations();
        return Segment::merge(
            edge, route_->caches<Segment>().before[end_], after);
    }

    template <typename Segment>
    void appendStops(std::vector<TimedStop<Segment>> &stops) const
    {
        route_->appendStops(0, end_, stops);
    }
};

// Positions start..size() - 1 of a route, to its end depot.
class Route::SegmentAfter
{
    Route const *route_;
    std::size_t start_;

  public:
    SegmentAfter(Route const &route, std::size_t start)
        : route_(&route),
          start_(start)
    {
        assert(start < route.size());
    }

    [[nodiscard]] Route const &route() const { return *route_; }
    [[nodiscard]] std::size_t start() const { return start_; }
    [[nodiscard]] std::size_t end() const { return route_->size() - 1; }
    [[nodiscard]] std::size_t first() const { return route_->visits_[start_]; }

    [[nodiscard]] std::size_t last() const { return route_->visits_.back(); }

    [[nodiscard]] std::size_t numStops() const
    {
        return route_->numStopsBetween(start_, end());
    }

    [[nodiscard]] bool servableBy(ProblemData const &,
                                  std::size_t vehType) const
    {
        return route_->servesAll(vehType, start_, end());
    }

    [[nodiscard]] Distance distance([[maybe_unused]] std::size_t profile) const
    {
        return route_->cumDist_.back() - route_->cumDist_[start_];
    }

    template <typename Segment = DurationSegment>
    [[nodiscard]] Segment const &duration() const
    {
        route_->ensureDurations();
        return route_->caches<Segment>().after[start_];
    }

    [[nodiscard]] LoadSegment const &load(std::size_t dim) const
    {
        return route_->loadAfter_[dim][start_];
    }

    // Appends this suffix to the running load of the left-to-right fold.
    [[nodiscard]] LoadSegment foldLoad(LoadSegment const &running,
                                       std::size_t dim,
                                       Load capacity) const
    {
        auto const &segment = route_->loadAfter_[dim][start_];
        return route_->hasReloadAt(start_)
                   ? LoadSegment::merge(running.finalise(capacity), segment)
                   : LoadSegment::merge(running, segment);
    }

    // Start of the right-to-left duration fold.
    template <typename Segment = DurationSegment>
    [[nodiscard]] Segment tailDuration(
        [[maybe_unused]] Matrix<Duration> const &durMat) const
    {
        route_->ensureDurations();
        auto const &segment = route_->caches<Segment>().after[start_];
        return route_->hasReloadAt(start_) ? segment.finaliseFront() : segment;
    }

    template <typename Segment>
    void appendStops(std::vector<TimedStop<Segment>> &stops) const
    {
        route_->appendStops(start_, end(), stops);
    }
};

// Positions start..end of a route; as part of a proposal the route need not
// be the proposal's route.
class Route::SegmentBetween
{
    Route const *route_;
    std::size_t start_;
    std::size_t end_;

  public:
    SegmentBetween(Route const &route, std::size_t start, std::size_t end)
        : route_(&route),
          start_(start),
          end_(end)
    {
        assert(start <= end && end < route.size());
    }

    [[nodiscard]] Route const &route() const { return *route_; }
    [[nodiscard]] std::size_t start() const { return start_; }
    [[nodiscard]] std::size_t end() const { return end_; }
    [[nodiscard]] std::size_t size() const { return end_ - start_ + 1; }
    [[nodiscard]] std::size_t first() const { return route_->visits_[start_]; }
    [[nodiscard]] std::size_t last() const { return route_->visits_[end_]; }

    [[nodiscard]] std::size_t numStops() const
    {
        return route_->numStopsBetween(start_, end_);
    }

    [[nodiscard]] bool servableBy(ProblemData const &,
                                  std::size_t vehType) const
    {
        return route_->servesAll(vehType, start_, end_);
    }

    // Re-summed from the given profile's matrix unless that is the profile
    // of the segment's own route, whose cumulative distances then apply.
    [[nodiscard]] Distance distance(std::size_t profile) const
    {
        if (profile == route_->profile()) [[likely]]
            return route_->cumDist_[end_] - route_->cumDist_[start_];

        return route_->distanceUnder(profile, start_, end_);
    }

  private:
    // Positions start..last merged plainly, except that a reload depot at
    // the start opens its trip with its service, within its window.
    template <typename Segment>
    [[nodiscard]] Segment through(Matrix<Duration> const &durMat,
                                  std::size_t last) const
    {
        route_->ensureDurations();
        auto const &at = route_->caches<Segment>().at;
        Segment segment = at[start_];
        if (route_->hasReloadAt(start_))
        {
            auto const &depot = route_->depotOf(start_);
            segment = Segment(depot, depot.serviceDuration);
        }

        for (auto idx = start_ + 1; idx <= last; ++idx)
            segment = Segment::merge(
                durMat(route_->visits_[idx - 1], route_->visits_[idx]),
                segment,
                at[idx]);

        return segment;
    }

  public:
    // A reload depot at the start contributes its service (it starts a
    // trip); nodes strictly inside are merged plainly.
    template <typename Segment = DurationSegment>
    [[nodiscard]] Segment duration(Matrix<Duration> const &durMat) const
    {
        if (start_ == end_)
            return route_->durAt<Segment>(start_);

        return through<Segment>(durMat, end_);
    }

    template <typename Segment = DurationSegment>
    [[nodiscard]] Segment duration(std::size_t profile) const
    {
        return duration<Segment>(route_->data_->durationMatrix(profile));
    }

    // Left-to-right merge of the stops' own load segments; a reload depot
    // inside does not close the load.
    [[nodiscard]] LoadSegment load(std::size_t dim) const
    {
        auto const &loadAt = route_->loadAt_[dim];
        LoadSegment segment = loadAt[start_];
        for (auto idx = start_ + 1; idx <= end_; ++idx)
            segment = LoadSegment::merge(segment, loadAt[idx]);
        return segment;
    }

    [[nodiscard]] LoadSegment foldLoad(LoadSegment running,
                                       std::size_t dim,
                                       Load capacity) const
    {
        if (route_->hasReloadAt(start_))
            running = running.finalise(capacity);

        running = LoadSegment::merge(running, load(dim));

        if (end_ != start_ && route_->hasReloadAt(end_))
            running = running.finalise(capacity);

        return running;
    }

    // Ending at a reload depot, the stretch ends on arrival there; the depot
    // itself opens the trip of `after`.
    template <typename Segment>
    [[nodiscard]] Segment foldDuration(Matrix<Duration> const &durMat,
                                       std::size_t nextLoc,
                                       Segment after) const
    {
        Duration edge = durMat(route_->visits_[end_], nextLoc);
        if (route_->hasReloadAt(end_))
        {
            after = route_->departReload(end_, edge, after);
            if (start_ == end_)
                return after;

            edge = durMat(route_->visits_[end_ - 1], route_->visits_[end_]);
            after = Segment::merge(
                edge, through<Segment>(durMat, end_ - 1), after);
        }
        else
            after = Segment::merge(edge, through<Segment>(durMat, end_), after);

        if (end_ != start_ && route_->hasReloadAt(start_))
            after = after.finaliseFront();

        return after;
    }

    template <typename Segment = DurationSegment>
    [[nodiscard]] Segment tailDuration(Matrix<Duration> const &durMat) const
    {
        auto const segment = duration<Segment>(durMat);
        return route_->hasReloadAt(start_) ? segment.finaliseFront() : segment;
    }

    template <typename Segment>
    void appendStops(std::vector<TimedStop<Segment>> &stops) const
    {
        route_->appendStops(start_, end_, stops);
    }
};

bool Route::Node::isStartDepot() const
{
    return isDepot() && route_ && this == route_->startDepot();
}

bool Route::Node::isEndDepot() const
{
    return isDepot() && route_ && this == route_->endDepot();
}

Route::SegmentBefore Route::before(std::size_t end) const
{
    return {*this, end};
}

Route::SegmentAfter Route::after(std::size_t start) const
{
    return {*this, start};
}

Route::SegmentBetween Route::between(std::size_t start, std::size_t end) const
{
    return {*this, start, end};
}

std::ostream &operator<<(std::ostream &out, Route::Node const &node);

// The stops between the depots, separated by blanks; a reload as "|".
std::ostream &operator<<(std::ostream &out, Route const &route);
}  // namespace trova::search

#endif  // TROVA_SEARCH_ROUTE_H
