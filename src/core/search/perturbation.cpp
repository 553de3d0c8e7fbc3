/*
 * Shakes up a solution by taking routed stops out and putting unrouted ones in, until a drawn
 * number of them has changed. shuffle() draws that number; perturb() walks the activity order, has
 * collect() sort an activity and its neighbours by current route, and works through the groups one
 * after another. The bit set lasts for the whole call, so a stop is disturbed at most once, while
 * the groups are refilled for each activity.
 */
#include "perturbation.h"

#include "node_slot.h"

#include <stdexcept>

using trova::search::PerturbationManager;
using trova::search::PerturbationParams;

PerturbationParams::PerturbationParams(std::size_t minPerturbations,
                                       std::size_t maxPerturbations)
    : minPerturbations(minPerturbations),
      maxPerturbations(maxPerturbations)
{
    // Equal bounds are accepted and give a fixed count.
    if (maxPerturbations < minPerturbations)
        throw std::invalid_argument(
            "min_perturbations must be <= max_perturbations.");
}

PerturbationManager::PerturbationManager(PerturbationParams params)
    : params_(params),
      numPerturbations_(params.minPerturbations)
{
}

void PerturbationManager::shuffle(RandomNumberGenerator &rng)
{
    // The 1 makes the upper bound reachable: bounds 1 and 25 give a width of 25, draws of 0 to 24
    // and counts of 1 to 25.
    auto const width = params_.maxPerturbations - params_.minPerturbations + 1;

    // A width that wraps to 0 stands for the full 64-bit range, where the
    // remainder of the 32-bit draw is the draw itself.
    auto const draw = width == 0 ? std::size_t(rng()) : rng.randBelow(width);
    numPerturbations_ = params_.minPerturbations + draw;
}

void PerturbationManager::collect(Route::Node *node,
                                  std::size_t numClients) const
{
    auto const slot = nodeSlot(*node, numClients);
    // Both ends of a shipment share a slot, so a shipment is collected only once.
    if (perturbed_[slot])
        return;

    perturbed_[slot] = true;

    auto *route = node->route();
    for (std::size_t idx = 0; idx != numGroups_; ++idx)
        if (groups_[idx].route == route)
        {
            groups_[idx].nodes.push_back(node);
            return;
        }

    // Grows only when no spare group is left; a reused one is cleared below, which keeps the
    // memory of its node vector.
    if (numGroups_ == groups_.size())
        groups_.emplace_back();

    auto &group = groups_[numGroups_++];
    group.route = route;
    group.nodes.clear();
    group.nodes.push_back(node);
}

void PerturbationManager::perturb(Solution &solution,
                                  SearchSpace &searchSpace,
                                  CostEvaluator const &costEvaluator) const
{
    // Returning before the unmarking leaves the existing promising marks alone, and it keeps the
    // countdown below from wrapping past 0.
    if (numPerturbations_ == 0)
        return;

    searchSpace.unmarkAllPromising();

    auto const &data = solution.data();
    auto const numClients = data.numClients();
    auto const numSlots = numClients + data.numShipments();
    // Bits left from an earlier call would make collect() skip stops, so the set is replaced or
    // reset each time.
    if (perturbed_.size() < numSlots)
        perturbed_ = DynamicBitset(numSlots);
    else
        perturbed_.reset();

    auto remaining = numPerturbations_;
    for (auto const &activity : searchSpace.activityOrder())
    {
        numGroups_ = 0;
        collect(solution.node(activity), numClients);

        for (auto const &neighbour : searchSpace.neighboursOf(activity))
        {
            // Depots and entries outside the instance have no node.
            auto const limit = neighbour.type == ActivityType::CLIENT
                                   ? numClients
                                   : data.numShipments();
            if (neighbour.type == ActivityType::DEPOT
                || neighbour.index >= limit)
                continue;

            // A shipment is disturbed as a whole, through its pickup.
            auto *node = neighbour.type == ActivityType::DELIVERY
                             ? solution.pickupNode(neighbour.index)
                             : solution.node(neighbour);
            collect(node, numClients);
        }

        for (std::size_t idx = 0; idx != numGroups_; ++idx)
        {
            // Each stop sits in one group and is handled once, so the route noted by collect() is
            // still its route here.
            auto *route = groups_[idx].route;
            for (auto *node : groups_[idx].nodes)
            {
                if (route)
                {
                    // Marking comes before the removal, while the node still has route neighbours
                    // to mark with it.
                    searchSpace.markPromising(*node);
                    route->remove(node->idx());

                    if (node->isPickup())
                    {
                        auto *delivery
                            = solution.deliveryNode(node->activity().index);
                        searchSpace.markPromising(*delivery);
                        // The index is read only after the pickup has gone: with the pickup at 2
                        // and the delivery at 5, the delivery is now at 4.
                        route->remove(delivery->idx());
                    }

                    route->update();
                }
                else if (node->isClient())
                {
                    // The group's route is null here, so the route to update is read from the node
                    // once insert() has placed it.
                    solution.insert(node, searchSpace, costEvaluator, true);
                    node->route()->update();
                    searchSpace.markPromising(*node);
                }
                else
                {
                    auto *delivery
                        = solution.deliveryNode(node->activity().index);
                    solution.insert(
                        node, delivery, searchSpace, costEvaluator, true);
                    node->route()->update();
                    searchSpace.markPromising(*node);
                    searchSpace.markPromising(*delivery);
                }

                // A shipment counts as one change although two nodes move. The call can end in the
                // middle of a group, and it changes fewer stops than drawn if the activity order
                // runs out first.
                if (--remaining == 0)
                    return;
            }
        }
    }
}
