/*
 * Prints a load segment, reading its private fields as a friend.
 */
#include "load_segment.h"

#include <ostream>

std::ostream &trova::operator<<(std::ostream &out, LoadSegment const &segment)
{
    // load is derived: initial 5 and increase 3 print load=8.
    return out << "initial=" << segment.initial_.get()
               << ", delta=" << segment.delta_.get()
               << ", increase=" << segment.increase_.get()
               << ", load=" << segment.load().get()
               << ", excess_load=" << segment.excessLoad_.get();
}
