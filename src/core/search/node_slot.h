#ifndef TROVA_SEARCH_NODE_SLOT_H
#define TROVA_SEARCH_NODE_SLOT_H

#include "route.h"

#include <cstddef>

namespace trova::search
{
// The per-stop index of the search's arrays and bit sets: the client index
// for a client node, the number of clients plus the shipment index for a
// pickup or delivery node (both ends of a shipment share one slot).
[[nodiscard]] inline std::size_t nodeSlot(Route::Node const &node,
                                          std::size_t numClients)
{
    auto const &activity = node.activity();
    return activity.type == ActivityType::CLIENT ? activity.index
                                                 : numClients + activity.index;
}
}  // namespace trova::search

#endif  // TROVA_SEARCH_NODE_SLOT_H
