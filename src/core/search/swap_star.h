#ifndef TROVA_SWAP_STAR_H
#define TROVA_SWAP_STAR_H

#include "cost_evaluator.h"
#include "local_search_operator.h"
#include "measure.h"
#include "problem_data.h"
#include "route.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace trova::search
{
// Exchanges a client of one route with a client of another, each going to
// its cheapest place in the other route rather than to the place the other
// left. Swaps of neighbours miss these where two routes overlap but their
// stops do not pair up. Candidates are ranked on distance and load alone,
// from each client's three cheapest insertion points in the other route;
// the best few are then priced exactly. Routes of one trip only, and
// not too long together (MAX_PAIR_SIZE).
class SwapStar : public RouteOperator
{
  public:
    // Candidates priced exactly per pair of routes.
    static constexpr std::size_t NUM_CANDIDATES = 4;

    // Pairs of routes whose sizes multiply to more are left alone: the
    // work and the tables of a pair grow with that product.
    static constexpr std::size_t MAX_PAIR_SIZE = 250'000;

    struct Insertion
    {
        double cost;
        std::size_t pred;  // position in the other route to insert after
    };

  private:
    using Best = std::array<Insertion, 3>;

    struct Candidate
    {
        double approx;
        std::size_t first;      // position of the client in the first route
        std::size_t second;     // position of the client in the second route
        std::size_t predFirst;  // where the second route's client goes
        std::size_t predSecond;
    };

    // Costs within one route of the pair, per position, with those of the
    // other route's clients inserted into it. Distances are weighted by the
    // route's unit distance cost.
    struct Side
    {
        std::vector<double> removal;  // saved by taking the client out
        std::vector<double> bridge;   // from the previous to the next stop
        std::vector<Best> best;       // per client of the other route
        // [u * size() + k]: from position k to the other route's client at
        // position u, and back.
        std::vector<double> arrive;
        std::vector<double> depart;
        std::vector<double> leaving;  // the edge from each position
        std::vector<double> costs;    // scratch of rank()
        std::vector<std::int64_t> raw;  // and of fillRows()
        std::size_t size = 0;
    };

    std::size_t numDims_;
    std::vector<Load> demand_;  // per client and dimension, for the ranking

    Side first_;   // scratch, the first route of the pair
    Side second_;  // and the second

    // A client's three cheapest places in a route it was ranked against,
    // for as long as that route stays as it was: most pairs taken up again
    // kept one of their routes.
    struct Cached
    {
        std::uint64_t route = 0;  // Route::id(), 0 for none
        std::uint64_t version = 0;
        std::uint64_t used = 0;
        Best best;
    };

    // Routes kept per client, the least recently used making room: a
    // client's route pairs with a few neighbouring routes at a time.
    static constexpr std::size_t CACHED_ROUTES = 8;

    std::vector<Cached> cache_;  // CACHED_ROUTES per client, once needed
    std::uint64_t uses_ = 0;

    // Per route and dimension, load less capacity, and the load penalties
    // the two routes pay now, with a minus sign.
    std::vector<Load> headroom_;
    double penaltyNow_ = 0;

    std::array<Candidate, NUM_CANDIDATES> candidates_{};
    std::size_t numCandidates_ = 0;

    // Fills side for route, with the clients of other inserted into it.
    static void fillRemovals(Route const &route, Side &side);
    static void fillRows(Route const &route, Route const &other, Side &side);

    // As fillRows(), from the rows of the other side, where both routes
    // read one symmetric matrix at one rate.
    static void transposeRows(Route const &route,
                              Route const &other,
                              Side &side,
                              Side const &from);

    // Side's best places of other's clients, from the cache where route
    // is as it was.
    void rank(Route const &route, Route const &other, Side &side);
    [[nodiscard]] Cached &cached(std::size_t client, Route const &route);

    void fillLoads(Route const &first,
                   Route const &second,
                   CostEvaluator const &costEvaluator);

    // Change of the two routes' load penalties, approximately, when the
    // client at position i of first and the one at j of second trade places.
    [[nodiscard]] double loadChange(Route const &first,
                                    std::size_t i,
                                    Route const &second,
                                    std::size_t j,
                                    CostEvaluator const &costEvaluator) const;

    // The cheapest place in side's route for the other route's client at
    // position u once the client at position leaving has left, given what
    // taking the leaving client's place costs.
    [[nodiscard]] static Insertion bestPlace(Side const &side,
                                             std::size_t u,
                                             std::size_t leaving,
                                             double inPlace);

    void offer(Candidate const &candidate);

    [[nodiscard]] Cost exactDelta(Route const &first,
                                  Route const &second,
                                  Candidate const &candidate,
                                  CostEvaluator const &costEvaluator) const;

  public:
    explicit SwapStar(ProblemData const &data);

    // At least two vehicles and two clients.
    [[nodiscard]] static bool supports(ProblemData const &data);

    Moved apply(Route &first,
                Route &second,
                CostEvaluator const &costEvaluator) override;

    [[nodiscard]] std::string_view name() const override;
};
}  // namespace trova::search

#endif  // TROVA_SWAP_STAR_H
