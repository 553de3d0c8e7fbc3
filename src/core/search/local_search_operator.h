#ifndef TROVA_LOCAL_SEARCH_OPERATOR_H
#define TROVA_LOCAL_SEARCH_OPERATOR_H

#include "cost_evaluator.h"
#include "measure.h"
#include "problem_data.h"
#include "route.h"

#include <cstdint>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>

namespace trova::search
{
class Solution;

// What evaluate() reports for a move that does not apply to its arguments.
inline constexpr std::pair<Cost, bool> REFUSED_MOVE = {Cost(0), false};

// What an operator that chooses among candidates reports when none of them
// improves.
inline constexpr std::pair<Cost, bool> NO_IMPROVING_MOVE
    = {Cost(UNBOUNDED), false};

// A delta with its improving flag: improving when below zero.
[[nodiscard]] inline std::pair<Cost, bool> moveResult(Cost delta)
{
    return {delta, delta < Cost(0)};
}

// A neighbourhood move of the local search, over one node U (unary) or over
// a node U and a second node V (binary). The two argument lists give two
// unrelated base classes with the same interface.
//
// evaluate() returns the change of the solution's penalised cost that the
// move would cause and whether the move improves, that is whether the delta
// is below zero. A refused move reports (0, false). A negative delta is
// exact; a non-negative one may be a lower bound, as the costing stops once
// the running delta is no longer negative. apply() performs the move that
// the preceding evaluate() on the same arguments found improving; it changes
// the routes only through Route::insert, remove and swap, and leaves their
// caches to the caller.
template <typename... Args> class LocalSearchOperator
{
    static_assert(
        std::is_same_v<
            std::tuple<Args...>,
            std::tuple<
                Route::Node
                    *>> || std::is_same_v<std::tuple<Args...>, std::tuple<Route::Node *, Route::Node *>>,
        "Operators are unary or binary over route nodes.");

  protected:
    ProblemData const &data_;
    std::uint64_t numEvaluated_ = 0;
    mutable std::uint64_t numApplied_ = 0;  // apply() is const

  public:
    explicit LocalSearchOperator(ProblemData const &data)
        : data_(data)
    {
    }

    LocalSearchOperator(LocalSearchOperator const &) = delete;
    LocalSearchOperator &operator=(LocalSearchOperator const &) = delete;

    // The delta of the move and whether it improves. Counts every call,
    // refused moves included.
    [[nodiscard]] virtual std::pair<Cost, bool> evaluate(
        Args... args, CostEvaluator const &costEvaluator)
        = 0;

    virtual void apply(Args... args) const = 0;

    // Prepares for one run of the local search. Overrides reset the
    // counters too.
    virtual void init([[maybe_unused]] Solution &solution)
    {
        numEvaluated_ = 0;
        numApplied_ = 0;
    }

    [[nodiscard]] virtual std::string_view name() const = 0;

    // The given route has changed and its caches are up to date.
    virtual void update([[maybe_unused]] Route const *route) {}

    virtual ~LocalSearchOperator() = default;

    [[nodiscard]] ProblemData const &data() const { return data_; }

    // Calls of evaluate() and apply() since the last init().
    [[nodiscard]] std::uint64_t numEvaluated() const { return numEvaluated_; }
    [[nodiscard]] std::uint64_t numApplied() const { return numApplied_; }
};

// A move over two whole routes, taken up once a sweep over the stops finds
// nothing more: apply() makes the best improving change it finds between
// the two routes and returns the two nodes it moved (none when it found
// nothing). Like apply() of the node operators, it changes the routes only
// through Route::insert, remove and swap, and leaves their caches to the
// caller.
class RouteOperator
{
  protected:
    ProblemData const &data_;
    std::uint64_t numEvaluated_ = 0;
    std::uint64_t numApplied_ = 0;

  public:
    explicit RouteOperator(ProblemData const &data)
        : data_(data)
    {
    }

    RouteOperator(RouteOperator const &) = delete;
    RouteOperator &operator=(RouteOperator const &) = delete;

    using Moved = std::pair<Route::Node *, Route::Node *>;

    virtual Moved apply(Route &first,
                        Route &second,
                        CostEvaluator const &costEvaluator)
        = 0;

    // Prepares for one run of the local search and resets the counters.
    virtual void init()
    {
        numEvaluated_ = 0;
        numApplied_ = 0;
    }

    [[nodiscard]] virtual std::string_view name() const = 0;

    virtual ~RouteOperator() = default;

    // Pairs of routes taken up and moves made since the last init().
    [[nodiscard]] std::uint64_t numEvaluated() const { return numEvaluated_; }
    [[nodiscard]] std::uint64_t numApplied() const { return numApplied_; }
};
}  // namespace trova::search

#endif  // TROVA_LOCAL_SEARCH_OPERATOR_H
