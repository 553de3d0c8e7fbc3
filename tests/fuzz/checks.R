# What a result must satisfy, and the calls that use a result further.
# A check returns the faults it finds as text (none: character()).

is_handle <- function(x) typeof(x) == "externalptr"

nonneg <- function(x) is.numeric(x) && length(x) >= 1L && !anyNA(x) && all(x >= 0)

# Off-diagonal matrix entries and fixed costs may be negative, and then so
# may distances, durations and costs: the child sets this for a case whose
# instance has such inputs, and only counts must be >= 0 then.
signed_inputs <- FALSE
signed_fields <- c("distance", "duration", "distance_cost", "duration_cost",
                   "fixed_vehicle_cost", "cost")

has_negative <- function(args) {
  any(vapply(args[c("distance", "duration", "vehicle_fixed_cost")], function(x) {
    is.numeric(x) && any(x < 0, na.rm = TRUE)
  }, logical(1)))
}

# Fields of a result that must be whole numbers >= 0 (a cost, a count).
check_nonneg <- function(what, list, fields) {
  if (signed_inputs) fields <- setdiff(fields, signed_fields)
  bad <- fields[!vapply(fields, function(f) nonneg(list[[f]]), logical(1))]
  if (length(bad)) sprintf("%s: %s not >= 0 (%s)", what, bad,
                           vapply(bad, function(f) describe(list[[f]]), "")) else character()
}

summary_fields <- c("num_routes", "num_trips", "num_clients", "num_shipments",
                    "num_missing_clients", "num_missing_groups", "num_missing_shipments",
                    "distance", "duration", "overtime", "distance_cost", "duration_cost",
                    "fixed_vehicle_cost", "excess_distance", "excess_load", "prizes",
                    "uncollected_prizes", "time_warp")

real_cost <- function(s) s$distance_cost + s$duration_cost + s$fixed_vehicle_cost + s$uncollected_prizes

# The penalised cost lies between the real cost and the real cost plus the
# untruncated penalties; it equals the real cost when nothing is violated.
# A route's penalised cost is clamped to 2^60, so past that the lower bound
# is the clamp.
check_penalised <- function(cost, s, weights) {
  if (!is.double(cost) || length(cost) != 1L || is.na(cost)) {
    return(sprintf("penalised_cost: not a number (%s)", describe(cost)))
  }
  faults <- if (cost < 0 && !signed_inputs) {
    sprintf("penalised_cost: negative (%s)", format(cost))
  } else character()
  if (!is.list(s) || signed_inputs || length(check_nonneg("summary", s, summary_fields))) {
    return(faults)
  }
  real <- real_cost(s)
  excess <- c(sum(s$excess_load), s$time_warp, s$excess_distance)
  w <- c(weights$load_penalties[1L], weights$tw_penalty, weights$dist_penalty)
  penalties <- sum(ifelse(excess > 0, excess * w, 0))
  slack <- 1e-9 * max(abs(real), 1) + 1
  # Costs saturate at the largest 64-bit integer (2^63 - 1, about 9.22e18)
  # instead of wrapping: a saturated cost is right whatever the parts add to.
  saturated <- cost >= 2^63 * (1 - 1e-12)
  if (cost < min(real, 2^60) - slack && !saturated) {
    faults <- c(faults, sprintf("penalised_cost %s below the real cost %s", format(cost), format(real)))
  }
  if (is.finite(penalties) && cost > real + penalties * (1 + 1e-9) + slack) {
    faults <- c(faults, sprintf("penalised_cost %s above real cost plus penalties %s",
                                format(cost), format(real + penalties)))
  }
  faults
}

check_summary <- function(s) {
  if (!is.list(s) || length(s) != 23L) return("solution_summary: not a list of 23")
  faults <- check_nonneg("solution_summary", s, summary_fields)
  if (isTRUE(s$is_feasible) && length(faults) == 0L &&
      (any(s$excess_load > 0) || s$time_warp > 0 || s$excess_distance > 0)) {
    faults <- c(faults, "solution_summary: feasible with violations")
  }
  faults
}

check_routes <- function(routes, s) {
  if (!is.list(routes)) return("solution_routes: not a list")
  faults <- character()
  for (r in routes) {
    for (f in setdiff(c("wait", "time_warp", "distance", "duration"),
                      if (signed_inputs) signed_fields)) {
      if (!nonneg(r[[f]])) faults <- c(faults, sprintf("solution_routes: %s not >= 0 (%s)", f, describe(r[[f]])))
    }
    if (anyNA(r$start_time) || anyNA(r$end_time) || any(r$end_time < r$start_time)) {
      faults <- c(faults, "solution_routes: a visit ends before it starts")
    }
  }
  if (is.list(s) && length(faults) == 0L && length(routes) == s$num_routes) {
    total <- sum(vapply(routes, function(r) r$distance, 0))
    if (abs(total - s$distance) > 1e-9 * max(total, 1)) {
      faults <- c(faults, sprintf("route distances sum to %s, the summary says %s", format(total), format(s$distance)))
    }
  }
  unique(faults)
}

check_problem_summary <- function(p, args) {
  if (!is.list(p)) return("problem_data_summary: not a list")
  counts <- grep("^num_", names(p), value = TRUE)
  faults <- check_nonneg("problem_data_summary", p, counts)
  if (!is.null(args) && is.numeric(args$vehicle_num_available)) {
    expected <- sum(as.double(args$vehicle_num_available))
    if (!identical(as.double(p$num_vehicles), expected)) {
      faults <- c(faults, sprintf("problem_data_summary: num_vehicles %s for fleets summing to %s",
                                  describe(p$num_vehicles), format(expected)))
    }
  }
  faults
}

check_solve <- function(out) {
  if (!is.list(out) || !is_handle(out$solution)) return("solve: no solution handle")
  faults <- character()
  if (!is.double(out$cost) || is.na(out$cost) || (out$cost < 0 && !signed_inputs)) {
    faults <- c(faults, sprintf("solve: cost %s", describe(out$cost)))
  }
  if (!signed_inputs && !nonneg(out$history$cost) && length(out$history$cost)) {
    faults <- c(faults, "solve: a negative cost in the history")
  }
  faults
}

# Distances from coordinates: a square matrix, one row per point, with
# whole non-negative entries and a zero diagonal.
check_coordinate_matrix <- function(m, args) {
  n <- length(args$x)
  if (!is.double(m) || !is.matrix(m) || !identical(dim(m), c(n, n))) {
    return("coordinate_matrix: not a square matrix with a row per point")
  }
  if (anyNA(m) || any(m < 0) || any(m != floor(m)) || any(diag(m) != 0)) {
    return("coordinate_matrix: entries that are NA, negative, fractional or off the zero diagonal")
  }
  character()
}

# One flag per profile; given matrices are shared exactly when equal, and
# computed ones at least at speed 1.
check_shared <- function(value, args) {
  if (!is.logical(value) || length(value) != 1L || is.na(value)) {
    return("problem_data_shared_matrices: not one TRUE or FALSE")
  }
  d <- args$distance
  t <- args$duration
  expected <- if (!is.null(d)) identical(dim(as.matrix(d)), dim(as.matrix(t))) && all(d == t) else
    if (identical(args$speed, 1)) TRUE else value
  if (!identical(value, expected)) sprintf("problem_data_shared_matrices: %s, expected %s", value, expected)
}

# The check of a routine's result; args are the arguments it got.
check_result <- function(routine, value, args) {
  switch(routine,
    hello = if (!is.character(value) || length(value) != 1L) "hello: not a string",
    cpp_standard = if (!identical(value, 20L)) "cpp_standard: not 20",
    has_cxx20 = if (!isTRUE(value)) "has_cxx20: not TRUE",
    handle_recipe = if (!is.integer(value) && !is.null(value)) "handle_recipe: not integer",
    coordinate_matrix = check_coordinate_matrix(value, args),
    rng_create = , problem_data_create = , problem_data_build = ,
    solution_random = , solution_from_routes = ,
    cost_evaluator_create = , local_search_create = , local_search_run =
      if (!is_handle(value)) sprintf("%s: not a handle", routine),
    problem_data_summary = check_problem_summary(value, NULL),
    problem_data_shared_matrices = check_shared(value, NULL),
    penalised_cost = if (!is.double(value) || length(value) != 1L || is.na(value) || value < 0)
      sprintf("penalised_cost: %s", describe(value)),
    solution_summary = check_summary(value),
    solution_routes = check_routes(value, NULL),
    solution_unplanned = if (!is.list(value)) "solution_unplanned: not a list",
    local_search_info = check_nonneg("local_search_info", value, names(value)),
    solve = check_solve(value)
  )
}

default_weights <- list(load_penalties = 20, tw_penalty = 6, dist_penalty = 6)

# Calls that use a good result, each a name and a function returning the
# faults found; they run like the case's own call (errors allowed).
follow_ups <- function(routine, value, args, world) {
  ce <- world$cost_evaluator
  solution_calls <- function(sol, ce, weights) list(
    solution_summary = function() check_summary(nalto:::nalto_solution_summary(sol)),
    penalised_cost = function() check_penalised(nalto:::nalto_penalised_cost(ce, sol),
                                                nalto:::nalto_solution_summary(sol), weights),
    solution_routes = function() check_routes(nalto:::nalto_solution_routes(sol),
                                              nalto:::nalto_solution_summary(sol)),
    solution_unplanned = function() check_result("solution_unplanned", nalto:::nalto_solution_unplanned(sol), NULL)
  )
  data_calls <- function(data, args) {
    state <- new.env()
    c(list(
      problem_data_summary = function() check_problem_summary(nalto:::nalto_problem_data_summary(data), args),
      problem_data_shared_matrices = function() check_shared(nalto:::nalto_problem_data_shared_matrices(data), args),
      solution_random = function() {
        state$sol <- nalto:::nalto_solution_random(data, nalto:::nalto_rng_create(5L))
        character()
      },
      solution_from_routes = function() {
        r <- routes_of(state$sol)
        again <- nalto:::nalto_solution_from_routes(data, r$routes, r$vehicle_types)
        if (!identical(nalto:::nalto_solution_summary(again), nalto:::nalto_solution_summary(state$sol)))
          "solution_from_routes: the rebuilt solution differs" else character()
      },
      penalised_cost = function() check_penalised(nalto:::nalto_penalised_cost(ce, state$sol),
                                                  nalto:::nalto_solution_summary(state$sol), default_weights),
      solution_routes = function() check_routes(nalto:::nalto_solution_routes(state$sol),
                                                nalto:::nalto_solution_summary(state$sol)),
      local_search_create = function() {
        state$ls <- nalto:::nalto_local_search_create(data, 8L, 1L, 1L, 4L)
        character()
      },
      local_search_run = function() {
        state$best <- nalto:::nalto_local_search_run(state$ls, state$sol, ce, TRUE, TRUE)
        check_summary(nalto:::nalto_solution_summary(state$best))
      },
      penalised_cost = function() check_penalised(nalto:::nalto_penalised_cost(ce, state$best),
                                                  nalto:::nalto_solution_summary(state$best), default_weights),
      solve = function() {
        params <- solve_params()
        params$max_iterations <- 10
        check_solve(nalto:::nalto_solve(data, NULL, params, 1L, NULL))
      }
    ))
  }
  switch(routine,
    problem_data_create = , problem_data_build = data_calls(value, args),
    rng_create = list(solution_random = function() {
      check_result("solution_random", nalto:::nalto_solution_random(world$data, value), NULL)
    }),
    solution_random = , solution_from_routes = , local_search_run =
      solution_calls(value, ce, default_weights),
    cost_evaluator_create = {
      weights <- args
      c(solution_calls(world$solution, value, weights),
        list(local_search_run = function() {
          best <- nalto:::nalto_local_search_run(world$local_search, world$solution, value, TRUE, FALSE)
          check_penalised(nalto:::nalto_penalised_cost(value, best),
                          nalto:::nalto_solution_summary(best), weights)
        }))
    },
    local_search_create = list(
      local_search_info = function() check_result("local_search_info", nalto:::nalto_local_search_info(value), NULL),
      local_search_run = function() {
        check_result("local_search_run", nalto:::nalto_local_search_run(value, world$solution, ce, TRUE, TRUE), NULL)
      }
    ),
    solve = c(solution_calls(value$solution, ce, default_weights), list(
      # Its own result is a valid initial solution for the same problem.
      solve = function() {
        params <- solve_params()
        params$max_iterations <- 5
        again <- tryCatch(nalto:::nalto_solve(args[[1L]], value$solution, params, 2L, NULL),
                          error = function(e) e)
        if (inherits(again, "error"))
          paste("solve refuses its own result as initial solution:", conditionMessage(again))
        else check_solve(again)
      })),
    list()
  )
}
