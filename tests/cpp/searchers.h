#ifndef TROVA_TESTS_SEARCHERS_H
#define TROVA_TESTS_SEARCHERS_H

// The local search of the local-optimality tests: its own perturbation
// manager, the five exchange operators and the operators a test checks.

#include "problem_data.h"
#include "search/exchange.h"
#include "search/local_search.h"
#include "search/neighbourhood.h"
#include "search/perturbation.h"

namespace searchers
{
// Every client a neighbour of every other, so that the search tries every V.
inline trova::search::Neighbours allNeighbours(trova::ProblemData const &data)
{
    return trova::search::computeNeighbours(
        data, trova::search::NeighbourhoodParams(0.2, data.numClients(), true));
}

// No operators beyond the exchange ones.
struct NoOps
{
    explicit NoOps(trova::ProblemData const &) {}
    void addTo(trova::search::LocalSearch &) {}
};

// Ops holds the test's own operators: built from the data, added by
// addTo(localSearch) after the exchange operators.
template <typename Ops = NoOps> struct Searcher
{
    trova::search::PerturbationManager manager{
        trova::search::PerturbationParams(1, 6)};
    trova::search::Relocate<1> relocate1;
    trova::search::Relocate<2> relocate2;
    trova::search::Swap<1, 1> swap11;
    trova::search::Swap<2, 1> swap21;
    trova::search::Swap<2, 2> swap22;
    Ops ops;
    trova::search::LocalSearch localSearch;  // last: it uses the operators

    Searcher(trova::ProblemData const &data,
             trova::search::Neighbours const &neighbours)
        : relocate1(data),
          relocate2(data),
          swap11(data),
          swap21(data),
          swap22(data),
          ops(data),
          localSearch(data, neighbours, manager)
    {
        localSearch.addOperator(relocate1);
        localSearch.addOperator(relocate2);
        localSearch.addOperator(swap11);
        localSearch.addOperator(swap21);
        localSearch.addOperator(swap22);
        ops.addTo(localSearch);
    }

    explicit Searcher(trova::ProblemData const &data)
        : Searcher(data, allNeighbours(data))
    {
    }
};
}  // namespace searchers

#endif  // TROVA_TESTS_SEARCHERS_H
