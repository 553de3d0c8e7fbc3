#ifndef TROVA_DURATION_PROFILE_H
#define TROVA_DURATION_PROFILE_H

#include "client.h"
#include "depot.h"
#include "duration_segment.h"
#include "measure.h"
#include "shipment.h"
#include "time_window.h"
#include "vehicle_type.h"

#include <array>
#include <cstddef>
#include <iosfwd>
#include <limits>
#include <memory>

namespace trova
{
// Time summary of a route part whose stops may have several windows.
//
// Service starts at the first moment, at or after arrival, that lies in one
// of the stop's windows: a vehicle that arrives between windows waits for
// the next one, and one that arrives after the last is late, which counts
// as time warp. For start times at which every stop of the part is served
// in a fixed window, the part behaves exactly as the single-window
// DurationSegment of those windows. A profile holds such pieces, each valid
// for the start times (of its part) in an interval (lo, hi]; the part's
// value at a start time is the best piece valid there. Best is least time
// warp first, then least duration.
//
// Merging composes each piece of the first part with the pieces of the
// second that its arrival times reach. As arrival times grow with the start
// time, the pieces of a part made of single stops partition the start times
// and number at most one plus the windows beyond the first of its stops;
// closing a trip turns them into alternatives, of which dominated ones are
// dropped. A profile holds at most MAX_PIECES pieces, without allocating;
// past that, the pieces of the earliest start times are joined by waiting
// for a later one, which is a real schedule but may cost more.
class DurationProfile
{
    using Time = Duration::value_type;

  public:
    static constexpr std::size_t MAX_PIECES = 16;

  private:
    static constexpr Time NEG = std::numeric_limits<Time>::min();
    static constexpr Time POS = std::numeric_limits<Time>::max();

    struct Piece
    {
        DurationSegment segment;
        Time lo;  // valid for start times in (lo, hi]
        Time hi;
    };

    // Room for n pieces, left unwritten until used: merges fill them on
    // the stack, and only the pieces in use are ever copied.
    template <std::size_t N> class Slots
    {
        union Slot
        {
            Piece piece;
            Slot() {}
        };

        std::array<Slot, N> slots_;

      public:
        Piece &operator[](std::size_t idx) { return slots_[idx].piece; }
        Piece const &operator[](std::size_t idx) const
        {
            return slots_[idx].piece;
        }

        void set(std::size_t idx, Piece const &piece)
        {
            std::construct_at(&slots_[idx].piece, piece);
        }
    };

    Slots<MAX_PIECES> pieces_;
    std::size_t size_ = 0;

    template <std::size_t N> struct Buffer;

    // The segment that agrees with segment for start times in (lo, hi] and
    // whose start window lies within them.
    static DurationSegment restrict(DurationSegment const &segment,
                                    Time lo,
                                    Time hi);

    // The piece restricted to start times at or after its release time;
    // false when it has none.
    static bool released(Piece const &piece, Piece &out);

    static DurationProfile fromWindows(Duration service,
                                       Duration release,
                                       std::vector<TimeWindow> const &windows);

  public:
    DurationProfile()
        : DurationProfile(DurationSegment())
    {
    }

    explicit DurationProfile(DurationSegment const &segment)
        : size_(1)
    {
        pieces_.set(0, {segment, NEG, POS});
    }

    DurationProfile(DurationProfile const &other)
        : size_(other.size_)
    {
        for (std::size_t idx = 0; idx != size_; ++idx)
            pieces_.set(idx, other.pieces_[idx]);
    }

    DurationProfile &operator=(DurationProfile const &other)
    {
        size_ = other.size_;
        for (std::size_t idx = 0; idx != size_; ++idx)
            pieces_.set(idx, other.pieces_[idx]);
        return *this;
    }

    explicit DurationProfile(Client const &client);

    DurationProfile(Depot const &depot, Duration serviceDuration)
        : DurationProfile(DurationSegment(depot, serviceDuration))
    {
    }

    explicit DurationProfile(Shipment::Step const &step);

    DurationProfile(VehicleType const &vehicleType, Duration latest)
        : DurationProfile(DurationSegment(vehicleType, latest))
    {
    }

    [[nodiscard]] static DurationProfile merge(Duration edgeDuration,
                                               DurationProfile const &first,
                                               DurationProfile const &second);

    // As DurationSegment::finaliseFront and finaliseBack, piece by piece.
    [[nodiscard]] DurationProfile finaliseFront() const;
    [[nodiscard]] DurationProfile finaliseBack() const;

    // The best piece, at start times from its release time on, as a
    // single-window segment; maxDuration counts towards time warp.
    [[nodiscard]] DurationSegment best(Duration maxDuration
                                       = Duration(UNBOUNDED)) const;

    [[nodiscard]] Duration duration(Duration maxDuration
                                    = Duration(UNBOUNDED)) const
    {
        return best(maxDuration).duration();
    }

    [[nodiscard]] Duration timeWarp(Duration maxDuration
                                    = Duration(UNBOUNDED)) const
    {
        return best(maxDuration).timeWarp(maxDuration);
    }

    [[nodiscard]] Duration startEarly() const { return best().startEarly(); }
    [[nodiscard]] Duration releaseTime() const { return best().releaseTime(); }

    [[nodiscard]] std::size_t size() const { return size_; }

    [[nodiscard]] DurationSegment const &piece(std::size_t idx) const
    {
        return pieces_[idx].segment;
    }

    bool operator==(DurationProfile const &other) const;
};

// Writes the best piece and the number of pieces.
std::ostream &operator<<(std::ostream &out, DurationProfile const &profile);
}  // namespace trova

#endif  // TROVA_DURATION_PROFILE_H
