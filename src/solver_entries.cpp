// The solver: one call runs the whole iterated local search in C++.
#include "arguments.h"
#include "failures.h"
#include "convert.h"
#include "handles.h"
#include "interrupts.h"
#include "nalto_types.h"
#include "problem_data.h"
#include "random_number_generator.h"
#include "solver/solver.h"
#include "solution.h"

#include <cpp11/declarations.hpp>
#include <cpp11/doubles.hpp>
#include <cpp11/function.hpp>
#include <cpp11/integers.hpp>
#include <cpp11/list.hpp>
#include <cpp11/logicals.hpp>
#include <cpp11/named_arg.hpp>
#include <cpp11/sexp.hpp>
#include <cpp11/strings.hpp>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>

using namespace trova;
using namespace cpp11::literals;

namespace
{
// Reads a required entry as a double. Rf_isNumeric accepts integer, double and logical vectors but
// not factors, so TRUE arrives as 1. NULL has length 0 and is refused here, which is why optional
// entries are tested for NULL before this is called. NA passes through as a NaN, so callers that
// cannot use one must test for it.
double number(nalto::List const &params, char const *name)
{
    SEXP value = params.named(name);
    if (Rf_length(value) != 1 || !Rf_isNumeric(value))
        throw std::invalid_argument(std::string(name)
                                    + " must be a single number.");
    return Rf_asReal(value);
}

// A whole non-negative count; Inf means no limit.
std::uint64_t count(nalto::List const &params, char const *name)
{
    auto const value = number(params, name);
    // Positive infinity must be handled before the checks below, since it is not below 2^64 and
    // would be refused. Negative infinity falls through and is refused as negative.
    if (std::isinf(value) && value > 0)
        return UINT64_MAX;
    // Written as !(value >= 0) so that NaN, for which each ordered comparison is false, is refused
    // too. The upper bound is 2^64, the first double that does not fit; converting it or anything
    // larger would be undefined. So 3.0 gives 3, while 2.5 and -1 raise the error.
    if (!(value >= 0) || value != std::floor(value)
        || value >= 18446744073709551616.0)
        throw std::invalid_argument(std::string(name)
                                    + " must be a whole number >= 0 or Inf.");
    return static_cast<std::uint64_t>(value);
}

// Translates the R list into the solver's settings. Entries read without a NULL test are required,
// and a missing one raises an error that names it. Optional ones are assigned only when present,
// so an absent entry keeps the value SolverParams starts with.
search::SolverParams paramsOf(nalto::List const &params)
{
    search::SolverParams out;
    out.numNeighbours = count(params, "num_neighbours");
    out.minPerturbations = count(params, "min_perturbations");
    out.maxPerturbations = count(params, "max_perturbations");
    out.initialLoadPenalty = number(params, "load_penalty");
    out.initialTimeWarpPenalty = number(params, "tw_penalty");
    out.initialDistancePenalty = number(params, "dist_penalty");
    out.progressInterval = number(params, "progress_interval");
    out.acceptanceThreshold = number(params, "acceptance_threshold");
    out.thresholdHorizon = count(params, "threshold_horizon");
    out.restartAfter = count(params, "restart_after");

    // Optional: 0 constructed, 1 sweep, 2 regret, 3 random, 4 savings.
    if (params.named("start") != R_NilValue)
    {
        auto const start = number(params, "start");
        // The range test is negated so that NaN fails it, and the floor test refuses values such
        // as 1.5. Only then is the cast to the enumeration meaningful.
        if (!(start >= 0 && start <= 4) || start != std::floor(start))
            throw std::invalid_argument("start must be 0, 1, 2, 3 or 4.");
        out.start = static_cast<search::StartMethod>(static_cast<int>(start));
    }

    // Optional: a negative or missing share lets the solver choose.
    if (params.named("ruin_share") != R_NilValue)
        out.ruinShare = number(params, "ruin_share");
    if (params.named("ruin_mean_removed") != R_NilValue)
        out.ruinMeanRemoved = number(params, "ruin_mean_removed");
    if (params.named("fleet_phases") != R_NilValue)
        out.fleetPhases = number(params, "fleet_phases") != 0;
    if (params.named("swap_star") != R_NilValue)
        out.swapStar = number(params, "swap_star") != 0;
    if (params.named("fleet_phase_iterations") != R_NilValue)
        out.fleetPhaseIterations = count(params, "fleet_phase_iterations");
    if (params.named("fleet_interval") != R_NilValue)
        out.fleetInterval = count(params, "fleet_interval");
    if (params.named("threads") != R_NilValue)
        out.numThreads = count(params, "threads");
    if (params.named("epoch_iterations") != R_NilValue)
        out.epochIterations = count(params, "epoch_iterations");

    auto const seconds = number(params, "time_limit");
    // Zero and Inf are both accepted. NaN needs its own test because seconds < 0 is false for it.
    if (std::isnan(seconds) || seconds < 0)
        throw std::invalid_argument("time_limit must be >= 0 or Inf.");
    out.stop.maxSeconds = seconds;
    out.stop.maxIterations = count(params, "max_iterations");
    out.stop.maxNoImprovement = count(params, "max_no_improvement");

    auto const target = number(params, "target_cost");
    // NA stands for no target: the setting is then left as it was, and no conversion to a whole
    // cost is tried.
    if (!std::isnan(target))
        out.stop.targetCost = Cost(nalto::as_i64(target, "target_cost"));
    return out;
}

// Maps a stop reason to the text R receives. The pointers refer to string literals, so they stay
// valid for the whole program and need no freeing. Any reason not listed reads as "interrupted".
char const *reasonText(search::StopReason reason)
{
    switch (reason)
    {
        case search::StopReason::TIME:
            return "time";
        case search::StopReason::ITERATIONS:
            return "iterations";
        case search::StopReason::NO_IMPROVEMENT:
            return "no_improvement";
        case search::StopReason::TARGET:
            return "target";
        case search::StopReason::OUT_OF_MEMORY:
            return "out_of_memory";
        default:
            return "interrupted";
    }
}

// Turns the recorded history into four parallel columns, one row per entry in recorded order.
// Iterations and costs become doubles, which hold whole numbers beyond R's integer range. An empty
// history gives columns of length 0.
cpp11::writable::list historyOf(search::SolveResult const &result)
{
    auto const rows = static_cast<R_xlen_t>(result.history.size());
    cpp11::writable::doubles iteration(rows), elapsed(rows), cost(rows);
    cpp11::writable::logicals feasible(rows);
    for (R_xlen_t row = 0; row != rows; ++row)
    {
        auto const &entry = result.history[static_cast<std::size_t>(row)];
        iteration[row] = static_cast<double>(entry.iteration);
        elapsed[row] = entry.elapsed;
        cost[row] = static_cast<double>(entry.cost.get());
        feasible[row] = entry.feasible ? TRUE : FALSE;
    }
    return cpp11::writable::list({"iteration"_nm = iteration,
                                  "elapsed"_nm = elapsed,
                                  "cost"_nm = cost,
                                  "feasible"_nm = feasible});
}
}  // namespace

// Runs the solver on a problem. params is a named list of numbers; initial
// a solution handle or NULL; progress an R function called with the
// iteration, elapsed seconds, current and best cost, feasibility and the
// phase ("preparing" or "search"), which returns TRUE to ask for a stop, or
// NULL.
[[cpp11::register]] cpp11::list nalto_solve(SEXP data,
                                            SEXP initial,
                                            nalto::List params,
                                            nalto::IntScalar seed,
                                            SEXP progress)
{
    auto const &problem = nalto::fromHandle<ProblemData>(data);
    auto const solverParams = paramsOf(params);

    std::optional<Solution> start;
    // Copies the solution out of the handle, so the R object passed as initial keeps its own. With
    // NULL, start stays empty.
    if (initial != R_NilValue)
        start = nalto::fromHandle<Solution>(initial);

    // Checked before the solver is built, so a wrong argument fails at once and not at the first
    // progress report.
    if (progress != R_NilValue && !Rf_isFunction(progress))
        throw std::invalid_argument("progress must be a function or NULL.");

    // The cast wraps modulo 2^32, so negative seeds are usable and distinct: -1 becomes
    // 4294967295.
    RandomNumberGenerator rng(static_cast<std::uint32_t>(seed.value));

    // Links the two callbacks below: report sets it when R asks for a stop, and shouldStop reads
    // it. Both capture it by reference, so they must not be used after this function returns.
    bool stopRequested = false;
    nalto::InterruptPoll interrupted;
    auto const shouldStop = [&]
    {
        // The flag comes first, so once a stop was asked for, R is not polled for interrupts
        // again.
        return stopRequested || interrupted();
    };

    search::Solver::ProgressCallback report;
    if (progress != R_NilValue)
        report = [&](search::Progress const &now)
        {
            cpp11::function callback(progress);
            // Held in a cpp11::sexp so that R's garbage collector cannot take the answer before it
            // is read.
            cpp11::sexp const answer
                = callback(static_cast<double>(now.iteration),
                           now.elapsed,
                           static_cast<double>(now.currentCost.get()),
                           static_cast<double>(now.bestCost.get()),
                           now.bestFeasible,
                           now.preparing ? "preparing" : "search");
            // Comparing with TRUE makes NA count as no request, as does NULL, which Rf_asLogical
            // turns into NA. A progress function that returns nothing useful therefore lets the
            // search go on.
            if (Rf_asLogical(answer) == TRUE)
                stopRequested = true;
        };

    // Memory that runs out before a first solution exists is an error that
    // says so; after, the solver returns the best solution it has. The
    // error is raised once the failed run and its exception are gone, with
    // the message kept off the heap, so that what they held can go back
    // before R makes the condition.
    std::optional<search::SolveResult> solved;
    // A fixed buffer on the stack, so that writing the message needs no allocation when memory has
    // just run out. snprintf cuts longer texts to 511 characters and ends them with a zero byte.
    std::array<char, 512> failure{};
    try
    {
        // Built inside the try block, so running out of memory while preparing is caught as well,
        // and the solver is destroyed before a handler runs.
        search::Solver solver(problem, solverParams);
        solved.emplace(solver.solve(rng, start, shouldStop, report));
    }
    catch (OutOfMemory const &error)
    {
        std::snprintf(failure.data(), failure.size(), "%s", error.what());
    }
    catch (std::bad_alloc const &)
    {
        // A shipment counts as two stops, its pickup and its delivery: 10 clients and 3 shipments
        // make 16.
        std::snprintf(failure.data(),
                      failure.size(),
                      "Not enough memory to prepare the search of %zu stops.",
                      problem.numClients() + 2 * problem.numShipments());
    }
    // solved is empty exactly when a handler above ran, since other exceptions leave the function.
    // The dereference below needs a value, so this call must not return.
    if (!solved)
        nalto::signalOutOfMemory(failure.data());
    auto &result = *solved;

    auto const cost = static_cast<double>(result.cost.get());
    auto const feasible = result.feasible;
    auto const iterations = static_cast<double>(result.iterations);
    auto const elapsed = result.elapsed;
    auto const *reason = reasonText(result.reason);
    auto history = historyOf(result);
    // Moves the best solution into the handle instead of copying it. result.best must not be read
    // afterwards, while the other members of result, such as the weights below, are unaffected.
    // The cpp11::sexp protects the handle while the lists below are allocated.
    cpp11::sexp handle = nalto::makeSolutionHandle(
        std::make_unique<Solution>(std::move(result.best)));
    auto const &loadPenalties = result.weights.loadPenalties();
    // The final weights go back under the names that nalto_cost_evaluator_create takes, so R can
    // build an evaluator from them.
    cpp11::writable::list weights(
        {"load_penalties"_nm = cpp11::writable::doubles(loadPenalties.begin(),
                                                         loadPenalties.end()),
         "tw_penalty"_nm = result.weights.twPenalty(),
         "dist_penalty"_nm = result.weights.distPenalty()});

    return cpp11::writable::list({"solution"_nm = handle,
                                  "cost"_nm = cost,
                                  "is_feasible"_nm = feasible,
                                  "iterations"_nm = iterations,
                                  "elapsed"_nm = elapsed,
                                  "stop_reason"_nm = reason,
                                  "history"_nm = history,
                                  "weights"_nm = weights});
}
