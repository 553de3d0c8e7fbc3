/*
 * Prints a segment through its accessors, so duration and time warp include the closed trips.
 */
#include "duration_segment.h"

#include <ostream>

std::ostream &trova::operator<<(std::ostream &out,
                                DurationSegment const &segment)
{
    // No maximum is passed to timeWarp(), so excess over a route's duration limit is absent.
    return out << "duration=" << segment.duration().get()
               << ", time_warp=" << segment.timeWarp().get()
               << ", start_early=" << segment.startEarly().get()
               << ", start_late=" << segment.startLate().get()
               << ", release_time=" << segment.releaseTime().get()
               << ", prev_end_late=" << segment.prevEndLate().get();
}
