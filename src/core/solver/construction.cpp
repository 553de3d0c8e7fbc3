#include "construction.h"

#include "savings.h"
#include "search/insertion.h"
#include "search/node_slot.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <new>
#include <numbers>
#include <optional>
#include <utility>
#include <vector>

namespace trova::search
{
namespace
{
using Node = Route::Node;

// Clients and pickups by their angle around the first depot, from a random
// direction; stops on one ray go from far to near. Without coordinates (all
// stops in one place) the order is from far to near.
std::vector<Node *> sweepOrder(ProblemData const &data,
                               Solution &solution,
                               RandomNumberGenerator &rng)
{
    auto const &depot = data.location(data.depots()[0].location);
    auto const &distances = data.distanceMatrix(0);
    auto const from = data.depots()[0].location;
    auto const offset = 2 * std::numbers::pi * rng.rand();

    std::vector<std::pair<std::pair<double, double>, Node *>> keyed;
    keyed.reserve(data.numClients() + data.numShipments());
    auto const add = [&](Node *U)
    {
        auto const loc = data.locationOf(U->activity());
        auto const &where = data.location(loc);
        auto const dx = where.x.get() - depot.x.get();
        auto const dy = where.y.get() - depot.y.get();
        auto angle = std::atan2(dy, dx) + offset;
        // A NaN key would break the strict ordering that the sort needs, so a non-finite angle
        // becomes 0.
        if (!std::isfinite(angle))
            angle = 0;
        angle = std::fmod(angle, 2 * std::numbers::pi);
        auto const far = static_cast<double>(distances(from, loc).get());
        // The distance is negated because the sort is ascending: at equal angles a stop 900 away
        // has -900 and comes before one 100 away with -100.
        keyed.push_back({{angle, -far}, U});
    };

    for (std::size_t client = 0; client != data.numClients(); ++client)
        add(solution.clientNode(client));
    for (std::size_t shipment = 0; shipment != data.numShipments(); ++shipment)
        add(solution.pickupNode(shipment));

    // Only the keys are compared, never the pointers, and the stable sort keeps full ties in the
    // order they were added, so the result does not depend on memory addresses.
    std::stable_sort(keyed.begin(),
                     keyed.end(),
                     [](auto const &lhs, auto const &rhs)
                     { return lhs.first < rhs.first; });

    std::vector<Node *> order;
    order.reserve(keyed.size());
    for (auto const &[key, U] : keyed)
        order.push_back(U);
    return order;
}

// Regret insertion of the required stops. Each stop's choice is priced
// again only when a route it read changed, a neighbour of it was routed, or
// the empty route it read was taken.
class RegretInsertion
{
    struct Pending
    {
        Node *U;
        InsertChoice choice;
        bool dirty = true;
    };

    ProblemData const &data_;
    Solution &solution_;
    Insertion &insertion_;
    CostEvaluator const &costEvaluator_;

    std::vector<Pending> pending_;
    std::uint64_t steps_ = 0;
    std::vector<std::size_t> firstRoute_;  // per vehicle type
    std::vector<std::size_t> position_;  // per node slot; NONE when absent
    // A route's list may hold a slot twice or one already placed; markDirty ignores absent slots,
    // so stale entries have no effect.
    std::vector<std::vector<std::size_t>> watchers_;  // per route: slots
    std::vector<std::size_t> reverseStart_;  // who lists a slot: compressed
    std::vector<std::size_t> reverse_;

    static constexpr auto NONE = std::numeric_limits<std::size_t>::max();

    [[nodiscard]] std::size_t slotOf(Node const *U) const
    {
        // Clients come first, then shipments: with 10 clients, shipment 2 has slot 12.
        // buildReverse computes the same numbers itself, so the two must agree.
        return nodeSlot(*U, data_.numClients());
    }

    void markDirty(std::size_t slot)
    {
        if (auto const at = position_[slot]; at != NONE)
            pending_[at].dirty = true;
    }

    void remove(std::size_t at)
    {
        position_[slotOf(pending_[at].U)] = NONE;
        // Fills the gap with the last entry, in constant time but without keeping the order. The
        // moved stop needs its new position, or markDirty would reach the wrong entry. A caller
        // that is iterating must look at the same index again.
        if (at + 1 != pending_.size())
        {
            pending_[at] = pending_.back();
            position_[slotOf(pending_[at].U)] = at;
        }
        pending_.pop_back();
    }

    void buildReverse(SearchSpace const &searchSpace)
    {
        auto const numSlots = data_.numClients() + data_.numShipments();
        std::vector<std::pair<std::size_t, std::size_t>> pairs;
        auto const listed = [&](std::size_t slot, Activity const &key)
        {
            for (auto const &activity : searchSpace.neighboursOf(key))
            {
                auto const bound = activity.type == ActivityType::CLIENT
                                       ? data_.numClients()
                                       : data_.numShipments();
                if (activity.type == ActivityType::DEPOT
                    || activity.index >= bound)
                    continue;
                auto const to = activity.type == ActivityType::CLIENT
                                    ? activity.index
                                    : data_.numClients() + activity.index;
                pairs.emplace_back(to, slot);
            }
        };

        for (std::size_t client = 0; client != data_.numClients(); ++client)
            listed(client, {ActivityType::CLIENT, client});
        for (std::size_t ship = 0; ship != data_.numShipments(); ++ship)
            listed(data_.numClients() + ship, {ActivityType::PICKUP, ship});

        // A counting sort groups the pairs by the listed slot. For (to, from) pairs (1, 0), (0,
        // 2), (1, 2) and three slots, the shifted counts 0, 1, 2, 0 add up to the starts 0, 1, 3,
        // 3, and reverse_ becomes 2, 0, 2.
        reverseStart_.assign(numSlots + 1, 0);
        for (auto const &[to, from] : pairs)
            ++reverseStart_[to + 1];
        for (std::size_t slot = 0; slot != numSlots; ++slot)
            reverseStart_[slot + 1] += reverseStart_[slot];

        reverse_.resize(pairs.size());
        auto next = reverseStart_;
        for (auto const &[to, from] : pairs)
            reverse_[next[to]++] = from;
    }

  public:
    RegretInsertion(ProblemData const &data,
                    Solution &solution,
                    Insertion &insertion,
                    SearchSpace const &searchSpace,
                    CostEvaluator const &costEvaluator,
                    std::vector<Node *> const &stops)
        : data_(data),
          solution_(solution),
          insertion_(insertion),
          costEvaluator_(costEvaluator),
          position_(data.numClients() + data.numShipments(), NONE),
          watchers_(solution.routes().size())
    {
        pending_.reserve(stops.size());
        for (auto *U : stops)
        {
            position_[slotOf(U)] = pending_.size();
            pending_.push_back({U, {}, true});
        }

        buildReverse(searchSpace);

        firstRoute_.resize(data.numVehicleTypes());
        for (auto const &[type, first] : searchSpace.vehTypeOrder())
            firstRoute_[type] = first;
    }

    bool run(std::function<bool()> const &shouldStop)
    {
        while (!pending_.empty())
        {
            // The callback is asked on every 16th step only; returning false leaves the other
            // stops pending for the caller to place.
            if (++steps_ % 16 == 0 && shouldStop && shouldStop())
                return false;

            for (std::size_t at = 0; at < pending_.size();)
            {
                auto &entry = pending_[at];
                if (data_.numGroups() != 0
                    && !insertion_.allowed(entry.U))  // a group mate is in
                {
                    remove(at);
                    continue;
                }

                if (entry.dirty)
                {
                    entry.choice = insertion_.price(entry.U, costEvaluator_);
                    entry.dirty = false;
                    // Registers the stop with each route its price read, so that a later change to
                    // one of them marks the stop dirty.
                    for (auto const *route : insertion_.pricedRoutes())
                        watchers_[solution_.routeIndex(route)].push_back(
                            slotOf(entry.U));
                }
                ++at;
            }

            // The largest regret; among equal ones the dearest stop, which
            // is the hardest to place later.
            std::size_t chosen = NONE;
            for (std::size_t at = 0; at != pending_.size(); ++at)
            {
                auto const &choice = pending_[at].choice;
                if (choice.best.empty())
                    continue;

                if (chosen == NONE)
                {
                    chosen = at;
                    continue;
                }

                auto const &other = pending_[chosen].choice;
                // Regret is what is lost if the best place goes: 10 and 50 give 40, which beats 30
                // and 45 with 15. With 20 and 60 against 10 and 50 both are 40, and the stop
                // costing 20 wins.
                auto const regret = choice.secondDelta - choice.best.delta;
                auto const otherRegret = other.secondDelta - other.best.delta;
                if (regret > otherRegret
                    || (regret == otherRegret
                        && choice.best.delta > other.best.delta))
                    chosen = at;
            }

            if (chosen == NONE)
                return true;  // nowhere to go: left to the search

            auto *U = pending_[chosen].U;
            // Copied, because remove overwrites or drops the entry while place is still needed
            // below, and because the anchor may be replaced.
            auto place = pending_[chosen].choice.best;
            if (place.emptyRoute && !place.anchor->route()->empty())
            {
                // Taken since: another vehicle of the type does as well.
                auto const type = place.anchor->route()->vehicleType();
                auto *route = solution_.firstEmptyRoute(type, firstRoute_[type]);
                if (!route)
                {
                    pending_[chosen].dirty = true;
                    continue;
                }
                place.anchor = route->startDepot();
            }

            auto *route = insertion_.apply(U, place);
            // The route's figures have to be current before the next round prices stops against
            // it.
            route->update();
            remove(chosen);

            // The last vehicle of a type: choices of an empty route of that
            // type no longer hold.
            auto const type = route->vehicleType();
            if (place.emptyRoute
                && !solution_.firstEmptyRoute(type, firstRoute_[type]))
                for (auto &entry : pending_)
                    entry.dirty = true;

            auto &watching = watchers_[solution_.routeIndex(route)];
            for (auto const slot : watching)
                markDirty(slot);
            watching.clear();

            // Stops that list U as a neighbour may now have a new place beside it, even if they
            // never read this route.
            auto const slot = slotOf(U);
            for (auto idx = reverseStart_[slot]; idx != reverseStart_[slot + 1];
                 ++idx)
                markDirty(reverse_[idx]);
        }

        return true;
    }
};

// Places stops without pricing them, once a stop of the construction is
// asked for: each in an empty route while there are any, then at the end of
// the routes in turn. O(1) a stop, so that an interrupted construction ends
// at once and still routes every stop; each changed route is updated once,
// by finish().
class QuickPlacement
{
    Solution &solution_;
    Insertion &insertion_;
    std::vector<char> changed_;
    std::size_t next_ = 0;
    bool emptyOnly_ = true;

    Route *target()
    {
        auto &routes = solution_.routes();
        if (routes.size() == 0)
            return nullptr;

        for (; emptyOnly_ && next_ != routes.size(); ++next_)
            if (routes[next_].empty())
                return &routes[next_++];

        emptyOnly_ = false;
        next_ %= routes.size();
        return &routes[next_++];
    }

  public:
    QuickPlacement(Solution &solution, Insertion &insertion)
        : solution_(solution),
          insertion_(insertion),
          changed_(solution.routes().size(), 0)
    {
    }

    void place(Node *U)
    {
        if (!insertion_.allowed(U))
            return;

        auto *route = target();
        if (!route)
            return;

        if (!solution_.data().serves(route->vehicleType(), U->activity()))
            route = solution_.firstServing(U->activity());

        route->push_back(U);
        if (U->isPickup())
            route->push_back(solution_.deliveryNode(U->activity().index));
        changed_[solution_.routeIndex(route)] = 1;
    }

    void finish()
    {
        auto &routes = solution_.routes();
        for (std::size_t idx = 0; idx != changed_.size(); ++idx)
            if (changed_[idx])
                routes[idx].update();
    }
};
}  // namespace

ConstructionMethod defaultConstruction(ProblemData const &data)
{
    if (savingsApply(data))
        return ConstructionMethod::SAVINGS;

    // A shipment counts once although it has two ends. With time windows, 2,000 stops still get
    // regret and 2,001 get a sweep; without windows or shipments the size does not matter.
    auto const stops = data.numClients() + data.numShipments();
    bool const tight = data.hasTimeWindows() || data.numShipments() != 0;
    return tight && stops <= REGRET_MAX_STOPS ? ConstructionMethod::REGRET
                                              : ConstructionMethod::SWEEP;
}

bool construct(LocalSearch &search,
               CostEvaluator const &costEvaluator,
               ConstructionMethod method,
               RandomNumberGenerator &rng,
               std::function<bool()> const &shouldStop)
{
    auto &solution = search.solution();
    auto const &data = solution.data();

    // Savings start from a route per stop: short of memory for them, the
    // sweep alone still builds a solution.
    std::optional<std::vector<trova::Route>> joined;
    if (method == ConstructionMethod::SAVINGS && savingsApply(data))
        try
        {
            joined = savingsRoutes(data, search.searchSpace());
        }
        catch (std::bad_alloc const &)
        {
            joined.reset();
        }
    search.load(trova::Solution(
        data, joined ? std::move(*joined) : std::vector<trova::Route>{}));

    Insertion insertion(data, solution, search.searchSpace());
    auto const order = sweepOrder(data, solution, rng);

    std::vector<Node *> required;
    std::vector<Node *> optional;
    for (auto *U : order)
        (insertion.required(U) ? required : optional).push_back(U);

    auto const stopped = [&] { return shouldStop && shouldStop(); };

    // Regret ends early on request, and the sweep places what is left.
    bool complete = true;
    if (method == ConstructionMethod::REGRET)
    {
        RegretInsertion regret(data,
                               solution,
                               insertion,
                               search.searchSpace(),
                               costEvaluator,
                               required);
        complete = regret.run(stopped);
    }

    // The sweep costs up to O(route length) a stop on long routes, so it is
    // asked too; stopped, it places the rest without pricing.
    QuickPlacement quick(solution, insertion);
    bool halted = !complete;
    std::uint64_t steps = 0;
    for (auto *U : required)
    {
        if (U->route())
            continue;

        if (!halted && ++steps % 16 == 0 && stopped())
            halted = true;

        if (halted)
            quick.place(U);
        else if (auto *route = insertion.insert(U, costEvaluator, true))
            route->update();
    }

    for (auto *U : optional)
    {
        if (halted || (++steps % 16 == 0 && stopped()))
        {
            halted = true;
            break;
        }

        if (auto *route = insertion.insert(U, costEvaluator, false))
            route->update();
    }

    quick.finish();
    return !halted;
}
}  // namespace trova::search
