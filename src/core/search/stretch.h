#ifndef TROVA_SEARCH_STRETCH_H
#define TROVA_SEARCH_STRETCH_H

#include "duration_segment.h"
#include "load_segment.h"
#include "matrix.h"
#include "measure.h"
#include "route.h"

#include <cassert>
#include <cstddef>
#include <vector>

namespace trova::search
{
// Consecutive stops of one trip of a route, without depots, grown one stop
// at a time by the delivery scan of the shipment insertion. Its distance,
// duration and loads equal those of the route's between segment over the
// same positions, without refolding the whole stretch at every step.
class Stretch
{
    Route const *route_ = nullptr;
    Matrix<Duration> const *durMat_ = nullptr;
    std::size_t start_ = 0;
    std::size_t end_ = 0;
    DurationSegment duration_;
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
        duration_ = DurationSegment::merge(edge, duration_, route.durAt(end_));
        for (std::size_t dim = 0; dim != loads_.size(); ++dim)
            loads_[dim]
                = LoadSegment::merge(loads_[dim], route.loadAt(dim, end_));
    }

    [[nodiscard]] Route const &route() const { return *route_; }
    [[nodiscard]] std::size_t start() const { return start_; }
    [[nodiscard]] std::size_t end() const { return end_; }
    [[nodiscard]] DurationSegment const &duration() const { return duration_; }

    [[nodiscard]] LoadSegment const &load(std::size_t dim) const
    {
        return loads_[dim];
    }
};

// A stretch as a proposal segment. It only appears in proposals of its own
// route, whose profile it was folded with.
class StretchSegment
{
    Stretch const *stretch_;

  public:
    explicit StretchSegment(Stretch const &stretch)
        : stretch_(&stretch)
    {
    }

    [[nodiscard]] std::size_t first() const
    {
        return stretch_->route().visit(stretch_->start());
    }

    [[nodiscard]] std::size_t last() const
    {
        return stretch_->route().visit(stretch_->end());
    }

    [[nodiscard]] Distance distance([[maybe_unused]] std::size_t profile) const
    {
        auto const &route = stretch_->route();
        assert(profile == route.profile());
        return route.cumDist(stretch_->end())
               - route.cumDist(stretch_->start());
    }

    [[nodiscard]] LoadSegment foldLoad(LoadSegment const &running,
                                       std::size_t dim,
                                       Load) const
    {
        return LoadSegment::merge(running, stretch_->load(dim));
    }

    [[nodiscard]] DurationSegment foldDuration(
        Matrix<Duration> const &durMat,
        std::size_t nextLoc,
        DurationSegment const &after) const
    {
        return DurationSegment::merge(
            durMat(last(), nextLoc), stretch_->duration(), after);
    }
};
}  // namespace trova::search

#endif  // TROVA_SEARCH_STRETCH_H
