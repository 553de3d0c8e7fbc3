#ifndef TROVA_SEARCH_GRID_NEIGHBOURS_H
#define TROVA_SEARCH_GRID_NEIGHBOURS_H

#include "neighbourhood.h"

#include <cstddef>
#include <functional>
#include <optional>

namespace trova::search
{
// The neighbour lists of computeNeighbours() from a grid over the
// coordinates, in O(n k) expected time and O(n) memory, where they are the
// same lists: clients only, no windows, no groups, and plane matrices
// computed from coordinates for every distinct cost setting. Empty where
// these do not hold.
std::optional<Neighbours> gridNeighbours(ProblemData const &data,
                                         std::size_t length,
                                         std::function<bool()> const &shouldStop);
}  // namespace trova::search

#endif  // TROVA_SEARCH_GRID_NEIGHBOURS_H
