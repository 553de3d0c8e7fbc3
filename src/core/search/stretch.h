#ifndef TROVA_SEARCH_STRETCH_H
#define TROVA_SEARCH_STRETCH_H

#include "duration_profile.h"
#include "duration_segment.h"
#include "load_segment.h"
#include "matrix.h"
#include "measure.h"
#include "route.h"

#include <cassert>
#include <cstddef>
#include <type_traits>
#include <vector>

namespace trova::search
{
// Consecutive stops of one trip of a route, without depots, grown one stop
// at a time by the delivery scans of the shipment moves and insertion. Its
// distance, duration and loads equal those of the route's between segment
// over the same positions, without refolding the whole stretch at every
// step.
class Stretch
{
    Route const *route_ = nullptr;
    Matrix<Duration> const *durMat_ = nullptr;
    std::size_t start_ = 0;
    std::size_t end_ = 0;
    DurationSegment duration_;
    DurationProfile profile_;  // instead, where stops have several windows
    bool profiled_ = false;
    std::vector<LoadSegment> loads_;

  public:
    explicit Stretch(std::size_t numDims)
        : loads_(numDims)
    {
    }

    // Restarts as the single stop at position idx of route.
    void reset(Route const &route, std::size_t idx)
    {
        assert(!route[idx]->isDepot());
        route_ = &route;
        durMat_ = &route.data().durationMatrix(route.profile());
        start_ = end_ = idx;
        profiled_ = route.data().hasMultipleWindows();
        if (profiled_)
            profile_ = route.durAt<DurationProfile>(idx);
        else
            duration_ = route.durAt(idx);
        for (std::size_t dim = 0; dim != loads_.size(); ++dim)
            loads_[dim] = route.loadAt(dim, idx);
    }

    // Takes in the next stop of the route.
    void extend()
    {
        ++end_;
        assert(!(*route_)[end_]->isDepot());

        auto const &route = *route_;
        auto const edge = (*durMat_)(route.visit(end_ - 1), route.visit(end_));
        if (profiled_)
            profile_ = DurationProfile::merge(
                edge, profile_, route.durAt<DurationProfile>(end_));
        else
            duration_
                = DurationSegment::merge(edge, duration_, route.durAt(end_));
        for (std::size_t dim = 0; dim != loads_.size(); ++dim)
            loads_[dim]
                = LoadSegment::merge(loads_[dim], route.loadAt(dim, end_));
    }

    // Takes in the previous stop of the route.
    void extendFront()
    {
        --start_;
        assert(!(*route_)[start_]->isDepot());

        auto const &route = *route_;
        auto const edge
            = (*durMat_)(route.visit(start_), route.visit(start_ + 1));
        if (profiled_)
            profile_ = DurationProfile::merge(
                edge, route.durAt<DurationProfile>(start_), profile_);
        else
            duration_
                = DurationSegment::merge(edge, route.durAt(start_), duration_);
        for (std::size_t dim = 0; dim != loads_.size(); ++dim)
            loads_[dim]
                = LoadSegment::merge(route.loadAt(dim, start_), loads_[dim]);
    }

    [[nodiscard]] Route const &route() const { return *route_; }
    [[nodiscard]] std::size_t start() const { return start_; }
    [[nodiscard]] std::size_t end() const { return end_; }
    [[nodiscard]] bool profiled() const { return profiled_; }
    [[nodiscard]] DurationSegment const &duration() const { return duration_; }
    [[nodiscard]] DurationProfile const &profile() const { return profile_; }

    [[nodiscard]] LoadSegment const &load(std::size_t dim) const
    {
        return loads_[dim];
    }

    [[nodiscard]] LoadSegment const *loads() const { return loads_.data(); }
};

// The stretches of a trip that share one end, every length at once, for
// scans that shrink a stretch step by step: filled in one pass from the
// shared end, then read in any order. Its buffers keep their capacity, so
// a search that reuses it stops allocating once routes stop growing.
class StretchTable
{
    Route const *route_ = nullptr;
    std::size_t numDims_;
    std::size_t first_ = 0;  // the positions covered
    std::size_t last_ = 0;
    bool sharedStart_ = true;
    std::vector<DurationSegment> durations_;  // per position
    std::vector<DurationProfile> profiles_;   // or these, as the stretches
    std::vector<LoadSegment> loads_;          // per position and dimension

    void store(Stretch const &stretch, std::size_t idx)
    {
        if (stretch.profiled())
            profiles_[idx] = stretch.profile();
        else
            durations_[idx] = stretch.duration();
        for (std::size_t dim = 0; dim != numDims_; ++dim)
            loads_[idx * numDims_ + dim] = stretch.load(dim);
    }

  public:
    explicit StretchTable(std::size_t numDims)
        : numDims_(numDims)
    {
    }

    // Stretches first..k for every k in [first, last]; or, without a shared
    // start, k..last. stretch is the working stretch to fill them with.
    void fill(Route const &route,
              std::size_t first,
              std::size_t last,
              bool sharedStart,
              Stretch &stretch)
    {
        assert(first <= last);
        route_ = &route;
        first_ = first;
        last_ = last;
        sharedStart_ = sharedStart;

        auto const count = last - first + 1;
        if (loads_.size() < count * numDims_)
            loads_.resize(count * numDims_);

        if (route.data().hasMultipleWindows())
        {
            if (profiles_.size() < count)
                profiles_.resize(count);
        }
        else if (durations_.size() < count)
            durations_.resize(count);

        if (sharedStart)
        {
            stretch.reset(route, first);
            store(stretch, 0);
            for (std::size_t idx = 1; idx != count; ++idx)
            {
                stretch.extend();
                store(stretch, idx);
            }
        }
        else
        {
            stretch.reset(route, last);
            store(stretch, count - 1);
            for (auto idx = count - 1; idx != 0; --idx)
            {
                stretch.extendFront();
                store(stretch, idx - 1);
            }
        }
    }

    [[nodiscard]] Route const &route() const { return *route_; }

    // The stretch from k to the shared end, or from the shared start to k.
    [[nodiscard]] std::size_t start(std::size_t k) const
    {
        return sharedStart_ ? first_ : k;
    }

    [[nodiscard]] std::size_t end(std::size_t k) const
    {
        return sharedStart_ ? k : last_;
    }

    [[nodiscard]] DurationSegment const &duration(std::size_t k) const
    {
        assert(first_ <= k && k <= last_);
        return durations_[k - first_];
    }

    [[nodiscard]] DurationProfile const &profile(std::size_t k) const
    {
        assert(first_ <= k && k <= last_);
        return profiles_[k - first_];
    }

    [[nodiscard]] LoadSegment const *loads(std::size_t k) const
    {
        assert(first_ <= k && k <= last_);
        return loads_.data() + (k - first_) * numDims_;
    }
};

// A stretch as a proposal segment. It only appears in proposals of its own
// route, whose profile it was folded with.
class StretchSegment
{
    Route const *route_;
    std::size_t start_;
    std::size_t end_;
    DurationSegment const *duration_;
    DurationProfile const *profile_;
    LoadSegment const *loads_;  // per dimension

  public:
    explicit StretchSegment(Stretch const &stretch)
        : route_(&stretch.route()),
          start_(stretch.start()),
          end_(stretch.end()),
          duration_(&stretch.duration()),
          profile_(&stretch.profile()),
          loads_(stretch.loads())
    {
    }

    // The table's stretch at k.
    StretchSegment(StretchTable const &table, std::size_t k)
        : route_(&table.route()),
          start_(table.start(k)),
          end_(table.end(k)),
          duration_(table.route().data().hasMultipleWindows()
                        ? nullptr
                        : &table.duration(k)),
          profile_(table.route().data().hasMultipleWindows() ? &table.profile(k)
                                                             : nullptr),
          loads_(table.loads(k))
    {
    }

    [[nodiscard]] std::size_t first() const { return route_->visit(start_); }

    [[nodiscard]] std::size_t last() const { return route_->visit(end_); }

    [[nodiscard]] std::size_t numStops() const
    {
        return route_->numStopsBetween(start_, end_);
    }

    // Only in proposals of its own route.
    [[nodiscard]] bool servableBy(ProblemData const &, std::size_t) const
    {
        return true;
    }

    [[nodiscard]] Distance distance([[maybe_unused]] std::size_t profile) const
    {
        assert(profile == route_->profile());
        return route_->cumDist(end_) - route_->cumDist(start_);
    }

    [[nodiscard]] LoadSegment foldLoad(LoadSegment const &running,
                                       std::size_t dim,
                                       Load) const
    {
        return LoadSegment::merge(running, loads_[dim]);
    }

    template <typename Segment>
    [[nodiscard]] Segment foldDuration(Matrix<Duration> const &durMat,
                                       std::size_t nextLoc,
                                       Segment const &after) const
    {
        if constexpr (std::is_same_v<Segment, DurationProfile>)
            return Segment::merge(durMat(last(), nextLoc), *profile_, after);
        else
            return Segment::merge(durMat(last(), nextLoc), *duration_, after);
    }

    template <typename Segment>
    void appendStops(std::vector<TimedStop<Segment>> &stops) const
    {
        route_->appendStops(start_, end_, stops);
    }
};
}  // namespace trova::search

#endif  // TROVA_SEARCH_STRETCH_H
