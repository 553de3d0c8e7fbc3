#ifndef TROVA_PERTURBATION_H
#define TROVA_PERTURBATION_H

#include "cost_evaluator.h"
#include "dynamic_bitset.h"
#include "random_number_generator.h"
#include "route.h"
#include "search_space.h"
#include "solution.h"

#include <cstddef>
#include <vector>

namespace trova::search
{
// Bounds on the number of stops one perturbation disturbs.
struct PerturbationParams
{
    std::size_t minPerturbations;
    std::size_t maxPerturbations;

    // Throws std::invalid_argument when maxPerturbations < minPerturbations.
    PerturbationParams(std::size_t minPerturbations,
                       std::size_t maxPerturbations);
};

// Disturbs a solution before a non-exhaustive run: the stops around the
// first activities of the (shuffled) activity order are taken out of their
// routes when routed, or inserted when not, and only they and their route
// neighbours are marked promising.
class PerturbationManager
{
    // Nodes collected from one neighbourhood that share a route (null for
    // the unrouted ones).
    struct Group
    {
        Route *route = nullptr;
        std::vector<Route::Node *> nodes;
    };

    PerturbationParams params_;
    std::size_t numPerturbations_;

    // Scratch space of perturb(), kept to avoid allocating on every call.
    // Groups past numGroups_ are spare and hold no meaningful nodes.
    mutable DynamicBitset perturbed_ = DynamicBitset(0);
    mutable std::vector<Group> groups_;
    mutable std::size_t numGroups_ = 0;

    // Adds node to the group of its current route unless it was collected
    // before in this call.
    void collect(Route::Node *node, std::size_t numClients) const;

  public:
    explicit PerturbationManager(PerturbationParams params);

    [[nodiscard]] std::size_t numPerturbations() const
    {
        return numPerturbations_;
    }

    // Draws a new count between the bounds (one draw, also for equal ones).
    void shuffle(RandomNumberGenerator &rng);

    // Removes or inserts up to numPerturbations() nodes and marks the
    // disturbed region promising. Does nothing at all when the count is 0.
    void perturb(Solution &solution,
                 SearchSpace &searchSpace,
                 CostEvaluator const &costEvaluator) const;
};
}  // namespace trova::search

#endif  // TROVA_PERTURBATION_H
