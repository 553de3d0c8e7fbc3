# What a result of solve() must satisfy. `ctx` holds the problem, the
# re-check's instance (recheck_instance()), the tolerance of its arithmetic
# and the number of load dimensions; `initial` is the b given, or NULL.
# Gives the faults found, none for a good result.

# The weights the solver prices an infeasible best solution at: solve()
# starts every search from the default penalty weights.
initial_weights <- function(num_dims) {
  p <- nalto:::solver_params()
  cost_evaluator(load_penalties = rep(p$load_penalty, num_dims), tw_penalty = p$tw_penalty,
                 dist_penalty = p$dist_penalty)
}

# Equality of two costs, with a relative slack where the instance's values
# or the sums themselves pass 2^52, beyond which R's doubles are not whole.
close_enough <- function(tolerance) {
  function(a, b) {
    slack <- max(tolerance, if (max(abs(a), abs(b)) >= 2^52) 1e-12 else 0)
    isTRUE(abs(a - b) <= slack * max(abs(a), abs(b)))
  }
}

stop_reasons <- c("time", "iterations", "no_improvement", "target", "interrupted")

check_solve_result <- function(res, ctx, args, initial = NULL) {
  faults <- character()
  fault <- function(...) faults <<- c(faults, sprintf(...))
  if (!inherits(res, "nalto_result")) return(sprintf("the result is of class %s", class(res)[1L]))
  if (!inherits(res$solution, "nalto_solution")) return("the result has no nalto_solution")
  near <- close_enough(ctx$tolerance)
  if (!is.numeric(res$cost) || length(res$cost) != 1L || !is.finite(res$cost) || res$cost < 0) {
    fault("cost %s is not a finite number >= 0", format(res$cost))
  }
  if (!isTRUE(res$is_feasible) && !isFALSE(res$is_feasible)) fault("is_feasible is %s", format(res$is_feasible))
  if (!isTRUE(res$stop_reason %in% stop_reasons)) fault("stop reason %s", format(res$stop_reason))
  # The limit bounds each thread's iterations; the result counts them all.
  max_iterations <- if (is.null(args$max_iterations)) Inf else args$max_iterations
  max_iterations <- max_iterations * (if (is.null(args$threads)) 1 else args$threads)
  if (!isTRUE(res$iterations >= 0 && res$iterations <= max_iterations)) {
    fault("%s iterations with max_iterations %s", format(res$iterations), format(max_iterations))
  }
  if (identical(res$stop_reason, "target") &&
      !(res$is_feasible && isTRUE(res$cost <= args$target_cost))) {
    fault("stopped by the target cost %s at cost %s%s", format(args$target_cost), format(res$cost),
          if (res$is_feasible) "" else " (infeasible)")
  }
  if (length(faults)) return(faults)

  sol <- res$solution
  s <- solution_summary(sol)
  if (!identical(s$is_feasible, res$is_feasible)) {
    fault("is_feasible %s but the summary says %s", res$is_feasible, s$is_feasible)
  }
  # $cost is penalised at the weights the result reports (where vehicles
  # come first, the solver raises them from the defaults).
  weights <- res$cost_evaluator
  if (!inherits(weights, "nalto_cost_evaluator")) return("the result has no cost_evaluator")
  priced <- penalised_cost(weights, sol)
  real <- summary(sol)$cost
  at_defaults <- identical(res$cost, penalised_cost(initial_weights(ctx$num_dims), sol))
  if (!identical(res$cost, priced)) {
    fault("cost %s is not the penalised cost %s at the weights the result reports",
          format(res$cost, digits = 17), format(priced, digits = 17))
  }
  if (!(priced >= real)) {
    fault("penalised cost %s is below the real cost %s", format(priced, digits = 17),
          format(real, digits = 17))
  }
  if (res$is_feasible && !identical(res$cost, real)) {
    fault("feasible, but cost %s is not the real cost %s of the summary", format(res$cost), format(real))
  }

  rs <- routes(sol)
  types <- route_vehicle_types(sol)
  check <- recheck_solution(ctx$instance, rs, types, tolerance = ctx$tolerance)
  for (f in check$faults) fault("re-check: %s", f)
  if (res$is_feasible && !check$feasible) {
    fault("feasible, but the re-check finds: %s", paste(check$violations, collapse = "; "))
  }
  if (!res$is_feasible && check$feasible && length(check$faults) == 0L) {
    fault("infeasible, but the re-check finds it feasible (cost %s)", format(check$cost))
  }
  if (res$is_feasible && check$feasible && !is.na(check$cost) && !near(check$cost, res$cost)) {
    fault("feasible at cost %s, but the re-check's real cost is %s", format(res$cost, digits = 17),
          format(check$cost, digits = 17))
  }
  unplanned <- solution_unplanned(sol)
  visited <- unlist(lapply(rs, function(r) { k <- route_stops(r); k$id[k$kind == "client"] }))
  if (!setequal(c(visited, unplanned$clients), seq_len(ctx$instance$num_clients)) ||
      length(visited) + length(unplanned$clients) != ctx$instance$num_clients) {
    fault("visited and unplanned clients do not partition the clients")
  }

  # The same routes rebuilt through solution() price the same.
  again <- tryCatch(penalised_cost(weights, solution(ctx$problem, rs, types)),
                    error = function(e) paste("solution() refuses the routes:", conditionMessage(e)))
  if (is.character(again)) fault("%s", again)
  else if (!identical(again, priced)) fault("rebuilt from its routes the solution costs %s, not %s", format(again), format(priced))

  # Never worse than the given initial solution (of this very problem: one
  # of another is made again in it first).
  if (!is.null(initial) && identical(initial$problem, ctx$problem)) {
    b <- solution_summary(initial)
    if (b$is_feasible) {
      b_cost <- b$distance_cost + b$duration_cost + b$fixed_vehicle_cost + b$uncollected_prizes
      if (!res$is_feasible || res$cost > b_cost) {
        fault("worse than the feasible initial solution: cost %s%s, initial %s", format(res$cost),
              if (res$is_feasible) "" else " (infeasible)", format(b_cost))
      }
    } else if (!res$is_feasible && res$cost > penalised_cost(weights, initial)) {
      fault("worse than the infeasible initial solution: cost %s, initial %s", format(res$cost),
            format(penalised_cost(weights, initial)))
    }
  }
  attr(faults, "at_defaults") <- at_defaults
  attr(faults, "features") <- if (check$feasible) check$features else character()
  faults
}

# The core's verdict on any solution (feasible or not, and its real cost)
# against the re-check's: random solutions break every constraint.
check_solution_verdict <- function(sol, ctx) {
  s <- solution_summary(sol)
  check <- recheck_solution(ctx$instance, routes(sol), route_vehicle_types(sol), tolerance = ctx$tolerance)
  faults <- sprintf("re-check: %s", check$faults)
  if (length(faults)) return(faults)
  if (!identical(s$is_feasible, check$feasible)) {
    return(sprintf("the summary says %s, the re-check %s%s", if (s$is_feasible) "feasible" else "infeasible",
                   if (check$feasible) "feasible" else "infeasible: ", paste(check$violations, collapse = "; ")))
  }
  real <- s$distance_cost + s$duration_cost + s$fixed_vehicle_cost + s$uncollected_prizes
  if (check$feasible && !close_enough(ctx$tolerance)(real, check$cost)) {
    return(sprintf("feasible at real cost %s, but the re-check's is %s", format(real, digits = 17),
                   format(check$cost, digits = 17)))
  }
  character()
}
