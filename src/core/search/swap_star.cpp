/*
 * Looks for one exchange of two clients between two routes that lowers cost, and makes it. Each
 * call of apply() refills two scratch sides, one per route, with the savings of removals and the
 * distances to the other route's clients, and from these ranks insertion points and sums an
 * approximate change per pair of clients. Pairs that look like a gain go into a short sorted list,
 * which is then priced with full route proposals until one proves negative. The steps share member
 * buffers, so their order matters, and only the insertion rankings outlive a call, keyed by route
 * id and version.
 */
#include "swap_star.h"

#include "cost_delta.h"
#include "proposal.h"

#include <algorithm>
#include <limits>

namespace trova::search
{
namespace
{
// Marks an entry with no usable value. Finite costs displace it in keepBest(), and bestPlace()
// cannot pick it over a finite cost, so routes with fewer than three edges need no special case.
inline constexpr double NO_COST = std::numeric_limits<double>::infinity();

[[nodiscard]] double distanceRate(Route const &route)
{
    return static_cast<double>(route.vehicleTypeData().unitDistanceCost.get());
}

// Calls fn with the proposal of route without the client at `removed` and
// with `inserted` after position pred of the route as it is now.
template <typename Fn> void withExchange(Route const &route,
                                         std::size_t removed,
                                         std::size_t pred,
                                         Route::SegmentBetween const &inserted,
                                         Fn &&fn)
{
    // The cases differ because a segment between the two positions exists only when they lie
    // apart. With removed 5 and pred 2 the pieces are before(2), inserted, between(3, 4),
    // after(6); with removed 2 and pred 4 they are before(1), between(3, 4), inserted, after(5).
    // pred must not equal removed, which bestPlace() ensures.
    if (pred + 1 == removed)
        fn(Proposal(route.before(pred), inserted, route.after(removed + 1)));
    else if (pred < removed)
        fn(Proposal(route.before(pred),
                    inserted,
                    route.between(pred + 1, removed - 1),
                    route.after(removed + 1)));
    else
        fn(Proposal(route.before(removed - 1),
                    route.between(removed + 1, pred),
                    inserted,
                    route.after(pred + 1)));
}

// An empty route has no client to give. With a single trip, the loops here can treat the first and
// last positions as the ends and look for clients strictly between them.
[[nodiscard]] bool movable(Route const &route)
{
    return !route.empty() && route.numTrips() == 1;
}

// Distances of a route's profile at its unit distance cost, and the edge
// leaving a position from the route's cache.
struct Weighted
{
    // Both references are borrowed, so a Weighted must not outlive the route it was made from.
    Route const &route;
    Matrix<Distance> const &distMat;
    double rate;

    explicit Weighted(Route const &route)
        : route(route),
          distMat(route.data().distanceMatrix(route.profile())),
          rate(distanceRate(route))
    {
    }

    [[nodiscard]] double operator()(std::size_t from, std::size_t to) const
    {
        return rate * static_cast<double>(distMat(from, to).get());
    }

    // Takes the difference of cumulative distances instead of a matrix lookup: with 10 at idx, 25
    // at idx + 1 and a rate of 2, the edge costs 30. idx must not be the last position.
    [[nodiscard]] double leaving(std::size_t idx) const
    {
        return rate
               * static_cast<double>(
                   (route.cumDist(idx + 1) - route.cumDist(idx)).get());
    }
};

// Keeps the three cheapest, best first.
void keepBest(std::array<SwapStar::Insertion, 3> &places,
              SwapStar::Insertion const &place)
{
    // On a tie the place seen earlier stays, and as rank() goes through positions in order, that
    // is the lower one.
    if (place.cost >= places[2].cost)
        return;

    // The newcomer replaces the worst and moves up by at most two swaps. Costs 5, 3, 4 in turn
    // give (5, -, -), (3, 5, -) and (3, 4, 5).
    places[2] = place;
    if (places[2].cost < places[1].cost)
        std::swap(places[1], places[2]);
    if (places[1].cost < places[0].cost)
        std::swap(places[0], places[1]);
}
}  // namespace

SwapStar::SwapStar(ProblemData const &data)
    : RouteOperator(data),
      numDims_(data.numLoadDimensions()),
      headroom_(2 * data.numLoadDimensions())
{
    // Laid out as client index times numDims_ plus dimension, the way loadChange() reads it. The
    // larger of delivery and pickup stands for the client, so one delivering 3 and picking up 5
    // counts as 5; this is one reason the ranking is approximate.
    demand_.reserve(data.numClients() * numDims_);
    for (auto const &client : data.clients())
        for (std::size_t dim = 0; dim != numDims_; ++dim)
            demand_.push_back(
                std::max(client.delivery[dim], client.pickup[dim]));
}

bool SwapStar::supports(ProblemData const &data)
{
    return data.numVehicles() >= 2 && data.numClients() >= 2;
}

void SwapStar::fillRemovals(Route const &route, Side &side)
{
    Weighted const dist(route);
    auto const size = route.size();
    side.size = size;
    // assign() rather than resize(), so that nothing from the previous pair survives: positions
    // that hold no client must read as NO_COST.
    side.removal.assign(size, NO_COST);
    side.bridge.assign(size, NO_COST);
    for (std::size_t idx = 1; idx + 1 < size; ++idx)
        if (route[idx]->isClient())
        {
            // A removal that saves distance is negative. With edges of 4 and 5 around the client
            // and 6 straight across, it is 6 - 4 - 5 = -3.
            side.bridge[idx] = dist(route.visit(idx - 1), route.visit(idx + 1));
            side.removal[idx]
                = side.bridge[idx] - dist.leaving(idx - 1) - dist.leaving(idx);
        }
}

void SwapStar::fillRows(Route const &route, Route const &other, Side &side)
{
    auto const size = route.size();
    Weighted const dist(route);
    // With a symmetric matrix a single read serves both directions, so arrive and depart receive
    // the same value.
    bool const symmetric = dist.distMat.knownSymmetric();

    // resize() leaves old values in place, and rows of positions that are not clients are skipped
    // below. Readers must therefore skip these rows as well, as rank() and apply() do.
    side.arrive.resize(other.size() * size);
    side.depart.resize(other.size() * size);
    side.raw.resize(size);
    for (std::size_t u = 1; u + 1 < other.size(); ++u)
    {
        if (!other[u]->isClient())
            continue;

        auto const loc = other.visit(u);
        auto *arrive = &side.arrive[u * size];
        auto *depart = &side.depart[u * size];
        if (symmetric)  // half the reads, a row at a time
        {
            dist.distMat.gather(loc, route.visits(), side.raw.data());
            for (std::size_t idx = 0; idx != size; ++idx)
                arrive[idx] = depart[idx]
                    = dist.rate * static_cast<double>(side.raw[idx]);
        }
        else
            for (std::size_t idx = 0; idx != size; ++idx)
            {
                arrive[idx] = dist(route.visit(idx), loc);
                depart[idx] = dist(loc, route.visit(idx));
            }
    }
}

// fillRows() must have filled `from` for this same pair first. There the roles are swapped: a row
// is a client of route and a column a position of other. With sizes 5 and 7, idx 2 and u 4, the
// value at 2 * 7 + 4 = 18 goes to 4 * 5 + 2 = 22.
void SwapStar::transposeRows(Route const &route,
                             Route const &other,
                             Side &side,
                             Side const &from)
{
    auto const size = route.size();
    auto const otherSize = other.size();
    Weighted const dist(route);

    side.arrive.resize(otherSize * size);
    side.depart.resize(otherSize * size);
    for (std::size_t u = 1; u + 1 < otherSize; ++u)
    {
        if (!other[u]->isClient())
            continue;

        auto const loc = other.visit(u);
        auto *arrive = &side.arrive[u * size];
        auto *depart = &side.depart[u * size];
        for (std::size_t idx = 0; idx != size; ++idx)
        {
            // from holds the rows of route's clients only.
            bool const row = idx != 0 && idx + 1 != size && route[idx]->isClient();
            arrive[idx] = depart[idx] = row ? from.arrive[idx * otherSize + u]
                                            : dist(loc, route.visit(idx));
        }
    }
}

SwapStar::Cached &SwapStar::cached(std::size_t client, Route const &route)
{
    // Allocated on first use and not resized afterwards, so references into it stay valid.
    if (cache_.empty())
        cache_.resize(data_.numClients() * CACHED_ROUTES);

    auto *const slots = &cache_[client * CACHED_ROUTES];
    auto *slot = slots;
    // The scan ends at the slot already held by this route, or else at the one with the smallest
    // stamp. Unused slots carry stamp 0 and uses_ is incremented before stamping, so they are
    // taken before a filled one is evicted.
    for (auto *entry = slots; entry != slots + CACHED_ROUTES; ++entry)
    {
        if (entry->route == route.id())
        {
            slot = entry;
            break;
        }

        if (entry->used < slot->used)
            slot = entry;
    }

    // Only the stamp is renewed here. After a miss the slot still describes another route, so the
    // caller has to compare route and version before reading best.
    slot->used = ++uses_;
    return *slot;
}

// Needs the arrive and depart rows of side for this pair. The costs hold for route as it stands,
// with no client taken out, which is what lets them be reused against other partners; bestPlace()
// accounts for the client that leaves.
void SwapStar::rank(Route const &route, Route const &other, Side &side)
{
    auto const size = route.size();
    Weighted const dist(route);

    side.leaving.resize(size);
    side.costs.resize(size);
    for (std::size_t pred = 0; pred + 1 < size; ++pred)
        side.leaving[pred] = dist.leaving(pred);

    Best const none = {{{NO_COST, 0}, {NO_COST, 0}, {NO_COST, 0}}};
    side.best.assign(other.size(), none);
    for (std::size_t u = 1; u + 1 < other.size(); ++u)
    {
        if (!other[u]->isClient())
            continue;

        auto &entry = cached(other[u]->activity().index, route);
        if (entry.route != route.id() || entry.version != route.version())
        {
            // The costs in one pass the compiler vectorises, then the
            // three cheapest in position order.
            auto const *arrive = &side.arrive[u * size];
            auto const *depart = &side.depart[u * size];
            auto const *leaving = side.leaving.data();
            auto *costs = side.costs.data();
            // Inserting between pred and its successor adds two edges and drops one: 4 to get
            // there, 5 to go on and 6 for the old edge make 3.
            for (std::size_t pred = 0; pred + 1 < size; ++pred)
                costs[pred] = arrive[pred] + depart[pred + 1] - leaving[pred];

            Best best = none;  // local: the entry is cold memory
            for (std::size_t pred = 0; pred + 1 < size; ++pred)
                keepBest(best, {costs[pred], pred});
            // entry.used is carried over because cached() has just stamped it; resetting it would
            // make this slot the first to be evicted.
            entry = {route.id(), route.version(), entry.used, best};
        }

        side.best[u] = entry.best;
    }
}

void SwapStar::fillLoads(Route const &first,
                         Route const &second,
                         CostEvaluator const &costEvaluator)
{
    penaltyNow_ = 0;
    Route const *routes[] = {&first, &second};
    for (std::size_t which = 0; which != 2; ++which)
        for (std::size_t dim = 0; dim != numDims_; ++dim)
        {
            // Positive values mean overload and negative ones spare room. penaltyNow_ gathers what
            // is paid at present as a negative amount, so loadChange() only has to add the
            // penalties after the exchange.
            auto const &route = *routes[which];
            headroom_[which * numDims_ + dim]
                = route.load(dim) - route.vehicleTypeData().capacity[dim];
            penaltyNow_ -= static_cast<double>(
                costEvaluator.excessLoadPenalty(route.excessLoad(dim), dim)
                    .get());
        }
}

double SwapStar::loadChange(Route const &first,
                            std::size_t i,
                            Route const &second,
                            std::size_t j,
                            CostEvaluator const &costEvaluator) const
{
    auto const *out = &demand_[first[i]->activity().index * numDims_];
    auto const *in = &demand_[second[j]->activity().index * numDims_];

    double change = penaltyNow_;
    for (std::size_t dim = 0; dim != numDims_; ++dim)
    {
        // What the first route gains the second loses. With -2 and -5 in headroom_, 6 coming in
        // and 3 going out, the shift is 3 and the new values are 1 and -8.
        auto const shift = in[dim] - out[dim];
        auto const penalty = [&](Load excess)
        {
            return static_cast<double>(
                costEvaluator.excessLoadPenalty(excess, dim).get());
        };

        change += penalty(headroom_[dim] + shift)
                  + penalty(headroom_[numDims_ + dim] - shift);
    }

    return change;
}

// Three ranked places suffice because just two edges touch the leaving client, those after
// positions leaving - 1 and leaving. With leaving 4 and ranked positions 3, 4 and 7, the first two
// are passed over and 7 is compared with inPlace. The ranking is sorted, so the search ends at the
// first place that qualifies. The result never names the leaving client as predecessor, which
// withExchange() and apply() rely on.
SwapStar::Insertion SwapStar::bestPlace(Side const &side,
                                        std::size_t u,
                                        std::size_t leaving,
                                        double inPlace)
{
    // In the leaving client's place...
    Insertion place = {inPlace, leaving - 1};

    // ... or at the cheapest of the three that does not touch it.
    for (auto const &candidate : side.best[u])
        if (candidate.pred + 1 != leaving && candidate.pred != leaving)
        {
            if (candidate.cost < place.cost)
                place = candidate;
            break;
        }

    return place;
}

void SwapStar::offer(Candidate const &candidate)
{
    // Once the list is full, a newcomer must be strictly better than the last entry and takes its
    // slot, so on ties the earlier pair stays. Only the last entry can then be out of order, and
    // one pass towards the front restores the sorting.
    if (numCandidates_ < NUM_CANDIDATES)
        candidates_[numCandidates_++] = candidate;
    else if (candidate.approx < candidates_[NUM_CANDIDATES - 1].approx)
        candidates_[NUM_CANDIDATES - 1] = candidate;
    else
        return;

    // Kept sorted, best first: a handful of entries.
    for (auto pos = numCandidates_ - 1;
         pos > 0 && candidates_[pos].approx < candidates_[pos - 1].approx;
         --pos)
        std::swap(candidates_[pos], candidates_[pos - 1]);
}

Cost SwapStar::exactDelta(Route const &first,
                          Route const &second,
                          Candidate const &candidate,
                          CostEvaluator const &costEvaluator) const
{
    Cost delta(0);
    auto const i = candidate.first;
    auto const j = candidate.second;
    // The calls are nested because the proposals differ in type with the number of segments, and
    // costDelta() needs both at once. Both are built from the unmodified routes, so this must run
    // before apply() moves anything.
    withExchange(first,
                 i,
                 candidate.predFirst,
                 second.between(j, j),
                 [&](auto const &changedFirst)
                 {
                     withExchange(second,
                                  j,
                                  candidate.predSecond,
                                  first.between(i, i),
                                  [&](auto const &changedSecond)
                                  {
                                      costEvaluator.costDelta(
                                          delta, changedFirst, changedSecond);
                                  });
                 });
    return delta;
}

RouteOperator::Moved SwapStar::apply(Route &first,
                                     Route &second,
                                     CostEvaluator const &costEvaluator)
{
    ++numEvaluated_;
    // A refusal returns two null pointers and leaves both routes untouched, as does finding no
    // gain further down. The call is counted as an evaluation either way.
    if (&first == &second || !movable(first) || !movable(second)
        || first.size() * second.size() > MAX_PAIR_SIZE)
        return {nullptr, nullptr};

    // The order is binding: fillRemovals() sets the size that inPlace uses for its row offsets,
    // second_ must have its rows before transposeRows() reads them, and rank() needs the rows of
    // its side.
    fillRemovals(first, first_);
    fillRemovals(second, second_);
    fillRows(second, first, second_);
    // One symmetric matrix at one rate: each distance once, for both.
    if (first.profile() == second.profile()
        && distanceRate(first) == distanceRate(second)
        && data_.distanceMatrix(first.profile()).knownSymmetric())
        transposeRows(first, second, first_, second_);
    else
        fillRows(first, second, first_);
    rank(first, second, first_);
    rank(second, first, second_);
    fillLoads(first, second, costEvaluator);

    // Without excess load an exchange cannot lower the load penalties, so
    // the distances alone may pass a pair over.
    auto const over = [](Route const &route)
    {
        auto const &excess = route.excessLoads();
        return std::any_of(excess.begin(),
                           excess.end(),
                           [](Load load)
                           {
                               return load > Load(0);
                           });
    };
    bool const overloaded = over(first) || over(second);

    // What the other route's client at position u costs in the place of
    // the one at `leaving` of side's route.
    auto const inPlace
        = [](Side const &side, std::size_t u, std::size_t leaving)
    {
        // The bridge is subtracted because removal has already added it, and the client in between
        // means that edge is never driven. With edges 4 and 5 removed, bridge 6 and new edges 2
        // and 3, removal is -3 and this is -1, together -4, the same as 2 + 3 - 4 - 5.
        auto const row = u * side.size;
        return side.arrive[row + leaving - 1] + side.depart[row + leaving + 1]
               - side.bridge[leaving];
    };

    auto const consider = [&](std::size_t i, std::size_t j)
    {
        // Each side is indexed by the client coming in and then by the one leaving: i enters the
        // second route as j goes, and j enters the first as i goes.
        auto const inSecond = bestPlace(second_, i, j, inPlace(second_, i, j));
        auto const inFirst = bestPlace(first_, j, i, inPlace(first_, j, i));
        auto approx = first_.removal[i] + second_.removal[j] + inSecond.cost
                      + inFirst.cost;
        if (!overloaded && approx >= 0)
            return;

        // Left until after the distance test, so that without overload the penalties are worked
        // out just for pairs that already gain on distance.
        if (numDims_ != 0)
            approx += loadChange(first, i, second, j, costEvaluator);
        if (approx < 0)
            offer({approx, i, j, inFirst.pred, inSecond.pred});
    };

    // Clients the other route's vehicle type may not serve stay out of the
    // ranking, so that they do not crowd out exchanges that can be made.
    bool const skills = data_.hasSkills();
    auto const serves
        = [&](Route const &route, Route const &other, std::size_t idx)
    {
        return data_.serves(route.vehicleType(), other[idx]->activity());
    };

    // Forgets the previous pair's candidates; their positions would mean nothing in these routes.
    numCandidates_ = 0;
    for (std::size_t i = 1; i + 1 < first.size(); ++i)
        if (first[i]->isClient() && (!skills || serves(second, first, i)))
            for (std::size_t j = 1; j + 1 < second.size(); ++j)
                if (second[j]->isClient()
                    && (!skills || serves(first, second, j)))
                    consider(i, j);

    // The ranking ignores time and everything else, so the best few are
    // priced exactly, in rank order, and the first that gains applied:
    // where the ranking is exact (distances and loads alone) that is the
    // best.
    Candidate const *best = nullptr;
    // Stops at the first negative exact delta, so a later candidate with a larger gain is not
    // looked at.
    for (std::size_t idx = 0; idx != numCandidates_ && !best; ++idx)
        if (exactDelta(first, second, candidates_[idx], costEvaluator)
            < Cost(0))
            best = &candidates_[idx];

    if (!best)
        return {nullptr, nullptr};

    ++numApplied_;
    // Nodes are fetched before any edit because the stored positions refer to the unchanged
    // routes.
    auto *U = first[best->first];
    auto *V = second[best->second];
    auto *predV = first[best->predFirst];  // V goes after it
    auto *predU = second[best->predSecond];

    // Both clients leave before either is inserted, so neither is in two routes at once. The
    // insertion points are then read from the predecessors' current idx(): with U at 2 and
    // predFirst 5, the predecessor has moved to 4 and V goes in at 5.
    first.remove(U->idx());
    second.remove(V->idx());
    first.insert(predV->idx() + 1, V);
    second.insert(predU->idx() + 1, U);
    return {U, V};
}

std::string_view SwapStar::name() const
{
    return "SwapStar";
}
}  // namespace trova::search
