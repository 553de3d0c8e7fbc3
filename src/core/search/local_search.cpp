/*
 * Holds one loaded solution and improves it in place with moves on single stops, pairs of stops
 * and pairs of routes. A run resets its bookkeeping in begin(), perturbs the solution or marks
 * every stop where asked, then has finish() repair missing or surplus stops before search() sweeps
 * the promising ones. The number of updates so far serves as a clock: update() advances it and
 * stamps the changed routes, and the sweeps skip pairs whose stamps are no newer than their last
 * trial. A route changed without a following update() would keep an old stamp and be skipped
 * wrongly.
 */
#include "local_search.h"
#include "fleet_layout.h"

#include <algorithm>
#include <stdexcept>
#include <utility>

using trova::search::LocalSearch;
using trova::search::SearchStatistics;

LocalSearch::LocalSearch(ProblemData const &data,
                         Neighbours neighbours,
                         PerturbationManager &perturbationManager)
    : data_(data),
      solution_(data),
      searchSpace_(data, std::move(neighbours)),
      perturbationManager_(perturbationManager),
      routeTestedAt_(numSearchRoutes(data), -1),
      touched_(numSearchRoutes(data), 0),
      seenAt_(numSearchRoutes(data), 0),
      testedAt_(data.numClients() + data.numShipments(), 0),
      changedAt_(numSearchRoutes(data), 0),
      groupChangedAt_(data.numGroups(), 0),
      inGroup_(data.numGroups(), 0)
{
    // Slots number the clients first and the shipments after them, as slotOf() computes: with 5
    // clients, shipment 2 has slot 7. The pointers are taken once, here, so the nodes of solution_
    // must keep their addresses across loads.
    slotNodes_.reserve(data.numClients() + data.numShipments());
    for (std::size_t client = 0; client != data.numClients(); ++client)
        slotNodes_.push_back(solution_.clientNode(client));
    for (std::size_t shipment = 0; shipment != data.numShipments(); ++shipment)
        slotNodes_.push_back(solution_.pickupNode(shipment));

    // Filled in the same slot order as slotNodes_, since the repair indexes it through slotOf().
    repair_.reserve(slotNodes_.size());
    for (auto const &client : data.clients())
        repair_.push_back(client.required ? REQUIRED_CLIENT
                          : client.group  ? GROUP_CLIENT
                                          : NOTHING);
    for (auto const &shipment : data.shipments())
        repair_.push_back(shipment.required ? REQUIRED_SHIPMENT : NOTHING);

    // Needs slotNodes_ complete, because it builds one row per slot from the node's activity.
    cacheNeighbours();
}

void LocalSearch::cacheNeighbours()
{
    auto const numSlots = slotNodes_.size();
    // One entry more than there are slots, so that the last slot also finds its end at slot + 1.
    // Lists of 2, 0 and 3 kept neighbours give the starts 0, 2, 2, 5, and an empty list is simply
    // two equal starts.
    neighbourStart_.assign(numSlots + 1, 0);
    neighbourNodes_.clear();

    for (std::size_t slot = 0; slot != numSlots; ++slot)
    {
        neighbourStart_[slot] = neighbourNodes_.size();

        auto const &activity = slotNodes_[slot]->activity();
        for (auto const &neighbour : searchSpace_.neighboursOf(activity))
        {
            // A depot also gets the shipment limit here, which has no effect because the type test
            // below rejects it.
            auto const limit = neighbour.type == ActivityType::CLIENT
                                   ? data_.numClients()
                                   : data_.numShipments();
            if (neighbour.type != ActivityType::DEPOT
                && neighbour.index < limit)
                neighbourNodes_.push_back(solution_.node(neighbour));
        }
    }

    neighbourStart_[numSlots] = neighbourNodes_.size();
}

void LocalSearch::addOperator(UnaryOperator &op)
{
    unaryOps_.push_back(&op);
}

void LocalSearch::addOperator(BinaryOperator &op)
{
    binaryOps_.push_back(&op);
}

void LocalSearch::addOperator(RouteOperator &op)
{
    routeOps_.push_back(&op);
}

void LocalSearch::setStopCallback(StopCallback shouldStop)
{
    shouldStop_ = std::move(shouldStop);
}

bool LocalSearch::stopRequested()
{
    // Once stopped_ is set the callback is not asked again, so one true answer holds for the rest
    // of the run. An empty callback is tested before it is called.
    if (!stopped_ && shouldStop_ && shouldStop_())
        stopped_ = true;
    return stopped_;
}

void LocalSearch::setNeighbours(Neighbours neighbours)
{
    // The search space takes the lists first: if it throws, the cached rows still match the old
    // lists.
    searchSpace_.setNeighbours(std::move(neighbours));
    cacheNeighbours();
}

SearchStatistics LocalSearch::statistics() const
{
    SearchStatistics stats;
    // Counts from the latest begin(), so updates a caller makes between runs drop out when the
    // next run starts.
    stats.numSolutionUpdates = numSolutionUpdates_;

    auto const count = [&](auto const &ops)
    {
        for (auto const *op : ops)
        {
            stats.numEvaluated += op->numEvaluated();
            stats.numApplied += op->numApplied();
        }
    };

    count(unaryOps_);
    count(binaryOps_);
    count(routeOps_);

    return stats;
}

void LocalSearch::shuffle(RandomNumberGenerator &rng)
{
    // All four shuffles draw from the same generator, so changing their order changes the outcome
    // for a given seed. Route operators keep the order in which they were added.
    perturbationManager_.shuffle(rng);
    searchSpace_.shuffle(rng);
    rng.shuffle(unaryOps_.begin(), unaryOps_.end());
    rng.shuffle(binaryOps_.begin(), binaryOps_.end());
}

void LocalSearch::load(trova::Solution const &solution)
{
    // Stamps and operators still reflect the previous solution after this; begin() brings them up
    // to date.
    solution_.load(solution);
    loaded_ = true;
}

trova::Solution LocalSearch::operator()(trova::Solution const &solution,
                                        CostEvaluator const &costEvaluator,
                                        bool exhaustive)
{
    load(solution);
    return rerun(costEvaluator, exhaustive);
}

void LocalSearch::begin()
{
    if (!loaded_)
        throw std::logic_error("No solution is loaded: run the search first.");

    // A stop not yet tried must be older than a route not yet changed: -1 < 0 lets each pair
    // through the first time, whereas 0 against 0 would count as already tried.
    std::fill(testedAt_.begin(), testedAt_.end(), -1);
    std::fill(changedAt_.begin(), changedAt_.end(), 0);
    std::fill(groupChangedAt_.begin(), groupChangedAt_.end(), 0);
    numSolutionUpdates_ = 0;
    stopped_ = false;

    for (auto *op : unaryOps_)
        op->init(solution_);
    for (auto *op : binaryOps_)
        op->init(solution_);
    for (auto *op : routeOps_)
        op->init();
}

void LocalSearch::finish(CostEvaluator const &costEvaluator)
{
    // Runs even without operators or after a stop, since surplus group members have to go in any
    // case.
    ensureStructuralFeasibility(costEvaluator);

    // search() clears stopped_, so entering it after a stop during the repair would lose the
    // request and sweep on.
    if (!stopped_ && (!unaryOps_.empty() || !binaryOps_.empty()))
    {
        // Has to come after the perturbation and the repair, whose marks it reads, and before the
        // sweeps add their own.
        noteTouchedRoutes();
        searchDone_ = false;
        search(costEvaluator);
    }
}

void LocalSearch::rerunInPlace(CostEvaluator const &costEvaluator,
                               bool exhaustive)
{
    begin();
    // An exhaustive run takes the place of the perturbation: the solution stays as it is and every
    // stop is tried.
    if (exhaustive)
        searchSpace_.markAllPromising();
    else
        perturbationManager_.perturb(solution_, searchSpace_, costEvaluator);

    finish(costEvaluator);
}

void LocalSearch::improveInPlace(CostEvaluator const &costEvaluator)
{
    begin();
    finish(costEvaluator);
}

trova::Solution LocalSearch::rerun(CostEvaluator const &costEvaluator,
                                   bool exhaustive)
{
    rerunInPlace(costEvaluator, exhaustive);
    return solution_.unload();
}

trova::Solution LocalSearch::improve(CostEvaluator const &costEvaluator)
{
    improveInPlace(costEvaluator);
    return solution_.unload();
}

void LocalSearch::search(CostEvaluator const &costEvaluator)
{
    stopped_ = false;
    // Route operators alone do not start a search; they run only after a sweep of the others.
    if (unaryOps_.empty() && binaryOps_.empty())
        return;

    // Route indices come from pointer differences, so the routes must not be reallocated while the
    // search runs.
    auto const *routes = solution_.routes().data();
    auto const changedAt = [&](Route const *route)
    {
        return changedAt_[static_cast<std::size_t>(route - routes)];
    };

    do
    {
        searchDone_ = true;

        // Promising marks are only ever added during the sweeps, so an
        // activity once marked is taken up in every later sweep.
        auto const &order = searchSpace_.activityOrder();
        // A stop marked during the sweep is still reached in it if it lies further on in the
        // order; one that lies earlier waits for the next sweep.
        for (auto pos = searchSpace_.nextPromising(0); pos < order.size();
             pos = searchSpace_.nextPromising(pos + 1))
        {
            auto const &activity = order[pos];
            auto const slot = slotOf(activity);
            auto *U = slotNodes_[slot];
            // The old stamp is kept for the comparisons below, and the new one is set before U's
            // moves. If U is taken up at stamp 7 and moves, its route is stamped 8, so the next
            // sweep sees 7 < 8 and tries its pairs again.
            auto const lastTested = testedAt_[slot];
            testedAt_[slot] = stamp();

            applyUnaryOps(U, costEvaluator);

            auto const end = neighbourStart_[slot + 1];
            for (auto idx = neighbourStart_[slot]; idx != end; ++idx)
            {
                auto *V = neighbourNodes_[idx];
                auto const *rV = V->route();
                if (!rV)
                    continue;

                // Read anew for each neighbour, because a move made for an earlier one may have
                // put U in another route or in none.
                auto const *rU = U->route();
                auto const cU = rU ? changedAt(rU) : unroutedStamp(*U);
                // With U last tried at 5, a route changed at 5 was already in that state then and
                // is skipped; one changed at 6 is tried.
                if (lastTested >= std::max(cU, changedAt(rV)))
                    continue;  // neither route changed since U was tried

                if (applyBinaryOps(U, V, costEvaluator))
                    continue;

                // Lets U move to the front of V's route as well.
                auto *prev = (*rV)[V->idx() - 1];
                // V has a predecessor because the neighbour rows hold no depots.
                if (prev->isStartDepot())
                    applyBinaryOps(U, prev, costEvaluator);
            }

            // Not guarded by stamps: U is tried against the empty routes each time it is taken up.
            applyEmptyRouteMoves(U, costEvaluator);

            if (stopRequested())
                return;
        }

        // Route operators wait until a full sweep has found no move. If one of them applies,
        // update() clears searchDone_ and the stops are swept again.
        if (searchDone_ && !routeOps_.empty())
        {
            applyRouteOps(costEvaluator);
            if (stopRequested())
                return;
        }
    } while (!searchDone_);
}

// Applies the first improving operator and returns true, so at most one move is made per call and
// the operator order matters.
bool LocalSearch::applyUnaryOps(Node *U, CostEvaluator const &costEvaluator)
{
    for (auto *op : unaryOps_)
    {
        auto const [delta, improving] = op->evaluate(U, costEvaluator);
        if (!improving)
            continue;

        auto *route = U->route();
        // U is marked while it has a route: before the move if it is routed, since the move may
        // take it out, and after the move if it was not.
        if (route)
        {
            searchSpace_.markPromising(*U);
            op->apply(U);
        }
        else
        {
            op->apply(U);
            route = U->route();
            if (route)
                searchSpace_.markPromising(*U);
        }

        // For a U that was routed this is the route it had before the move, which needs refreshing
        // even if U has left it. Passing it twice refreshes it once.
        update(route, route);
        // Comes after update() so that the group gets the new stamp, later than the one U was
        // taken up at.
        noteUnrouted(*U);
        return true;
    }

    return false;
}

bool LocalSearch::applyBinaryOps(Node *U,
                                 Node *V,
                                 CostEvaluator const &costEvaluator)
{
    for (auto *op : binaryOps_)
    {
        auto const [delta, improving] = op->evaluate(U, V, costEvaluator);
        if (!improving)
            continue;

        // Both routes are read before the move, because afterwards the nodes may point elsewhere
        // and the routes they left would go without a refresh.
        auto *rU = U->route();
        auto *rV = V->route();

        if (rU)
            searchSpace_.markPromising(*U);
        searchSpace_.markPromising(*V);

        // A start depot V may move when a reload depot enters its route,
        // so V is only read again when it is a client.
        bool const clientV = V->isClient();
        op->apply(U, V);
        update(rU, rV);
        noteUnrouted(*U);
        if (clientV)
            noteUnrouted(*V);
        return true;
    }

    return false;
}

void LocalSearch::applyEmptyRouteMoves(Node *U,
                                       CostEvaluator const &costEvaluator)
{
    if (!emptyRoutes_)
        return;

    // Only the first empty route of each type: the others are alike.
    for (auto const &[vehType, first] : searchSpace_.vehTypeOrder())
        if (auto *route = solution_.firstEmptyRoute(vehType, first))
            if (applyBinaryOps(U, route->startDepot(), costEvaluator))
                return;
}

void LocalSearch::noteTouchedRoutes()
{
    if (routeOps_.empty())
        return;

    // At -1, a route touched before the sweep, which counts as changed at 0, is still newer than
    // its last test.
    std::fill(routeTestedAt_.begin(), routeTestedAt_.end(), -1);
    std::fill(touched_.begin(), touched_.end(), 0);

    auto const &order = searchSpace_.activityOrder();
    for (auto pos = searchSpace_.nextPromising(0); pos < order.size();
         pos = searchSpace_.nextPromising(pos + 1))
        if (auto const *route = solution_.node(order[pos])->route())
            touched_[solution_.routeIndex(route)] = 1;
}

void LocalSearch::applyRouteOps(CostEvaluator const &costEvaluator)
{
    auto &routes = solution_.routes();

    // A route changed by a move carries the move's stamp (at least one);
    // one touched before the sweep counts as changed at zero.
    auto const changed = [&](std::size_t route)
    {
        // On the first pass a touched route gives 0 > -1 and is paired, while an untouched one
        // gives -1 and is not by itself a reason to pair. Once a route has been taken up its test
        // stamp is at least 0, so the touch no longer counts.
        return changedAt_[route] > 0 ? changedAt_[route]
               : touched_[route]     ? 0
                                     : -1;
    };

    for (std::size_t r1 = 0; r1 != routes.size(); ++r1)
    {
        if (solution_.bare(r1))  // without touching a mostly unused fleet
            continue;

        auto &first = routes[r1];
        if (first.empty())
            continue;

        // The time of a pair's last test is kept under its lower route index. It is set before the
        // moves, so a move made below makes this route newer than its test.
        auto const lastTested = routeTestedAt_[r1];
        routeTestedAt_[r1] = stamp();

        // Where both routes must have changed, a route that did not pairs
        // with none: its neighbours need not be read.
        if (bothChanged_ && changed(r1) <= lastTested)
            continue;

        // The later routes that hold a neighbour of one of this route's
        // stops, each once.
        ++pairing_;
        // Raising pairing_ outdates the entries of seenAt_ left by earlier routes, so only the
        // list needs emptying.
        paired_.clear();
        for (auto const *node : first)
        {
            // slotOf() gives anything but a client a shipment slot, so a depot or a delivery must
            // not get that far.
            if (!node->isClient() && !node->isPickup())
                continue;

            auto const slot = slotOf(node->activity());
            // The length is limited before it is added, since begin plus the default SIZE_MAX
            // would wrap around. A row from 10 to 14 with a limit of 3 ends at 13.
            auto const begin = neighbourStart_[slot];
            auto const end = begin
                             + std::min(neighbourStart_[slot + 1] - begin,
                                        pairNeighbours_);
            for (auto idx = begin; idx != end; ++idx)
                if (auto const *route = neighbourNodes_[idx]->route())
                {
                    auto const r2 = solution_.routeIndex(route);
                    if (r2 > r1 && seenAt_[r2] != pairing_)
                    {
                        seenAt_[r2] = pairing_;
                        paired_.push_back(r2);
                    }
                }
        }

        for (auto const r2 : paired_)
        {
            // With a last test at 4 and changes at 6 and 2, the default takes 6 and tries the
            // pair, while the stricter mode takes 2 and skips it. It is worked out per pair
            // because a move with an earlier partner makes the first route newer.
            auto const since = bothChanged_
                                   ? std::min(changed(r1), changed(r2))
                                   : std::max(changed(r1), changed(r2));
            if (lastTested >= since)
                continue;

            auto &second = routes[r2];
            // These operators evaluate and apply in one call, and a null U means that no move was
            // made. The first move ends the pair.
            for (auto *op : routeOps_)
                if (auto const [U, V] = op->apply(first, second, costEvaluator);
                    U)
                {
                    searchSpace_.markPromising(*U);
                    searchSpace_.markPromising(*V);
                    update(&first, &second);
                    break;
                }

            // A move may have merged this route into the other, which leaves nothing to pair.
            if (first.empty())
                break;
        }

        if (stopRequested())
            return;
    }
}

std::int32_t LocalSearch::unroutedStamp(Node const &node) const
{
    // Zero means that only a change of V's route can bring the pair back after its first trial.
    if (!node.isClient())
        return 0;

    auto const &group = data_.clients()[node.activity().index].group;
    return group ? groupChangedAt_[*group] : 0;
}

void LocalSearch::noteUnrouted(Node const &node)
{
    if (!node.isClient() || node.route())
        return;

    if (auto const &group = data_.clients()[node.activity().index].group)
        groupChangedAt_[*group] = stamp();
}

void LocalSearch::update(Route *rU, Route *rV)
{
    // Advanced before any stamping, so that the routes become newer than the stop or route being
    // taken up. It also advances when both routes are null.
    ++numSolutionUpdates_;
    searchDone_ = false;

    auto const refresh = [&](Route *route)
    {
        // The route's own data comes first, then the clearing, so that the operators below see its
        // final state.
        route->update();
        if (route->empty())  // drops reload depots left behind
            route->clear();

        changedAt_[solution_.routeIndex(route)] = stamp();

        for (auto *op : unaryOps_)
            op->update(route);
        for (auto *op : binaryOps_)
            op->update(route);
    };

    if (rU)
        refresh(rU);

    // A move within one route passes the same pointer twice; it is refreshed only once.
    if (rV && rV != rU)
        refresh(rV);
}

// The early exit counts two stops per shipment: 10 clients and 3 shipments are complete at 16
// routed stops. Beyond it, activities are visited in the search space's order whether promising or
// not, and each change goes through update().
void LocalSearch::ensureStructuralFeasibility(
    CostEvaluator const &costEvaluator)
{
    // Nothing to repair when every stop is routed and no group can hold two
    // of them: the common case, read from the route sizes, not every stop.
    if (data_.numGroups() == 0
        && solution_.numRoutedStops()
               == data_.numClients() + 2 * data_.numShipments())
        return;

    auto const &groups = data_.groups();
    for (std::size_t group = 0; group != groups.size(); ++group)
    {
        // Counted afresh because inGroup_ still holds the numbers of an earlier run; the loop
        // below then keeps it in step with its changes.
        inGroup_[group] = 0;
        for (auto const client : groups[group].clients())
            if (solution_.clientNode(client)->route())
                ++inGroup_[group];
    }

    auto const insertClient = [&](Node *U)
    {
        solution_.insert(U, searchSpace_, costEvaluator, true);
        update(U->route(), U->route());
        // Marked only now, as U had no route before the insertion.
        searchSpace_.markPromising(*U);
    };

    for (auto const &activity : searchSpace_.activityOrder())
    {
        // Once a stop is asked for, insertions are left out, but surplus
        // members of groups still go: a solution with two of them is not
        // a solution at all.
        bool const stopping = stopRequested();

        auto const repair = repair_[slotOf(activity)];
        if (repair == NOTHING)
            continue;

        if (activity.type == ActivityType::CLIENT)
        {
            auto *U = solution_.clientNode(activity.index);
            if (repair == REQUIRED_CLIENT)  // never in a group
            {
                if (!U->route() && !stopping)
                    insertClient(U);
                continue;
            }

            auto const &client = data_.clients()[activity.index];
            if (client.group)
            {
                auto const group = *client.group;
                // The first member in the order is inserted and the count stops the rest. For
                // members visited as 7, 4, 9 with none routed, 7 goes in; with 4 and 9 routed, 4
                // is removed and 9 stays.
                if (groups[group].required && inGroup_[group] == 0)
                {
                    if (stopping)
                        continue;
                    insertClient(U);
                    ++inGroup_[group];
                }
                else if (U->route() && inGroup_[group] > 1)
                {
                    // Removal does not depend on cost: the group's client
                    // that comes last in the activity order stays.
                    auto *route = U->route();
                    // Has to precede the removal, while U still has its place in the route. The
                    // group needs no stamp here, because begin() has set each stop to untried.
                    searchSpace_.markPromising(*U);
                    route->remove(U->idx());
                    update(route, route);
                    --inGroup_[group];
                }
            }
        }
        else if (activity.type == ActivityType::PICKUP)
        {
            auto *P = solution_.pickupNode(activity.index);
            auto *D = solution_.deliveryNode(activity.index);

            // Pickup and delivery are inserted together, so the pickup alone tells whether the
            // shipment is missing.
            if (!P->route() && !stopping)
            {
                solution_.insert(P, D, searchSpace_, costEvaluator, true);
                update(P->route(), D->route());
                searchSpace_.markPromising(*P);
                searchSpace_.markPromising(*D);
            }
        }
    }
}
