// Local search: creation, runs and operator counts.
#include "convert.h"
#include "cost_evaluator.h"
#include "handles.h"
#include "interrupts.h"
#include "nalto_types.h"
#include "problem_data.h"
#include "random_number_generator.h"
#include "search/local_search.h"
#include "search/local_search_operator.h"
#include "search/neighbourhood.h"
#include "search/operator_set.h"
#include "search/perturbation.h"
#include "solution.h"

#include <cpp11/declarations.hpp>
#include <cpp11/list.hpp>
#include <cpp11/named_arg.hpp>

#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

using namespace trova;

namespace
{
using search::LocalSearch;
using search::NeighbourhoodParams;
using search::OperatorSet;
using search::PerturbationManager;
using search::PerturbationParams;
}  // namespace

namespace nalto
{
// Everything a local search handle owns. The search and the operators refer
// to this record's own problem data and perturbation manager, so members are
// destroyed in reverse order: the search first, the problem data last.
struct LocalSearchState
{
    std::shared_ptr<ProblemData const> data;
    std::shared_ptr<RandomNumberGenerator> rng;
    PerturbationManager perturbation;
    OperatorSet operators;
    LocalSearch search;

    LocalSearchState(ProblemData const &problem,
                     std::uint32_t seed,
                     std::size_t numNeighbours,
                     std::size_t minPerturbations,
                     std::size_t maxPerturbations)
        : data(std::make_shared<ProblemData const>(problem)),
          rng(std::make_shared<RandomNumberGenerator>(seed)),
          // The perturbation bounds are checked before the neighbour count.
          perturbation(PerturbationParams(minPerturbations, maxPerturbations)),
          operators(*data),
          search(*data,
                 trova::search::computeNeighbours(
                     *data, NeighbourhoodParams(0.2, numNeighbours, true)),
                 perturbation)
    {
        operators.addTo(search);
    }
};
}  // namespace nalto

namespace
{
// Clears the search's stop callback, which refers to the run's own poll.
struct StopCallbackReset
{
    LocalSearch &search;

    ~StopCallbackReset() { search.setStopCallback({}); }
};

// A solution handle may come from another instance. The search reads its
// routes as indices into its own problem data, so they must fit.
void checkFits(Solution const &solution, ProblemData const &data)
{
    std::vector<std::size_t> used(data.numVehicleTypes(), 0);
    for (auto const &route : solution.routes())
    {
        auto const type = route.vehicleType();
        if (type >= data.numVehicleTypes()
            || ++used[type] > data.vehicleType(type).numAvailable)
            throw std::invalid_argument(
                "Solution does not fit the local search's problem data.");

        for (auto const &visit : route.schedule())
        {
            auto const &activity = visit.activity();
            auto const bound
                = activity.type == ActivityType::DEPOT    ? data.numDepots()
                  : activity.type == ActivityType::CLIENT ? data.numClients()
                                                          : data.numShipments();
            if (activity.index >= bound)
                throw std::invalid_argument(
                    "Solution does not fit the local search's problem data.");
        }
    }
}
}  // namespace

[[cpp11::register]] SEXP nalto_local_search_create(
    SEXP data,
    nalto::IntScalar num_neighbours,
    nalto::IntScalar seed,
    nalto::IntScalar min_perturbations,
    nalto::IntScalar max_perturbations)
{
    auto const &problem = nalto::fromHandle<ProblemData>(data);
    auto state = std::make_unique<nalto::LocalSearchState>(
        problem,
        static_cast<std::uint32_t>(seed.value),
        nalto::asIndex(num_neighbours.value),
        nalto::asIndex(min_perturbations.value),
        nalto::asIndex(max_perturbations.value));
    return nalto::makeHandle(std::move(state));
}

[[cpp11::register]] SEXP nalto_local_search_run(SEXP local_search,
                                                SEXP solution,
                                                SEXP cost_evaluator,
                                                bool exhaustive,
                                                bool shuffle)
{
    auto &state = nalto::fromHandle<nalto::LocalSearchState>(local_search);
    if (shuffle)
        state.search.shuffle(*state.rng);

    auto const &evaluator = nalto::fromHandle<CostEvaluator>(cost_evaluator);
    auto const &initial = nalto::fromHandle<Solution>(solution);

    checkFits(initial, *state.data);
    if (evaluator.loadPenalties().size() != state.data->numLoadDimensions())
        throw std::invalid_argument(
            "Number of load penalties ("
            + std::to_string(evaluator.loadPenalties().size())
            + ") does not match the number of load dimensions ("
            + std::to_string(state.data->numLoadDimensions()) + ").");

    std::unique_ptr<Solution> result;
    {
        // The search asks after every stop it takes up, microseconds apart;
        // the poll reads the clock every 16 asks and asks R every 50 ms.
        nalto::InterruptPoll interrupted(16);
        state.search.setStopCallback(std::ref(interrupted));
        StopCallbackReset const reset{state.search};

        auto improved = state.search(initial, evaluator, exhaustive);
        if (!state.search.stopped())
            result = std::make_unique<Solution>(std::move(improved));
    }

    // An interrupted run leaves its partial result behind and the search
    // ready for the next run; R then interrupts as on any other Ctrl-C.
    if (!result)
        nalto::signalInterrupt();

    return nalto::makeSolutionHandle(std::move(result));
}

[[cpp11::register]] cpp11::list nalto_local_search_info(SEXP local_search)
{
    auto const &state
        = nalto::fromHandle<nalto::LocalSearchState>(local_search);

    using namespace cpp11::literals;
    return cpp11::writable::list({
        "num_unary_operators"_nm
        = nalto::lowBits(state.operators.unary().size()),
        "num_binary_operators"_nm
        = nalto::lowBits(state.operators.binary().size()),
    });
}
