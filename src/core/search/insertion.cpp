/*
 * Finds the cheapest place for a stop that is in no route, and can put it there. price() opens a
 * new round of route marks, then priceClient() or priceShipment() gives scan() two callbacks: one
 * prices the places after a given node, the other an empty route. scan() decides which nodes and
 * routes to try, and each priced place passes through a Chooser. The chosen place points at nodes,
 * so apply() has to run before those routes change. Marks, recorded routes and the stretch are
 * members reused from call to call, so one object prices one stop at a time.
 */
#include "insertion.h"

#include "cost_delta.h"
#include "proposal.h"

#include <algorithm>
#include <cassert>

namespace trova::search
{
namespace
{
using Node = Route::Node;

// Keeps the best place, and the best delta found in any other route.
class Chooser
{
    InsertChoice &choice_;
    // Token of the route that holds the best place; it is only compared, never dereferenced.
    void const *bestRoute_ = nullptr;
    double blinkRate_;
    RandomNumberGenerator *rng_;

  public:
    Chooser(InsertChoice &choice, double blinkRate, RandomNumberGenerator *rng)
        : choice_(choice),
          blinkRate_(blinkRate),
          rng_(rng)
    {
    }

    [[nodiscard]] bool empty() const { return choice_.best.empty(); }

    // where tells routes apart; two empty routes of one type are offered
    // under two tokens, since either could take the stop.
    void offer(InsertPlace const &place, void const *where)
    {
        // The first place is never skipped, so blinking alone cannot leave a stop without one.
        // rng_ is used only at a positive rate, and setBlink() forces the rate to 0 when there is
        // no generator.
        if (blinkRate_ > 0 && !choice_.best.empty()
            && rng_->rand() < blinkRate_)
            return;

        // Offers of 10 in route A, 7 and 5 in B, then 8 in A end with best 5 and second 8: B's 7
        // pushes A's 10 down to second, B's 5 leaves it there since the route is the same, and A's
        // 8 then replaces it. On a tie the earlier place stays best.
        if (place.delta < choice_.best.delta)
        {
            if (where != bestRoute_ && !choice_.best.empty())
                choice_.secondDelta = choice_.best.delta;
            choice_.best = place;
            bestRoute_ = where;
        }
        else if (where != bestRoute_ && place.delta < choice_.secondDelta)
            choice_.secondDelta = place.delta;
    }
};
}  // namespace

Insertion::Insertion(ProblemData const &data,
                     Solution &solution,
                     SearchSpace const &searchSpace)
    : data_(data),
      solution_(solution),
      searchSpace_(searchSpace),
      reloadDepots_(data.numVehicleTypes()),
      routeSeen_(solution.routes().size(), 0),
      stretch_(data.numLoadDimensions())
{
    for (std::size_t type = 0; type != data.numVehicleTypes(); ++type)
    {
        auto const &vehType = data.vehicleType(type);
        // A type limited to one trip keeps an empty list, which is how priceClient() knows not to
        // try reloads.
        if (vehType.maxTrips() <= 1)
            continue;

        auto &depots = reloadDepots_[type];
        // Duplicates are dropped because each listed depot costs up to two more proposals per
        // anchor.
        for (auto const depot : vehType.reloadDepots)
            if (std::find(depots.begin(), depots.end(), depot) == depots.end())
                depots.push_back(depot);
    }
}

void Insertion::nextStop()
{
    priced_.clear();
    // Raising the stamp outdates all marks at once, so the array need not be cleared for each
    // stop. Stamp 0 is never current, hence fresh marks read as unseen.
    if (++seenStamp_ == 0)  // wrapped: old marks could read as current
    {
        std::fill(routeSeen_.begin(), routeSeen_.end(), 0);
        seenStamp_ = 1;
    }
}

bool Insertion::seen(Route const &route)
{
    auto &mark = routeSeen_[solution_.routeIndex(&route)];
    if (mark == seenStamp_)
        return true;

    mark = seenStamp_;
    // Empty routes are marked but not recorded, so pricedRoutes() lists used routes only, each
    // once.
    if (!route.empty())
        priced_.push_back(&route);
    return false;
}

void Insertion::setBlink(double rate, RandomNumberGenerator *rng)
{
    blinkRate_ = rng ? rate : 0;
    rng_ = rng;
}

bool Insertion::required(Node const *U) const
{
    auto const idx = U->activity().index;
    if (U->isPickup())
        return data_.shipments()[idx].required;

    auto const &client = data_.clients()[idx];
    return client.required
           || (client.group && data_.group(*client.group).required);
}

bool Insertion::allowed(Node const *U) const
{
    if (!U->isClient())
        return true;

    auto const idx = U->activity().index;
    auto const &group = data_.clients()[idx].group;
    if (!group)
        return true;

    // U's own index is skipped; one routed mate is enough to refuse U.
    for (auto const mate : data_.group(*group).clients())
        if (mate != idx && solution_.clientNode(mate)->route())
            return false;

    return true;
}

template <typename PriceAfter, typename PriceEmpty, typename Chooser>
void Insertion::scan(Node *U,
                     PriceAfter const &priceAfter,
                     PriceEmpty const &priceEmpty,
                     Chooser &chooser)
{
    // Routes whose vehicle type may not serve U are passed over: marking
    // them seen keeps them out of every later offer for this stop.
    auto const key = data_.stopKey(U->activity());
    auto const refused = [&](Route const &route)
    {
        return !data_.serves(route.vehicleType(), key);
    };

    // Does its work once per route and stop, however many neighbours the route holds. The last
    // possible anchor is the node before the end depot, at size() - 2; nothing may follow the end
    // depot itself.
    auto const priceRoute = [&](Route &route)
    {
        if (seen(route))
            return;

        if (wholeRoutes_)
        {
            for (std::size_t pos = 0; pos + 1 < route.size(); ++pos)
                priceAfter(route[pos], &route);
            return;
        }

        priceAfter(route.startDepot(), &route);
        if (route.size() > 2)
            priceAfter(route[route.size() - 2], &route);
    };

    for (auto const &activity : searchSpace_.neighboursOf(U->activity()))
    {
        // Depots give no anchor here, and an index beyond the data is dropped before
        // solution_.node() looks it up.
        if (activity.type == ActivityType::DEPOT
            || activity.index >= (activity.type == ActivityType::CLIENT
                                      ? data_.numClients()
                                      : data_.numShipments()))
            continue;

        auto *V = solution_.node(activity);
        auto *route = V->route();
        // An unrouted neighbour offers no place. A refused route is left before seen() is called,
        // so it does not show up in pricedRoutes().
        if (!route || (data_.hasSkills() && refused(*route)))
            continue;

        if (!wholeRoutes_)
        {
            priceAfter(V, route);
            // The place before V is the place after its predecessor. If that is the start depot,
            // priceRoute() covers it. Pricing a place twice does no harm, as the same route cannot
            // become its own runner-up.
            if (auto *prev = (*route)[V->idx() - 1]; !prev->isStartDepot())
                priceAfter(prev, route);
        }
        priceRoute(*route);
    }

    // Another vehicle of the type could serve the stop just as well, so an
    // empty route is offered twice: its regret is then zero.
    if (emptyRoutes_)
        for (auto const &[type, firstRoute] : searchSpace_.vehTypeOrder())
        {
            if (!data_.serves(type, key))
                continue;

            // The null test must come before seen(), which takes a reference.
            if (auto *route = solution_.firstEmptyRoute(type, firstRoute);
                route && !seen(*route))
            {
                // The end depot's address serves as the second token. If the place costs 12 and
                // nothing else is cheaper, the first offer sets best to 12 and the second sets
                // secondDelta to 12.
                auto const place = priceEmpty(route);
                chooser.offer(place, route);
                chooser.offer(place, route->endDepot());
            }
        }

    // Nothing near and no vehicle to spare: any used route will do.
    if (chooser.empty())
        for (auto &route : solution_.routes())
            if (!route.empty() && !refused(route))
                priceRoute(route);
}

void Insertion::priceClient(Node *U,
                            CostEvaluator const &costEvaluator,
                            InsertChoice &choice)
{
    auto const idx = U->activity().index;
    auto const prize = data_.clients()[idx].prize;
    ClientSegment const segment(data_, idx);
    Chooser chooser(choice, blinkRate_, rng_);

    // U directly after anchor, then with a reload depot on either side
    // where the vehicle may start another trip.
    auto const priceAfter = [&](Node *anchor, void const *where)
    {
        auto const &route = *anchor->route();
        auto const pos = anchor->idx();

        InsertPlace place;
        place.anchor = anchor;
        // Starting from -prize makes delta the net cost: a prize of 50 against 30 of extra route
        // cost gives -20.
        place.delta = -prize;
        costEvaluator.costDelta<true>(
            place.delta,
            Proposal(route.before(pos), segment, route.after(pos + 1)));
        chooser.offer(place, where);

        // A new trip may not start while a shipment picked up earlier in
        // this trip is still on board.
        auto const &depots = reloadDepots_[route.vehicleType()];
        // The plain place has been offered already, so returning here gives up only the reload
        // variants. An empty route is left out because a reload beside its only client would
        // create a trip without stops.
        if (depots.empty() || route.empty()
            || route.numTrips() >= route.vehicleTypeData().maxTrips()
            || route.cumPickups(pos) != route.cumDeliveries(pos))
            return;

        for (auto const depot : depots)
        {
            DepotSegment const reload(data_, depot);
            place.reloadDepot = depot;
            // A reload right next to another depot would enclose an empty trip, so each side is
            // tested. Between A and B the two variants are A, depot, U, B and A, U, depot, B.
            if (!anchor->isDepot())
            {
                place.reloadBefore = true;
                // The same place object is reused, and its delta still holds the previous
                // proposal's value, so it starts again from -prize.
                place.delta = -prize;
                costEvaluator.costDelta<true>(place.delta,
                                              Proposal(route.before(pos),
                                                       reload,
                                                       segment,
                                                       route.after(pos + 1)));
                chooser.offer(place, where);
            }

            if (!route[pos + 1]->isDepot())
            {
                place.reloadBefore = false;
                place.delta = -prize;
                costEvaluator.costDelta<true>(place.delta,
                                              Proposal(route.before(pos),
                                                       segment,
                                                       reload,
                                                       route.after(pos + 1)));
                chooser.offer(place, where);
            }
        }
    };

    scan(U,
         priceAfter,
         [&](Route *route)
         {
             InsertPlace place;
             place.anchor = route->startDepot();
             place.emptyRoute = true;
             place.delta = -prize;
             costEvaluator.costDelta<true>(
                 place.delta,
                 Proposal(route->before(0), segment, route->after(1)));
             return place;
         },
         chooser);
}

void Insertion::priceShipment(Node *U,
                              CostEvaluator const &costEvaluator,
                              InsertChoice &choice)
{
    auto const idx = U->activity().index;
    auto const prize = data_.shipments()[idx].prize;
    PickupSegment const pickup(data_, idx);
    DeliverySegment const delivery(data_, idx);
    Chooser chooser(choice, blinkRate_, rng_);

    // The pickup after anchor; the delivery right after it, then after each
    // later stop of the anchor's trip.
    auto const priceAfter = [&](Node *anchor, void const *where)
    {
        auto const &route = *anchor->route();
        auto const pos = anchor->idx();

        InsertPlace place;
        place.anchor = anchor;
        place.delta = -prize;
        costEvaluator.costDelta<true>(
            place.delta,
            Proposal(route.before(pos), pickup, delivery, route.after(pos + 1)));
        chooser.offer(place, where);

        // Stops at the first depot, be it a reload or the end depot, which keeps the delivery in
        // the pickup's trip. With A and B after the anchor, the orders tried are P D A B above,
        // then P A D B and P A B D here.
        for (auto last = pos + 1; !route[last]->isDepot(); ++last)
        {
            // The stretch covers the nodes from pos + 1 to last. It grows by one node per step
            // instead of being rebuilt for each delivery position, so the steps must run in order.
            if (last == pos + 1)
                stretch_.reset(route, last);
            else
                stretch_.extend();

            place.last = route[last];
            place.delta = -prize;
            costEvaluator.costDelta<true>(place.delta,
                                          Proposal(route.before(pos),
                                                   pickup,
                                                   StretchSegment(stretch_),
                                                   delivery,
                                                   route.after(last + 1)));
            chooser.offer(place, where);
        }
    };

    scan(U,
         priceAfter,
         [&](Route *route)
         {
             InsertPlace place;
             place.anchor = route->startDepot();
             place.emptyRoute = true;
             place.delta = -prize;
             costEvaluator.costDelta<true>(place.delta,
                                           Proposal(route->before(0),
                                                    pickup,
                                                    delivery,
                                                    route->after(1)));
             return place;
         },
         chooser);
}

InsertChoice Insertion::price(Node *U, CostEvaluator const &costEvaluator)
{
    assert(!U->route() && (U->isClient() || U->isPickup()));

    InsertChoice choice;
    // Must come before the pricing: marks left from the previous stop would make scan() pass over
    // routes it has not priced for U.
    nextStop();
    if (U->isClient())
        priceClient(U, costEvaluator, choice);
    else
        priceShipment(U, costEvaluator, choice);

    return choice;
}

Route *Insertion::apply(Node *U, InsertPlace const &place)
{
    assert(!place.empty());
    auto *route = place.anchor->route();
    // Read before anything is inserted, since insertions shift the positions and can move depot
    // nodes, one of which may be the anchor.
    auto const at = place.anchor->idx() + 1;

    if (U->isPickup())
    {
        auto *delivery = solution_.deliveryNode(U->activity().index);
        // The delivery goes in first, while positions still match the priced route. With the
        // anchor at 2 and last at 4, it goes in at 5, then the pickup at 3 pushes it to 6. Without
        // last both go in at 3, and the pickup pushes the delivery to 4.
        route->insert(place.last ? place.last->idx() + 1 : at, delivery);
        route->insert(at, U);
        return route;
    }

    route->insert(at, U);
    if (place.reloadDepot != InsertPlace::NO_RELOAD)
    {
        // The route copies the depot node, and may move its own depot nodes
        // in doing so.
        Node depot(ActivityType::DEPOT, place.reloadDepot);
        // U already stands at position at. With at = 3, a reload before it takes 3 and pushes U to
        // 4, while a reload after it takes 4.
        route->insert(place.reloadBefore ? at : at + 1, &depot);
    }

    return route;
}

Route *Insertion::insert(Node *U,
                         CostEvaluator const &costEvaluator,
                         bool required)
{
    // Tested before the costly pricing. The caller gets null here just as when no place is found
    // or worthwhile.
    if (!allowed(U))
        return nullptr;

    auto const choice = price(U, costEvaluator);
    // A delta of exactly 0 keeps an optional stop out. A required stop goes in at any cost, but
    // even then there may be no place, for instance when no route may serve it.
    if (choice.best.empty() || (!required && choice.best.delta >= Cost(0)))
        return nullptr;

    return apply(U, choice.best);
}
}  // namespace trova::search
