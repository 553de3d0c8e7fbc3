#ifndef TROVA_LOCAL_SEARCH_H
#define TROVA_LOCAL_SEARCH_H

#include "../solution.h"
#include "cost_evaluator.h"
#include "local_search_operator.h"
#include "neighbourhood.h"
#include "perturbation.h"
#include "problem_data.h"
#include "random_number_generator.h"
#include "route.h"
#include "search_space.h"
#include "solution.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace trova::search
{
// Counters of the latest run.
struct SearchStatistics
{
    std::uint64_t numEvaluated = 0;        // summed over all operators
    std::uint64_t numApplied = 0;          // summed over all operators
    std::uint64_t numSolutionUpdates = 0;  // calls of LocalSearch::update
};

// Improves a solution to a local optimum of the registered operators with a
// granular first-improvement search: only promising stops are taken up, only
// their neighbours are tried as second node, and a pair is tried again only
// once one of its routes has changed since the stop was last taken up.
class LocalSearch
{
  public:
    using Node = Route::Node;
    using UnaryOperator = LocalSearchOperator<Node *>;
    using BinaryOperator = LocalSearchOperator<Node *, Node *>;

    // Asked after each stop the sweep takes up and each step of the
    // structural repair; returning true ends the run there.
    using StopCallback = std::function<bool()>;

  private:
    ProblemData const &data_;
    Solution solution_;
    SearchSpace searchSpace_;
    PerturbationManager &perturbationManager_;
    bool loaded_ = false;  // whether a run has loaded a solution

    std::vector<UnaryOperator *> unaryOps_;    // not owned
    std::vector<BinaryOperator *> binaryOps_;  // not owned
    std::vector<RouteOperator *> routeOps_;    // not owned

    // Per route: when its pairs were last taken up by the route operators,
    // and whether it held a promising stop when the sweep began (what the
    // perturbation or the caller changed), which counts as a change.
    std::vector<std::int32_t> routeTestedAt_;
    std::vector<char> touched_;
    std::vector<std::size_t> seenAt_;  // per route, scratch of the pairing
    std::vector<std::size_t> paired_;  // scratch of the pairing
    std::size_t pairing_ = 0;
    bool bothChanged_ = false;  // see setRoutePairing()
    std::size_t pairNeighbours_ = SIZE_MAX;

    std::vector<std::int32_t> testedAt_;   // per node slot
    std::vector<std::int32_t> changedAt_;  // per route

    // Per group: when a move last left one of its clients unrouted. Whether
    // an unrouted client of a group may be inserted depends on the other
    // clients of its group, not only on the routes of U and V, so such a
    // client's pairs are tried again after this stamp changes.
    std::vector<std::int32_t> groupChangedAt_;
    std::uint64_t numSolutionUpdates_ = 0;
    bool searchDone_ = false;
    bool emptyRoutes_ = true;  // whether moves may open an empty route

    StopCallback shouldStop_;
    bool stopped_ = false;  // the latest run was ended by shouldStop_

    // The node taken up as U for each node slot (client or pickup), and the
    // neighbour lists as nodes in compressed rows: the neighbours of slot s
    // are neighbourNodes_[neighbourStart_[s] .. neighbourStart_[s + 1]).
    // They spare the sweep the hash lookups; depot and out-of-range entries,
    // which have no node, are left out.
    std::vector<Node *> slotNodes_;
    std::vector<std::size_t> neighbourStart_;
    std::vector<Node *> neighbourNodes_;

    std::vector<std::size_t> inGroup_;  // scratch of the structural repair

    // Per node slot, what the structural repair may do to it, so that the
    // repair reads one byte per stop instead of its record.
    enum Repair : std::uint8_t
    {
        NOTHING,           // an optional client or shipment outside groups
        REQUIRED_CLIENT,   // a required client
        GROUP_CLIENT,      // a client of a group
        REQUIRED_SHIPMENT  // a required shipment
    };
    std::vector<Repair> repair_;

    void cacheNeighbours();

    // Whether the run is to end: true from the first time the stop callback
    // says so.
    bool stopRequested();

    [[nodiscard]] std::size_t slotOf(Activity const &activity) const
    {
        return activity.type == ActivityType::CLIENT
                   ? activity.index
                   : data_.numClients() + activity.index;
    }

    [[nodiscard]] std::int32_t stamp() const
    {
        return static_cast<std::int32_t>(numSolutionUpdates_);
    }

    // The stamp that stands for U's route when U is unrouted.
    [[nodiscard]] std::int32_t unroutedStamp(Node const &node) const;

    // Stamps the group of a client node that a move has left unrouted.
    void noteUnrouted(Node const &node);

    // Starts a run on the loaded solution: fresh stamps, operators set up.
    void begin();

    // Ends a run: repair, then sweep.
    void finish(CostEvaluator const &costEvaluator);

    bool applyUnaryOps(Node *U, CostEvaluator const &costEvaluator);

    bool applyBinaryOps(Node *U, Node *V, CostEvaluator const &costEvaluator);

    // The route operators over each pair of routes that hold neighbours and
    // of which one changed since the pair was last taken up.
    void applyRouteOps(CostEvaluator const &costEvaluator);

    // Notes the routes that hold promising stops as changed.
    void noteTouchedRoutes();

    // Tries U with the start depot of the first empty route of each vehicle
    // type, in the search space's vehicle-type order, until a move applies.
    void applyEmptyRouteMoves(Node *U, CostEvaluator const &costEvaluator);

    // Inserts unrouted required clients, shipments and clients of required
    // groups without a routed client, and removes surplus group members.
    void ensureStructuralFeasibility(CostEvaluator const &costEvaluator);

  public:
    // Throws what the search space throws for invalid neighbour lists.
    // The perturbation manager must outlive the local search.
    LocalSearch(ProblemData const &data,
                Neighbours neighbours,
                PerturbationManager &perturbationManager);

    // The operators are not owned and must outlive the local search.
    void addOperator(UnaryOperator &op);
    void addOperator(BinaryOperator &op);
    void addOperator(RouteOperator &op);

    [[nodiscard]] std::vector<UnaryOperator *> const &unaryOperators() const
    {
        return unaryOps_;
    }

    [[nodiscard]] std::vector<BinaryOperator *> const &binaryOperators() const
    {
        return binaryOps_;
    }

    // Lets the caller end a run early (empty: runs always finish). A stopped
    // run still returns a valid solution, with every move made so far, and
    // leaves the search ready for the next run.
    void setStopCallback(StopCallback shouldStop);

    // Whether moves may take a stop to an empty route (the default). The
    // structural repair may still open one for a stop that fits nowhere.
    void setEmptyRoutes(bool allowed)
    {
        emptyRoutes_ = allowed;
        solution_.setEmptyRoutes(allowed);
    }

    // Whether the route operators take up a pair of routes only when both
    // changed since the pair was last taken up, rather than either (the
    // default), and how many of each stop's nearest neighbours pair its
    // route with theirs (default all): on large instances, where one route
    // neighbours many, most pairs are then left alone.
    void setRoutePairing(bool bothChanged, std::size_t numNeighbours)
    {
        bothChanged_ = bothChanged;
        pairNeighbours_ = numNeighbours;
    }

    // Whether the latest run was ended by the stop callback.
    [[nodiscard]] bool stopped() const { return stopped_; }

    // Throws what the search space throws; the lists are then unchanged.
    void setNeighbours(Neighbours neighbours);

    [[nodiscard]] Neighbours const &neighbours() const
    {
        return searchSpace_.neighbours();
    }

    [[nodiscard]] SearchStatistics statistics() const;

    // Draws a new perturbation count, then shuffles the search space's
    // orders and the unary and binary operator lists.
    void shuffle(RandomNumberGenerator &rng);

    // One run: load, perturb (or mark everything when exhaustive), repair,
    // sweep until nothing improves, unload.
    [[nodiscard]] trova::Solution operator()(trova::Solution const &solution,
                                             CostEvaluator const &costEvaluator,
                                             bool exhaustive);

    // Another run from the solution the last run returned, which is still
    // loaded: saves loading it again when the caller continues from it.
    // Throws std::logic_error before the first run.
    [[nodiscard]] trova::Solution rerun(CostEvaluator const &costEvaluator,
                                        bool exhaustive);

    // Another run from the loaded solution as the caller changed it in place
    // (through solution() and searchSpace()): no perturbation, and only the
    // stops the caller marked promising are taken up at first. Throws
    // std::logic_error before the first run.
    [[nodiscard]] trova::Solution improve(CostEvaluator const &costEvaluator);

    // rerun() and improve() without the unload: the result stays in
    // solution(), for callers that price it there and unload only what they
    // keep.
    void rerunInPlace(CostEvaluator const &costEvaluator, bool exhaustive);
    void improveInPlace(CostEvaluator const &costEvaluator);

    // Loads solution as the search's current one, for callers that change
    // it in place (through solution(), then update()) before rerun().
    void load(trova::Solution const &solution);

    [[nodiscard]] Solution &solution() { return solution_; }
    [[nodiscard]] Solution const &solution() const { return solution_; }

    [[nodiscard]] SearchSpace const &searchSpace() const
    {
        return searchSpace_;
    }

    [[nodiscard]] SearchSpace &searchSpace() { return searchSpace_; }

    // The sweep loop on the current search solution.
    void search(CostEvaluator const &costEvaluator);

    // Bookkeeping after a change of the given routes (either may be null).
    void update(Route *rU, Route *rV);
};
}  // namespace trova::search

#endif  // TROVA_LOCAL_SEARCH_H
