#ifndef TROVA_NEIGHBOURHOOD_H
#define TROVA_NEIGHBOURHOOD_H

#include "activity.h"
#include "problem_data.h"

#include <cstddef>
#include <functional>
#include <unordered_map>
#include <vector>

namespace trova::search
{
// Granular neighbour lists: one list per client (CLIENT, i) and one per
// shipment (PICKUP, i). Lists hold clients, pickups and deliveries only.
using Neighbours = std::unordered_map<Activity, std::vector<Activity>>;

struct NeighbourhoodParams
{
    double waitWeight;          // weight of unavoidable waiting time
    std::size_t numNeighbours;  // requested length of each list
    bool symmetric;             // proximity of a pair is its smaller direction

    NeighbourhoodParams(double waitWeight,
                        std::size_t numNeighbours,
                        bool symmetric);
};

// Ranks all stops by a cost-based proximity to each client and shipment and
// keeps the nearest ones. Ties keep column order: clients, then pickups,
// then deliveries, each by index. The work is O(stops^2) time and O(stops)
// memory beyond the lists. shouldStop is asked every few rows; once it says
// so, the remaining stops get empty lists.
Neighbours computeNeighbours(ProblemData const &data,
                             NeighbourhoodParams const &params,
                             std::function<bool()> const &shouldStop = {});
}  // namespace trova::search

#endif  // TROVA_NEIGHBOURHOOD_H
