#' Solve a routing problem
#'
#' `solve(problem)` searches for the cheapest routes of a problem built by
#' [problem_data()] (or read by [read_vrplib()], [read_solomon()],
#' [read_li_lim()]) and returns a [nalto_result][nalto_result]: the best
#' solution found, its cost and how the search went. What you control:
#' how long it searches (`time_limit`, `max_iterations`,
#' `max_no_improvement`, `target_cost`), where it starts (`b`, a solution to
#' improve on, or `start`), its randomness (`seed`: the same problem, seed and
#' iteration limit give the same solution), how many independent runs it
#' makes and keeps the best of (`runs`), and whether it shows its progress
#' (`progress`). The result is never worse than `b`.
#'
#' It is a method of base R's [solve()] generic, so attaching nalto masks
#' nothing: `solve(problem)` solves a routing problem and `solve(matrix)`
#' still inverts a matrix; `?solve` offers both pages.
#'
#' Before the search, the solve looks for stops that no vehicle type could
#' serve even on a route of its own (see [check_problem()]) and warns about
#' them (class `nalto_warning_unservable`), once per call. An infeasible
#' result comes with a warning of class `nalto_warning_infeasible` that
#' names the routes at fault: the stops served late, the routes over their
#' capacity, shift, duration or distance.
#'
#' Pressing Ctrl-C (or Esc) stops the solve: the best solution found so far
#' is returned with a warning (class `nalto_warning_interrupted`), within a
#' fraction of a second at any moment. Stopped while the first solution is
#' built, the solve finishes it at once: the stops not yet placed go to
#' empty routes while there are any, then to the ends of the routes in turn,
#' so every required stop is routed, however badly.
#'
#' When memory runs out during the search, the best solution so far is
#' returned with a warning of class `nalto_warning_out_of_memory` (stop
#' reason `"out_of_memory"`); before a first solution exists, the solve
#' fails with an error of class `nalto_error_out_of_memory`.
#'
#' With `runs = k`, k independent solves with seeds `seed`, `seed + 1`, ...
#' run as futures of \pkg{future}, so they follow the user's
#' [future::plan()]: `plan(multisession)` uses the machine's cores and a
#' cluster plan spreads them over machines. `time_limit` bounds each run,
#' not the whole call: under the default sequential plan the runs go one
#' after another, and `solve()` says so once per session. The best result is
#' returned (feasible first, then cheapest), with one row per run in `$runs`
#' (seed, cost, feasibility, iterations, seconds and why it stopped); it does
#' not depend on the plan. Ctrl-C returns the best of the runs that
#' finished, with a warning; a run whose worker dies (killed, or out of
#' memory) is marked `"failed"` and the best of the others is returned, with
#' a warning of class `nalto_warning_runs_failed`. Problems and solutions
#' are sent to the workers as R objects and made again there.
#'
#' @section Threads: With `threads = k` one solve searches on k threads of
#'   the machine: each thread has its own local search, penalty weights
#'   and random numbers, and the problem is shared. They work in epochs of
#'   1,000 iterations each, after which the best solution of all is kept
#'   and every thread goes on from it. `max_iterations` then bounds each
#'   thread's iterations, and `$iterations` counts those of all threads; the
#'   same problem, seed, thread count and iteration limit give the same
#'   solution however loaded the machine is (under a time limit, how far
#'   each thread gets depends on the machine). R stays with the calling
#'   thread, which shows progress and answers Ctrl-C and the time limit for
#'   all threads. The default is one thread, the rule for packages on
#'   shared machines: to use more, give `threads` or set
#'   `options(nalto.threads = 4)`, up to the cores the machine has
#'   ([future::availableCores()]). `runs` and `threads` multiply: `runs = 2,
#'   threads = 4` under a plan of two workers uses eight cores, and a
#'   combination that asks for more threads than the machine has cores is
#'   refused with an error of class `nalto_error_argument_value`.
#'
#' @section The search: An iterated local search. On instances of 150 stops
#'   or more without shipments it ruins and recreates the current solution
#'   (removes strings of neighbouring stops from a few routes, or a whole
#'   short route, and inserts them again in a random order): at every
#'   iteration without time windows, at three in ten with them. Otherwise it
#'   perturbs it. Then it improves the result by local search (on instances
#'   without time windows, also exchanging clients between overlapping
#'   routes, each to its best place in the other), accepts slightly worse
#'   candidates now and then, adapts the penalty weights of excess load,
#'   time warp and excess distance so that about two thirds of the
#'   candidates are feasible (beyond 2,000 stops the excess load weight
#'   starts no lower than two mean round trips per unit of capacity, so that
#'   merging full routes never pays while it adapts), and keeps the best
#'   solution. Where every
#'   vehicle costs more than any trip (vehicles first, as [read_li_lim()]
#'   and `read_solomon(convention = "hierarchical")` build them), and on
#'   instances without shipments of fewer than 550 clients (with time
#'   windows, of at least 150), it also empties a short route of the best
#'   solution now and then and searches for a while with no route allowed
#'   to open, so that the fleet shrinks. Where vehicles come first and
#'   that stalls, an ejection pool takes turns with it, for up to a quarter
#'   of the time: it empties a route and inserts the stops left out only
#'   where routes stay feasible, ejecting others, the stops most often left
#'   out first. The whole search runs in C++; R is called back only to show
#'   progress.
#'
#' @param a A `nalto_problem_data` object.
#' @param b An optional initial `nalto_solution`: of this problem, of one
#'   of the same shape (the same numbers of clients, shipments, depots,
#'   vehicle types and vehicles of each type), or of another problem whose
#'   clients and shipments have ids (see the section Ids of
#'   [problem_data()]), such as the problem before a client was added or
#'   removed. Its routes are then carried over by those ids: stops that
#'   are gone are dropped, routes keep their vehicle types by id (or row),
#'   and new stops are left to the solver.
#' @param ... Refused: a misspelt argument name lands here, so it is an
#'   error that names it and the argument it most resembles.
#' @param time_limit Seconds the whole solve (each run, with `runs`) may
#'   take (default 5), counted from the call: neighbour lists, the first
#'   solution, its first descent and the search all fall within it: a number
#'   of at least 0, or `Inf` for no limit. The solve always returns at least its first solution.
#' @param max_iterations Iterations at most: a whole number of at least 0,
#'   or `Inf` for no limit.
#' @param max_no_improvement Stop after this many iterations in a row that
#'   do not improve the best solution: a whole number of at least 0, or
#'   `Inf` (the default) for no limit.
#' @param target_cost Stop once a feasible solution costs this much or less:
#'   a whole number (costs are whole) of magnitude below 2^53, or `NA` (the
#'   default) for no target.
#' @param seed Seed of the run, a whole number that fits an R integer; the
#'   same problem, seed and iteration limit give the same solution.
#' @param progress `TRUE` or `FALSE`: show a progress bar (interactive
#'   sessions by default); with several runs it counts the finished runs and
#'   shows the best cost so far.
#' @param runs Number of independent solves, a whole number of at least 1;
#'   the best is kept.
#' @param threads Threads of one solve, a whole number of at least 1
#'   (default: the option `nalto.threads`, else 1). See the section Threads.
#' @param start Where a solve without `b` starts: `"construct"` (default)
#'   builds routes by the savings method where capacities are the only
#'   limit, by a sweep around the depot with cheapest insertion otherwise,
#'   and on instances with time windows or shipments of up to 2,000 stops
#'   also by regret insertion, starting from the better; `"savings"`,
#'   `"sweep"` and `"regret"` force one method; `"random"` starts from a
#'   random solution (for comparison).
#' @param num_neighbours,min_perturbations,max_perturbations Parameters of
#'   the local search, as in [local_search()]; here `num_neighbours` may also
#'   be `Inf`, for lists of all other stops.
#' @section Errors: Arguments are checked before the solve starts: a bad
#'   value raises an error of class `nalto_error_argument` (with a subclass
#'   such as `nalto_error_argument_value`, or
#'   `nalto_error_argument_mismatch` for a `b` of another problem) that names
#'   it. Should the routing core still refuse the call, the error has class
#'   `nalto_error_internal` and gives the core's message.
#' @return A `nalto_result`: the best solution (`$solution`), its cost
#'   (`$cost`, penalised when infeasible at the weights of
#'   `$cost_evaluator`, so that `penalised_cost(result$cost_evaluator,
#'   result$solution)` gives it again), `$is_feasible`, `$iterations`,
#'   `$elapsed` seconds, `$stop_reason` and `$history`, a data frame with one
#'   row per improvement of the best solution. See [nalto_result] for its
#'   fields and methods.
#' @aliases solve
#' @examples
#' depots <- data.frame(x = 0, y = 0)
#' clients <- data.frame(x = c(3, 4, 0, -2), y = c(4, 0, 5, -3), delivery = c(2, 3, 2, 4))
#' xy <- rbind(c(0, 0), as.matrix(clients[, c("x", "y")]))
#' problem <- problem_data(depots, clients, data.frame(num_available = 3, capacity = 6),
#'                         distance = round(as.matrix(dist(xy))))
#' result <- solve(problem, time_limit = 0.2, seed = 1)
#' result
#' summary(result)
#' head(as.data.frame(result))
#' @method solve nalto_problem_data
#' @export
solve.nalto_problem_data <- function(a, b = NULL, ..., time_limit = 5, max_iterations = Inf,
                                     max_no_improvement = Inf, target_cost = NA_real_,
                                     seed = 1L, progress = interactive(), runs = 1L,
                                     threads = getOption("nalto.threads", 1L),
                                     num_neighbours = 20L, min_perturbations = 1L,
                                     max_perturbations = 25L,
                                     start = c("construct", "savings", "sweep", "regret", "random")) {
  problem <- a
  call <- environment()
  unknown_arguments(names(substitute(list(...)))[-1L], ...length(),
                    setdiff(names(formals()), c("a", "b", "...")), call)
  start <- choice_arg(start, c("construct", "savings", "sweep", "regret", "random"), "start",
                      call)
  runs <- count_arg(runs, "runs", call, min = 1, inf = FALSE)
  threads <- count_arg(threads, "threads", call, min = 1, inf = FALSE)
  check_oversubscribed(runs, threads, call)
  seed <- seed_arg(seed, runs, call)
  time_limit <- seconds_arg(time_limit, "time_limit", call)
  max_iterations <- count_arg(max_iterations, "max_iterations", call)
  max_no_improvement <- count_arg(max_no_improvement, "max_no_improvement", call)
  target_cost <- target_arg(target_cost, "target_cost", call)
  progress <- flag_arg(progress, "progress", call)
  num_neighbours <- count_arg(num_neighbours, "num_neighbours", call, min = 1)
  perturbations <- perturbations_arg(min_perturbations, max_perturbations, call)
  min_perturbations <- perturbations[[1L]]
  max_perturbations <- perturbations[[2L]]
  if (!is.null(b)) {
    handle_of(b, "nalto_solution", "b")
    b <- fitted_solution(b, problem, "b", "a", call)
  }
  # Said once per call: each run of several would say it again.
  warn_unservable(problem, call)
  if (runs > 1) {
    one <- function(run_seed) {
      quiet <- function(w) invokeRestart("muffleWarning")
      withCallingHandlers(
        solve.nalto_problem_data(problem, b, time_limit = time_limit,
                               max_iterations = max_iterations,
                               max_no_improvement = max_no_improvement,
                               target_cost = target_cost, seed = run_seed, progress = FALSE,
                               threads = threads, num_neighbours = num_neighbours,
                               min_perturbations = min_perturbations,
                               max_perturbations = max_perturbations, start = start),
        nalto_warning_unservable = quiet, nalto_warning_infeasible = quiet)
    }
    best <- solve_runs(one, seed + seq_len(runs) - 1L, progress, call)
    if (!best$is_feasible) warn_infeasible(best$solution, call)
    return(best)
  }
  initial <- if (is.null(b)) NULL else handle_of(b, "nalto_solution", "b")
  params <- solver_params(
    num_neighbours = num_neighbours, min_perturbations = min_perturbations,
    max_perturbations = max_perturbations, time_limit = time_limit,
    max_iterations = max_iterations, max_no_improvement = max_no_improvement,
    target_cost = target_cost, threads = threads,
    start = c(construct = 0L, sweep = 1L, regret = 2L, random = 3L, savings = 4L)[[start]]
  )

  bar <- NULL
  report <- NULL
  if (isTRUE(progress)) {
    bar <- cli::cli_progress_bar(
      "Solving", total = if (is.finite(time_limit)) time_limit else NA,
      format = "{cli::pb_spin} {cli::pb_bar} {round(cli::pb_current, 1)}s | {status}",
      .envir = environment()
    )
    status <- "preparing"
    report <- function(iteration, elapsed, current, best_cost, feasible, phase = "search") {
      # An interrupt inside this callback asks for a stop instead of
      # unwinding the solver, so that the best solution is kept.
      tryCatch({
        status <<- if (identical(phase, "preparing")) "preparing" else
          paste("best", format(best_cost, big.mark = ",", scientific = FALSE))
        cli::cli_progress_update(id = bar, set = min(elapsed, time_limit))
        FALSE
      }, interrupt = function(e) TRUE)
    }
  }

  out <- tryCatch(native(nalto_solve, handle_of(problem, "nalto_problem_data", "a"), initial,
                         params, seed, report),
                  nalto_error_out_of_memory = function(e) out_of_memory_abort(e, call))
  if (!is.null(bar)) cli::cli_progress_done(id = bar)
  if (identical(out$stop_reason, "interrupted")) {
    cli::cli_warn("Interrupted: returning the best solution found so far.",
                  class = "nalto_warning_interrupted")
  }
  if (identical(out$stop_reason, "out_of_memory")) {
    cli::cli_warn(c("Out of memory: returning the best solution found so far.",
                    i = "Free memory, or solve a smaller instance, to search longer."),
                  class = "nalto_warning_out_of_memory")
  }

  out$solution <- wrap(out$solution, "nalto_solution", problem = problem)
  # The weights the cost is priced at, so that it can be checked again.
  out$cost_evaluator <- do.call(cost_evaluator, out$weights)
  out$weights <- NULL
  out$history <- as.data.frame(out$history)
  if (!out$is_feasible) warn_infeasible(out$solution, call)
  structure(out, class = "nalto_result")
}

# `solve()` is base R's generic, whose `...` would swallow a misspelt
# argument and solve with the default: any argument there is refused,
# naming it and the known argument it most resembles.
unknown_arguments <- function(given, count, known, call) {
  if (count == 0L) return(invisible())
  if (is.null(given)) given <- rep("", count)
  named <- given[given != ""]
  if (length(named) == 0L) {
    abort(c("{.fn solve} takes one problem and one initial solution; {count} more argument{?s} {?was/were} given.",
                     i = "Name the others, e.g. {.code time_limit = 10}."),
                   class = c("nalto_error_unknown_argument", "nalto_error_argument"), call = call)
  }
  name <- named[1L]
  near <- closest_name(name, known)
  abort(c("{.arg {name}} is not an argument of {.fn solve}.",
                   i = if (!is.na(near)) "Did you mean {.arg {near}}?"
                       else "Its arguments are {.arg {known}}."),
                 class = c("nalto_error_unknown_argument", "nalto_error_argument"), call = call)
}

# The known name a misspelt one most resembles, ignoring case, dots and
# underscores: one that contains it or that it contains first (`time`,
# `iterations`), else the nearest by edit distance if that is close.
closest_name <- function(name, known) {
  plain <- function(x) gsub("[._]", "", tolower(x))
  distance <- utils::adist(plain(name), plain(known))[1L, ]
  within <- nchar(plain(name)) >= 3L &
    (grepl(plain(name), plain(known), fixed = TRUE) |
       vapply(plain(known), grepl, logical(1), x = plain(name), fixed = TRUE))
  if (any(within)) return(known[within][which.min(distance[within])])
  best <- which.min(distance)
  if (distance[best] <= max(2L, nchar(name) %/% 3L)) known[best] else NA_character_
}

# The seed as the native routine takes it: a whole number that an R
# integer holds, also for the last of several runs' seeds.
seed_arg <- function(seed, runs, call) {
  largest <- .Machine$integer.max
  ok <- is.numeric(seed) && length(seed) == 1L && is.finite(seed) && seed == trunc(seed) &&
    abs(seed) <= largest
  if (!ok) {
    abort(c("{.arg seed} must be a whole number from {-largest} to {largest}.",
                     x = if (is.numeric(seed) && length(seed) == 1L) "It is {format(seed, digits = 15)}."
                         else "It is {.obj_type_friendly {seed}}."),
                   class = c("nalto_error_argument_value", "nalto_error_argument"), call = call)
  }
  if (as.double(seed) + runs - 1 > largest) {
    abort("With {.code runs = {runs}}, {.arg seed} must be at most {largest - runs + 1}: each run takes the next seed.",
                   class = c("nalto_error_argument_value", "nalto_error_argument"), call = call)
  }
  as.integer(seed)
}

# The bounds of the number of stops perturbed: whole numbers, the first at
# most the second.
perturbations_arg <- function(min_perturbations, max_perturbations, call) {
  low <- count_arg(min_perturbations, "min_perturbations", call, inf = FALSE)
  high <- count_arg(max_perturbations, "max_perturbations", call, inf = FALSE)
  if (low > high) {
    argument_abort("{.arg min_perturbations} ({low}) must be at most {.arg max_perturbations} ({high}).",
                   call)
  }
  c(low, high)
}

# The solver's parameters as the native routine reads them: the defaults,
# with any given as arguments in their place. The benchmarks use it too.
solver_params <- function(...) {
  params <- list(
    num_neighbours = 20, min_perturbations = 1, max_perturbations = 25, load_penalty = 20,
    tw_penalty = 6, dist_penalty = 6, progress_interval = 0.25, acceptance_threshold = 0.001,
    threshold_horizon = 10000, restart_after = 10000, time_limit = 5, max_iterations = Inf,
    max_no_improvement = Inf, target_cost = NA_real_
  )
  given <- list(...)
  params[names(given)] <- lapply(given, as.double)
  params
}

# The best of several results (feasible first, then cheapest; ties go to
# the earlier seed), with one row per run.
best_of <- function(results, seeds) {
  feasible <- vapply(results, function(r) r$is_feasible, logical(1))
  cost <- vapply(results, function(r) r$cost, numeric(1))
  best <- results[[order(!feasible, cost)[1L]]]
  best$runs <- data.frame(seed = seeds, cost = cost, is_feasible = feasible,
                          iterations = vapply(results, function(r) r$iterations, numeric(1)),
                          elapsed = vapply(results, function(r) r$elapsed, numeric(1)),
                          stop_reason = vapply(results, function(r) r$stop_reason, ""))
  best
}

#' @export
print.nalto_result <- function(x, ...) {
  s <- solution_summary(x$solution)
  cost <- real_cost(x$solution, s)
  priced <- if (x$is_feasible) sprintf("cost %s (feasible)", big(x$cost))
            else sprintf("cost %s, objective %s with penalties (infeasible)", big(cost), big(x$cost))
  cat(sprintf("<nalto result: %s, %s, %s iterations in %.2f s, stopped by %s>\n", priced,
              count(s$num_routes, "route"), format(x$iterations, big.mark = ","), x$elapsed,
              gsub("_", " ", x$stop_reason)))
  parts <- c(distance = s$distance_cost, duration = s$duration_cost,
             fixed = s$fixed_vehicle_cost, uncollected_prizes = s$uncollected_prizes)
  cat(sprintf("Cost %s%s; distance %s, duration %s\n", big(cost), cost_parts_text(parts),
              big(s$distance), big(s$duration)))
  if (!is.null(x$runs)) cat(runs_line(x$runs), "\n", sep = "")
  units <- file_units_line(x$solution)
  if (!is.null(units)) cat(units, "\n", sep = "")
  invisible(x)
}

# "Best of 4 runs (costs 1,020 to 1,105; 3 feasible)", and what did not finish.
runs_line <- function(runs) {
  big <- function(v) format(v, big.mark = ",", scientific = FALSE, trim = TRUE)
  done <- !is.na(runs$cost)
  costs <- runs$cost[done]
  spread <- if (length(costs) > 1L) sprintf("costs %s to %s", big(min(costs)), big(max(costs)))
            else sprintf("cost %s", big(costs))
  missing <- sum(!done)
  sprintf("Best of %s (%s; %d feasible)%s", count(nrow(runs), "run"), spread,
          sum(runs$is_feasible[done]),
          if (missing) sprintf(", %d without a result", missing) else "")
}

#' @export
summary.nalto_result <- function(object, ...) {
  s <- solution_summary(object$solution)
  full <- summary(object$solution)
  structure(c(list(cost = object$cost, iterations = object$iterations,
                   elapsed = object$elapsed, stop_reason = object$stop_reason,
                   improvements = nrow(object$history),
                   file_units = file_units_line(object$solution)), s,
              list(objective = object$cost, real_cost = full$cost, cost_parts = full$cost_parts,
                   excess_stops = full$violations[["excess_stops"]], routes = full$routes)),
            class = "summary.nalto_result")
}

#' @export
print.summary.nalto_result <- function(x, ...) {
  if (x$is_feasible) {
    cat(sprintf("Objective %s: the cost, feasible\n", big(x$objective)))
  } else if (x$objective != x$real_cost) {
    cat(sprintf("Objective %s: the cost %s plus penalties %s for the violations, infeasible\n",
                big(x$objective), big(x$real_cost), big(x$objective - x$real_cost)))
  } else {
    # Only required stops left out, which carry no penalty.
    cat(sprintf("Objective %s: the cost, infeasible (required stops or groups left out)\n", big(x$objective)))
  }
  cat(sprintf("Cost %s%s\n", big(x$real_cost), cost_parts_text(x$cost_parts)))
  v <- c(excess_load = sum(x$excess_load), time_warp = x$time_warp,
         excess_distance = x$excess_distance, excess_stops = x$excess_stops)
  v <- v[v != 0]
  if (length(v)) cat(sprintf("Violations: %s\n", paste(names(v), big(v), collapse = ", ")))
  cat(sprintf("Routes %d, trips %d, distance %s, duration %s\n", x$num_routes, x$num_trips,
              big(x$distance), big(x$duration)))
  cat(sprintf("Missing: %s, %s, %s\n", count(x$num_missing_clients, "client"),
              count(x$num_missing_groups, "group"), count(x$num_missing_shipments, "shipment")))
  cat(sprintf("%s iterations in %.2f s (stopped by %s), %s of the best\n",
              format(x$iterations, big.mark = ","), x$elapsed, gsub("_", " ", x$stop_reason),
              count(x$improvements, "improvement")))
  if (!is.null(x$file_units)) cat(x$file_units, "\n", sep = "")
  if (!is.null(x$routes)) print_route_table(x$routes)
  invisible(x)
}
