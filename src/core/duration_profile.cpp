#include "duration_profile.h"

#include <algorithm>
#include <ostream>
#include <tuple>

using trova::DurationProfile;
using trova::DurationSegment;

namespace
{
using Time = trova::Duration::value_type;

DurationSegment with(DurationSegment const &segment,
                     Time duration,
                     Time timeWarp,
                     Time early,
                     Time late)
{
    return {trova::Duration(duration),
            trova::Duration(timeWarp),
            trova::Duration(early),
            trova::Duration(late),
            segment.releaseTime(),
            segment.cumDuration(),
            segment.cumTimeWarp(),
            segment.prevEndLate()};
}

// Least time warp first, then least duration.
auto key(DurationSegment const &segment, trova::Duration maxDuration)
{
    return std::make_tuple(segment.timeWarp(maxDuration), segment.duration());
}

// Whether next, valid from at + 1, continues the formula of prev, valid up
// to at: the two then form one piece.
bool continues(DurationSegment const &prev,
               DurationSegment const &next,
               Time at)
{
    return prev.rawStartLate().get() == at
           && next.rawStartEarly().get() == at + 1
           && prev.rawDuration() == next.rawDuration()
           && prev.rawTimeWarp() == next.rawTimeWarp()
           && prev.releaseTime() == next.releaseTime()
           && prev.cumDuration() == next.cumDuration()
           && prev.cumTimeWarp() == next.cumTimeWarp()
           && prev.prevEndLate() == next.prevEndLate();
}

// Whether closed trips a are at least as good as b for whatever follows:
// they end no later, with no more time warp and duration, and waiting for
// a late next trip costs no more.
bool dominates(DurationSegment const &a, DurationSegment const &b)
{
    auto const endLate = [](DurationSegment const &segment)
    {
        return segment.prevEndLate().get();
    };

    if (a.startEarly() > b.startEarly() || a.cumTimeWarp() > b.cumTimeWarp()
        || a.cumDuration() > b.cumDuration())
        return false;

    if (endLate(a) == trova::UNBOUNDED)
        return true;

    if (endLate(b) == trova::UNBOUNDED)
        return false;

    return a.cumDuration().get() - endLate(a)
           <= b.cumDuration().get() - endLate(b);
}
}  // namespace

// Pieces collected on the stack before they are reduced to a profile.
template <std::size_t N> struct DurationProfile::Buffer
{
    Slots<N> pieces;
    std::size_t size = 0;

    void push(Piece const &piece) { pieces.set(size++, piece); }

    void add(DurationSegment const &segment, Time lo, Time hi)
    {
        if (size != 0)
        {
            auto &prev = pieces[size - 1];
            if (prev.hi == lo && continues(prev.segment, segment, lo))
            {
                prev.segment = with(prev.segment,
                                    segment.rawDuration().get(),
                                    segment.rawTimeWarp().get(),
                                    prev.segment.rawStartEarly().get(),
                                    segment.rawStartLate().get());
                prev.hi = hi;
                return;
            }
        }

        push({segment, lo, hi});
    }

    void remove(std::size_t idx)
    {
        for (; idx + 1 < size; ++idx)
            pieces[idx] = pieces[idx + 1];
        --size;
    }

    // Joins the piece ending first into one valid right after it, which
    // then waits over the joined start times; the pieces cover all start
    // times, so there is one.
    void joinFirst()
    {
        std::size_t first = 0;
        for (std::size_t idx = 1; idx != size; ++idx)
        {
            auto const &cand = pieces[idx];
            auto const &curr = pieces[first];
            if (cand.hi < curr.hi
                || (cand.hi == curr.hi
                    && key(curr.segment, Duration(UNBOUNDED))
                           < key(cand.segment, Duration(UNBOUNDED))))
                first = idx;
        }

        auto const &gone = pieces[first];
        for (std::size_t idx = 0; idx != size; ++idx)
        {
            auto &other = pieces[idx];
            if (idx != first && other.lo <= gone.hi
                && (other.hi > gone.hi || gone.hi == POS))
            {
                if (other.lo > gone.lo)
                {
                    // Start times below other's window now wait for it.
                    other.lo = gone.lo;
                }
                remove(first);
                return;
            }
        }

        remove(first);  // not reached while the pieces cover all times
    }

    DurationProfile reduce()
    {
        while (size > MAX_PIECES)
            joinFirst();

        DurationProfile profile;
        profile.size_ = size;
        for (std::size_t idx = 0; idx != size; ++idx)
            profile.pieces_.set(idx, pieces[idx]);
        return profile;
    }
};

DurationSegment DurationProfile::restrict(DurationSegment const &segment,
                                          Time lo,
                                          Time hi)
{
    Time duration = segment.rawDuration().get();
    Time timeWarp = segment.rawTimeWarp().get();
    Time early = segment.rawStartEarly().get();
    Time late = segment.rawStartLate().get();

    if (hi != POS && early > hi)  // all of (lo, hi] waits
    {
        duration += early - hi;
        early = late = hi;
    }
    else if (lo != NEG && late <= lo)  // all of (lo, hi] is late
    {
        timeWarp += lo + 1 - late;
        early = late = lo + 1;
    }
    else
    {
        if (lo != NEG)
            early = std::max(early, lo + 1);
        if (hi != POS)
            late = std::min(late, hi);
    }

    return with(segment, duration, timeWarp, early, late);
}

bool DurationProfile::released(Piece const &piece, Piece &out)
{
    Time const release = piece.segment.releaseTime().get();
    Time const lo = std::max(piece.lo, release - 1);
    if (lo >= piece.hi)
        return false;

    out = {restrict(piece.segment, lo, piece.hi), lo, piece.hi};
    return true;
}

DurationProfile DurationProfile::fromWindows(
    Duration service, Duration release, std::vector<TimeWindow> const &windows)
{
    // Arrival in (previous late, late] is served in the window: at once
    // within it, after a wait before it, and late after the last.
    Buffer<MAX_WINDOWS> buffer;
    for (std::size_t idx = 0; idx != windows.size(); ++idx)
    {
        Time const lo = idx == 0 ? NEG : windows[idx - 1].late.get();
        Time const hi
            = idx + 1 == windows.size() ? POS : windows[idx].late.get();
        if (lo >= hi)
            continue;

        DurationSegment const single(service,
                                     Duration(0),
                                     windows[idx].early,
                                     windows[idx].late,
                                     release);
        buffer.add(restrict(single, lo, hi), lo, hi);
    }

    return buffer.reduce();
}

DurationProfile::DurationProfile(Client const &client)
{
    *this = client.windows.empty() ? DurationProfile(DurationSegment(client))
                                   : fromWindows(client.serviceDuration,
                                                 client.releaseTime,
                                                 client.windows);
}

DurationProfile::DurationProfile(Shipment::Step const &step)
{
    *this = step.windows.empty()
                ? DurationProfile(DurationSegment(step))
                : fromWindows(step.serviceDuration, Duration(0), step.windows);
}

DurationProfile DurationProfile::merge(Duration edgeDuration,
                                       DurationProfile const &first,
                                       DurationProfile const &second)
{
    if (first.size_ == 1 && second.size_ == 1)
        return DurationProfile(DurationSegment::merge(
            edgeDuration, first.pieces_[0].segment, second.pieces_[0].segment));

    Time const edge = edgeDuration.get();
    Buffer<MAX_PIECES * MAX_PIECES> buffer;
    for (std::size_t i = 0; i != first.size_; ++i)
    {
        auto const &[segment, plo, phi] = first.pieces_[i];
        Time const net
            = segment.rawDuration().get() - segment.rawTimeWarp().get() + edge;
        Time const early = segment.rawStartEarly().get();
        Time const late = segment.rawStartLate().get();

        // Arrival at second is clamp(t, early, late) + net, non-decreasing
        // in the start time t; keep the t for which it lies in (qlo, qhi].
        for (std::size_t j = 0; j != second.size_; ++j)
        {
            auto const &[next, qlo, qhi] = second.pieces_[j];
            Time lo = plo;
            Time hi = phi;
            if (qlo != NEG && early <= qlo - net)
            {
                if (late <= qlo - net)
                    continue;
                lo = std::max(lo, qlo - net);
            }

            if (qhi != POS && late > qhi - net)
            {
                if (early > qhi - net)
                    continue;
                hi = std::min(hi, qhi - net);
            }

            if (lo >= hi)
                continue;

            buffer.add(DurationSegment::merge(
                           edgeDuration, restrict(segment, lo, hi), next),
                       lo,
                       hi);
        }
    }

    return buffer.reduce();
}

DurationProfile DurationProfile::finaliseFront() const
{
    if (size_ == 1)
        return DurationProfile(pieces_[0].segment.finaliseFront());

    // The trip cannot start before its release time: starting earlier
    // waits for it, in the piece valid then.
    Buffer<MAX_PIECES> buffer;
    for (std::size_t idx = 0; idx != size_; ++idx)
    {
        Piece piece{};
        if (!released(pieces_[idx], piece))
            continue;

        auto const release = pieces_[idx].segment.releaseTime().get();
        Time const lo = piece.lo == release - 1 ? NEG : piece.lo;
        buffer.push({piece.segment.finaliseFront(), lo, piece.hi});
    }

    return buffer.reduce();
}

DurationProfile DurationProfile::finaliseBack() const
{
    if (size_ == 1)
        return DurationProfile(pieces_[0].segment.finaliseBack());

    // Each piece becomes an alternative for the earlier trips, open to any
    // start of the next; those another one dominates are dropped.
    Buffer<MAX_PIECES> buffer;
    for (std::size_t idx = 0; idx != size_; ++idx)
    {
        Piece piece{};
        if (!released(pieces_[idx], piece))
            continue;

        auto const closed = piece.segment.finaliseBack();
        bool dominated = false;
        for (std::size_t other = 0; other != buffer.size && !dominated;)
        {
            if (dominates(buffer.pieces[other].segment, closed))
                dominated = true;
            else if (dominates(closed, buffer.pieces[other].segment))
                buffer.remove(other);
            else
                ++other;
        }

        if (!dominated)
            buffer.push({closed, NEG, POS});
    }

    return buffer.reduce();
}

DurationSegment DurationProfile::best(Duration maxDuration) const
{
    if (size_ == 1)
        return pieces_[0].segment;

    DurationSegment result;
    bool found = false;
    for (std::size_t idx = 0; idx != size_; ++idx)
    {
        Piece piece{};
        if (!released(pieces_[idx], piece))
            continue;

        if (!found
            || key(piece.segment, maxDuration) < key(result, maxDuration))
            result = piece.segment;
        found = true;
    }

    return result;
}

bool DurationProfile::operator==(DurationProfile const &other) const
{
    if (size_ != other.size_)
        return false;

    for (std::size_t idx = 0; idx != size_; ++idx)
    {
        auto const &lhs = pieces_[idx];
        auto const &rhs = other.pieces_[idx];
        if (lhs.segment != rhs.segment || lhs.lo != rhs.lo || lhs.hi != rhs.hi)
            return false;
    }

    return true;
}

std::ostream &trova::operator<<(std::ostream &out,
                                DurationProfile const &profile)
{
    return out << profile.best() << ", pieces=" << profile.size();
}
