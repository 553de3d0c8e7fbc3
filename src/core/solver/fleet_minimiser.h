#ifndef TROVA_SOLVER_FLEET_MINIMISER_H
#define TROVA_SOLVER_FLEET_MINIMISER_H

#include "cost_evaluator.h"
#include "random_number_generator.h"
#include "ruin_recreate.h"
#include "search/insertion.h"
#include "search/local_search.h"
#include "solution.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

namespace trova::search
{
// Empties routes for good: an ejection pool with absence counts. From a
// complete feasible solution it empties a short route, and the stops left
// out form the pool. Each round ruins a few strings near a stop of the
// pool and inserts the pool and the ruined stops again, only where the
// routes stay feasible and never into an empty route, the stops most often
// left out first; a stop that fits nowhere next to its neighbours is priced
// at every place of their routes. A round is kept when it leaves fewer
// stops out, or stops that were left out less often in all, and keeps the
// routes the pool has to fill; else it is undone. Every stop still out
// counts one more absence after each round, so that the stops hard to
// place get placed first and the easy ones are ejected in their stead.
// Once no required stop is out the solution has one route fewer, and the
// next route is emptied.
class FleetMinimiser
{
    using Node = Route::Node;

    ProblemData const &data_;
    LocalSearch &search_;
    RuinRecreate &ruin_;
    Insertion insertion_;
    CostEvaluator steep_;
    Cost feasibleBound_;  // a feasible place never costs this much

    std::vector<std::uint64_t> absences_;  // per client, then per shipment
    std::vector<Node *> absent_;           // required stops left out
    std::vector<Node *> left_;             // the same, after a round
    std::vector<std::pair<std::pair<std::uint64_t, double>, Node *>> order_;
    std::size_t target_ = 0;  // routes once the pool is in

    [[nodiscard]] std::size_t usedRoutes() const;

    [[nodiscard]] std::size_t slot(Node const *U) const;
    [[nodiscard]] std::uint64_t absence(std::vector<Node *> const &stops) const;

    // Empties one of the shortest routes into the pool; false when the
    // solution has at most one route.
    bool emptyRoute(RandomNumberGenerator &rng);

    // Inserts the pool and the ruined stops where they stay feasible, and
    // lists the required ones that stay out; false when a place turned out
    // infeasible after all (the round is then undone).
    bool recreate(RandomNumberGenerator &rng);

    // Where U went: into a route that stays feasible, nowhere, or into a
    // route that its pricing took for feasible but is not.
    enum class Placed
    {
        IN,
        OUT,
        BROKEN
    };
    Placed place(Node *U);

    void round(RandomNumberGenerator &rng);

  public:
    using Found = std::function<void(trova::Solution const &)>;
    using Stop = std::function<bool()>;

    // vehicleBound is the solver's bound on what one vehicle adds to a cost:
    // any violation then costs steepWeight (at least twice that) or more.
    FleetMinimiser(ProblemData const &data,
                   LocalSearch &search,
                   RuinRecreate &ruin,
                   double vehicleBound,
                   double steepWeight);

    // Works on the complete feasible solution loaded in the search for up
    // to the given rounds, or until stop() says. Hands each complete
    // solution with fewer routes to found. The absence counts carry over
    // from one run to the next. To resume, the search must hold the
    // solution the latest run left, with its absent() stops out. Returns
    // the rounds run.
    std::uint64_t run(std::uint64_t rounds,
                      RandomNumberGenerator &rng,
                      Found const &found,
                      Stop const &stop,
                      bool resume = false);

    // The required stops the latest run left out of the solution it holds.
    [[nodiscard]] std::vector<Node *> const &absent() const { return absent_; }
};
}  // namespace trova::search

#endif  // TROVA_SOLVER_FLEET_MINIMISER_H
