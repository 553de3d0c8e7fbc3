#ifndef TROVA_OPERATOR_SET_H
#define TROVA_OPERATOR_SET_H

#include "local_search.h"
#include "local_search_operator.h"
#include "problem_data.h"
#include "route.h"

#include <memory>
#include <vector>

namespace trova::search
{
// The operators that suit an instance, created in one fixed order and owned
// together. Every caller that assembles a local search (the R interface, the
// solver, the benchmarks) registers the same operators in the same order;
// the solver adds its own after them.
class OperatorSet
{
  public:
    using UnaryOperator = LocalSearchOperator<Route::Node *>;
    using BinaryOperator = LocalSearchOperator<Route::Node *, Route::Node *>;

  private:
    std::vector<std::unique_ptr<UnaryOperator>> unary_;
    std::vector<std::unique_ptr<BinaryOperator>> binary_;

  public:
    // Creates the operators that support data, which must outlive them.
    explicit OperatorSet(ProblemData const &data);

    OperatorSet(OperatorSet const &) = delete;
    OperatorSet &operator=(OperatorSet const &) = delete;

    // Registers every operator with search, unary and binary lists each in
    // creation order. The set must outlive the search.
    void addTo(LocalSearch &search) const;

    [[nodiscard]] std::vector<std::unique_ptr<UnaryOperator>> const &unary()
        const
    {
        return unary_;
    }

    [[nodiscard]] std::vector<std::unique_ptr<BinaryOperator>> const &binary()
        const
    {
        return binary_;
    }
};
}  // namespace trova::search

#endif  // TROVA_OPERATOR_SET_H
