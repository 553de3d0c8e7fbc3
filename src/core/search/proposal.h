#ifndef TROVA_PROPOSAL_H
#define TROVA_PROPOSAL_H

#include "activity.h"
#include "break_plan.h"
#include "duration_profile.h"
#include "duration_segment.h"
#include "load_segment.h"
#include "matrix.h"
#include "measure.h"
#include "problem_data.h"
#include "route.h"

#include <cstddef>
#include <tuple>
#include <type_traits>
#include <utility>

namespace trova::search
{
// Single stops that are not (yet) in the proposal's route. Each has distance
// zero, and its location is both its first and its last.

class ClientSegment
{
    Client const *client_;
    std::size_t idx_;

  public:
    ClientSegment(ProblemData const &data, std::size_t client)
        : client_(&data.clients()[client]),
          idx_(client)
    {
    }

    [[nodiscard]] Client const &client() const { return *client_; }
    [[nodiscard]] std::size_t index() const { return idx_; }
    [[nodiscard]] std::size_t first() const { return client_->location; }
    [[nodiscard]] std::size_t last() const { return client_->location; }

    [[nodiscard]] std::size_t numStops() const { return 1; }

    [[nodiscard]] bool servableBy(ProblemData const &data,
                                  std::size_t vehType) const
    {
        return data.serves(vehType, idx_);
    }

    [[nodiscard]] Distance distance(std::size_t) const { return Distance(0); }

    [[nodiscard]] LoadSegment foldLoad(LoadSegment const &running,
                                       std::size_t dim,
                                       Load) const
    {
        return LoadSegment::merge(running, LoadSegment(*client_, dim));
    }

    template <typename Segment>
    [[nodiscard]] Segment foldDuration(Matrix<Duration> const &durMat,
                                       std::size_t nextLoc,
                                       Segment const &after) const
    {
        return Segment::merge(
            durMat(client_->location, nextLoc), Segment(*client_), after);
    }

    template <typename Segment>
    void appendStops(std::vector<TimedStop<Segment>> &stops) const
    {
        stops.push_back({client_->location, Segment(*client_)});
    }
};

// A reload depot in the middle of a route: it ends one trip and starts the
// next.
class DepotSegment
{
    Depot const *depot_;
    std::size_t idx_;

  public:
    DepotSegment(ProblemData const &data, std::size_t depot)
        : depot_(&data.depots()[depot]),
          idx_(depot)
    {
    }

    [[nodiscard]] Depot const &depot() const { return *depot_; }
    [[nodiscard]] std::size_t index() const { return idx_; }
    [[nodiscard]] std::size_t first() const { return depot_->location; }
    [[nodiscard]] std::size_t last() const { return depot_->location; }

    [[nodiscard]] std::size_t numStops() const { return 0; }

    [[nodiscard]] bool servableBy(ProblemData const &, std::size_t) const
    {
        return true;
    }

    [[nodiscard]] Distance distance(std::size_t) const { return Distance(0); }

    [[nodiscard]] LoadSegment foldLoad(LoadSegment const &running,
                                       std::size_t,
                                       Load capacity) const
    {
        return running.finalise(capacity);
    }

    // The depot starts the following trip: its window bounds the start of
    // its service, which also waits for that trip's release time. The
    // preceding trip merges with the result on arrival.
    template <typename Segment>
    [[nodiscard]] Segment foldDuration(Matrix<Duration> const &durMat,
                                       std::size_t nextLoc,
                                       Segment const &after) const
    {
        return Segment::merge(durMat(depot_->location, nextLoc),
                              Segment(*depot_, depot_->serviceDuration),
                              after)
            .finaliseFront();
    }

    // Never planned: types with breaks have no reload depots.
    template <typename Segment>
    void appendStops(std::vector<TimedStop<Segment>> &stops) const
    {
        stops.push_back(
            {depot_->location, Segment(*depot_, depot_->serviceDuration)});
    }
};

namespace detail
{
// One end of a shipment; the two ends differ only in their step and sign.
template <ActivityType Type> class ShipmentStepSegment
{
    static_assert(Type == ActivityType::PICKUP
                  || Type == ActivityType::DELIVERY);

    Shipment const *shipment_;
    std::size_t idx_;

    [[nodiscard]] Shipment::Step const &step() const
    {
        if constexpr (Type == ActivityType::PICKUP)
            return shipment_->pickup;
        else
            return shipment_->delivery;
    }

  public:
    ShipmentStepSegment(ProblemData const &data, std::size_t shipment)
        : shipment_(&data.shipments()[shipment]),
          idx_(shipment)
    {
    }

    [[nodiscard]] Shipment const &shipment() const { return *shipment_; }
    [[nodiscard]] std::size_t index() const { return idx_; }
    [[nodiscard]] std::size_t first() const { return step().location; }
    [[nodiscard]] std::size_t last() const { return step().location; }

    [[nodiscard]] std::size_t numStops() const { return 1; }

    [[nodiscard]] bool servableBy(ProblemData const &data,
                                  std::size_t vehType) const
    {
        return data.serves(vehType, data.numClients() + idx_);
    }

    [[nodiscard]] Distance distance(std::size_t) const { return Distance(0); }

    [[nodiscard]] LoadSegment foldLoad(LoadSegment const &running,
                                       std::size_t dim,
                                       Load) const
    {
        return LoadSegment::merge(running, LoadSegment(*shipment_, Type, dim));
    }

    template <typename Segment>
    [[nodiscard]] Segment foldDuration(Matrix<Duration> const &durMat,
                                       std::size_t nextLoc,
                                       Segment const &after) const
    {
        return Segment::merge(
            durMat(step().location, nextLoc), Segment(step()), after);
    }

    template <typename Segment>
    void appendStops(std::vector<TimedStop<Segment>> &stops) const
    {
        stops.push_back({step().location, Segment(step())});
    }
};
}  // namespace detail

using PickupSegment = detail::ShipmentStepSegment<ActivityType::PICKUP>;
using DeliverySegment = detail::ShipmentStepSegment<ActivityType::DELIVERY>;

// A changed route, described by the segments that make up its visiting
// sequence, without building it. The first segment is a prefix of the
// proposal's route, whose vehicle type supplies the profile, capacities,
// rates and limits; the last is a suffix of that route or a between
// segment. The folds are computed on demand, and each costs the number of
// segments plus the length of any between segments.
template <typename... Segments> class Proposal
{
    static_assert(sizeof...(Segments) >= 2);

    static constexpr std::size_t N = sizeof...(Segments);

    using First = std::tuple_element_t<0, std::tuple<Segments...>>;
    using Last = std::tuple_element_t<N - 1, std::tuple<Segments...>>;

    static_assert(std::is_same_v<First, Route::SegmentBefore>,
                  "A proposal starts with a prefix of its route.");
    static constexpr bool endsWell
        = std::is_same_v<
              Last,
              Route::
                  SegmentAfter> || std::is_same_v<Last, Route::SegmentBetween>;
    static_assert(endsWell,
                  "A proposal ends with a suffix or a between segment.");

    std::tuple<Segments...> segments_;

    // Calls fn(std::integral_constant<std::size_t, I>) for I in Is, in order.
    template <typename Fn, std::size_t... Is>
    static constexpr void forEach(Fn &&fn, std::index_sequence<Is...>)
    {
        (fn(std::integral_constant<std::size_t, Is>{}), ...);
    }

  public:
    explicit Proposal(Segments const &...segments)
        : segments_(segments...)
    {
    }

    [[nodiscard]] Route const &route() const
    {
        return std::get<0>(segments_).route();
    }

    [[nodiscard]] std::tuple<Segments...> const &segments() const
    {
        return segments_;
    }

    // Total distance under the proposal route's profile.
    [[nodiscard]] Distance totalDistance() const
    {
        auto const profile = route().profile();
        auto const &distMat = route().data().distanceMatrix(profile);

        Distance total = std::get<0>(segments_).distance(profile);
        forEach(
            [&](auto idx)
            {
                constexpr auto I = decltype(idx)::value;
                auto const &prev = std::get<I>(segments_);
                auto const &next = std::get<I + 1>(segments_);
                total += distMat(prev.last(), next.first());
                total += next.distance(profile);
            },
            std::make_index_sequence<N - 1>{});

        return total;
    }

    // The proposal's duration segment, folded from the back to the front;
    // a duration profile where stops may have several windows. Inlined
    // always: the out-of-line paths call it too, and a call on the hot one
    // costs a few percent of a costing.
    template <typename Segment = DurationSegment>
    [[gnu::always_inline]] [[nodiscard]] Segment durationSegment() const
    {
        auto const &durMat = route().data().durationMatrix(route().profile());

        auto const &last = std::get<N - 1>(segments_);
        Segment after = last.template tailDuration<Segment>(durMat);
        std::size_t nextLoc = last.first();

        forEach(
            [&](auto idx)
            {
                constexpr auto I = N - 2 - decltype(idx)::value;
                auto const &segment = std::get<I>(segments_);
                after = segment.foldDuration(durMat, nextLoc, after);
                nextLoc = segment.first();
            },
            std::make_index_sequence<N - 2>{});

        return std::get<0>(segments_).foldDuration(durMat, nextLoc, after);
    }

    // The proposal's load segment of dimension dim, folded from the front
    // to the back and closed at every trip boundary.
    [[nodiscard]] LoadSegment loadSegment(std::size_t dim) const
    {
        auto const capacity = route().vehicleTypeData().capacity[dim];

        LoadSegment running = std::get<0>(segments_).headLoad(dim, capacity);
        forEach(
            [&](auto idx)
            {
                constexpr auto I = decltype(idx)::value + 1;
                running
                    = std::get<I>(segments_).foldLoad(running, dim, capacity);
            },
            std::make_index_sequence<N - 1>{});

        return running;
    }

    // Distance cost and excess distance.
    [[nodiscard]] std::pair<Cost, Distance> distance() const
    {
        auto const &vehType = route().vehicleTypeData();
        auto const total = totalDistance();
        auto const excess = total > vehType.maxDistance
                                ? total - vehType.maxDistance
                                : Distance(0);
        return {total * vehType.unitDistanceCost, excess};
    }

    // Duration cost (overtime included) and time warp.
    [[nodiscard]] std::pair<Cost, Duration> duration() const
    {
        if (!route().data().plainDurations()) [[unlikely]]
            return unusualDuration();

        return durationOf(durationSegment());
    }

    // Out of line, so that profiles and break plans, large values, stay off
    // the stack frame of the plain path. A proposal without stops takes no
    // breaks.
    [[gnu::noinline]] [[nodiscard]] std::pair<Cost, Duration> unusualDuration()
        const
    {
        auto const &vehType = route().vehicleTypeData();
        bool const profiled = route().data().hasMultipleWindows();
        if (!vehType.breaks.empty() && numStops() != 0)
            return durationOf(profiled ? planned<DurationProfile>()
                                       : planned<DurationSegment>());

        return plainDuration();
    }

    // Duration cost and time warp as if the type took no breaks.
    [[gnu::noinline]] [[nodiscard]] std::pair<Cost, Duration> plainDuration()
        const
    {
        if (route().data().hasMultipleWindows())
            return durationOf(durationSegment<DurationProfile>().best(
                route().vehicleTypeData().maxDuration));
        return durationOf(durationSegment());
    }

    // The proposal's summary with its type's breaks where they cost least.
    // The first segment's prefixes and a last suffix's are the route's own
    // cached folds.
    template <typename Segment>
    [[nodiscard]] DurationSegment planned() const
    {
        auto &scratch = breakScratch<Segment>();
        scratch.stops.clear();
        forEach(
            [&](auto idx)
            {
                std::get<decltype(idx)::value>(segments_).appendStops(
                    scratch.stops);
            },
            std::make_index_sequence<N>{});

        KnownFolds<Segment> known;
        auto const &first = std::get<0>(segments_);
        known.before = &first.template duration<Segment>() - first.end();
        known.numBefore = first.end() + 1;
        if constexpr (std::is_same_v<Last, Route::SegmentAfter>)
        {
            auto const &last = std::get<N - 1>(segments_);
            known.after = &last.template duration<Segment>();
            known.numAfter = last.end() - last.start() + 1;
        }

        auto const &durMat = route().data().durationMatrix(route().profile());
        return scratch.planner.plan(durMat,
                                    route().vehicleTypeData(),
                                    scratch.stops,
                                    nullptr,
                                    nullptr,
                                    known);
    }

    // Duration cost and time warp of the proposal's segment.
    [[nodiscard]] std::pair<Cost, Duration> durationOf(
        DurationSegment const &segment) const
    {
        auto const &vehType = route().vehicleTypeData();
        auto const total = segment.duration();
        auto const overtime = total > vehType.shiftDuration
                                  ? total - vehType.shiftDuration
                                  : Duration(0);
        return {vehType.unitDurationCost * total
                    + vehType.unitOvertimeCost * overtime,
                segment.timeWarp(vehType.maxDuration)};
    }

    // Whether the proposal route's vehicle type may serve every stop; the
    // first segment is of that route already.
    [[nodiscard]] bool servable() const
    {
        auto const &data = route().data();
        auto const type = route().vehicleType();
        bool servable = true;
        forEach(
            [&](auto idx)
            {
                constexpr auto I = decltype(idx)::value + 1;
                servable
                    = servable && std::get<I>(segments_).servableBy(data, type);
            },
            std::make_index_sequence<N - 1>{});
        return servable;
    }

    // Clients, pickups and deliveries of the proposal.
    [[nodiscard]] std::size_t numStops() const
    {
        std::size_t stops = 0;
        forEach(
            [&](auto idx)
            {
                stops += std::get<decltype(idx)::value>(segments_).numStops();
            },
            std::make_index_sequence<N>{});
        return stops;
    }

    // Stops beyond the vehicle type's max stops.
    [[nodiscard]] std::size_t excessStops() const
    {
        auto const stops = numStops();
        auto const maxStops = route().vehicleTypeData().maxStops;
        return stops > maxStops ? stops - maxStops : 0;
    }

    // Excess load in dimension dim, banked excess of closed trips included.
    [[nodiscard]] Load excessLoad(std::size_t dim) const
    {
        auto const capacity = route().vehicleTypeData().capacity[dim];
        return loadSegment(dim).excessLoad(capacity);
    }
};
}  // namespace trova::search

#endif  // TROVA_PROPOSAL_H
