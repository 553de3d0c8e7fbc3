#' Create solutions
#'
#' `random_solution()` draws a random solution from a generator, which it
#' advances. `solution_from_routes()` builds a solution from routes described
#' as activity lists: each route is a list or data frame with integer columns
#' `type` (0 depot, i.e. a reload; 1 client; 2 pickup; 3 delivery) and `idx`
#' (the 0-based depot, client or shipment index). Start and end depots come
#' from the route's vehicle type and are not listed.
#'
#' @param problem A `nalto_problem_data` object.
#' @param rng A `nalto_rng` object from [rng()].
#' @param routes A list of route descriptions.
#' @param vehicle_types Integer vector: the 0-based vehicle type of each route.
#' @return A `nalto_solution` object.
#' @export
random_solution <- function(problem, rng) {
  wrap(nalto_solution_random(handle_of(problem, "nalto_problem_data"),
                             handle_of(rng, "nalto_rng")), "nalto_solution", problem = problem)
}

#' @rdname random_solution
#' @export
solution_from_routes <- function(problem, routes, vehicle_types = rep(0L, length(routes))) {
  wrap(nalto_solution_from_routes(handle_of(problem, "nalto_problem_data"), routes,
                                  as.integer(vehicle_types)), "nalto_solution", problem = problem)
}

#' Price solutions with a penalised cost
#'
#' The penalised cost adds to the real costs (distance, duration, fixed
#' vehicle costs) and the uncollected prizes the excess load, time warp and
#' excess distance, each weighted by its penalty and truncated toward zero.
#'
#' @param load_penalties Weight per unit of excess load, one per load
#'   dimension (instances built by [problem_data()] have one).
#' @param tw_penalty Weight per unit of time warp.
#' @param dist_penalty Weight per unit of excess distance.
#' @param cost_evaluator A `nalto_cost_evaluator` object.
#' @param solution A `nalto_solution` object.
#' @return `cost_evaluator()` gives a `nalto_cost_evaluator` object;
#'   `penalised_cost()` a whole number (a double).
#' @export
cost_evaluator <- function(load_penalties = 1, tw_penalty = 1, dist_penalty = 1) {
  args <- list(as.double(load_penalties), tw_penalty, dist_penalty)
  wrap(do.call(nalto_cost_evaluator_create, args), "nalto_cost_evaluator", recipe = args)
}

#' @rdname cost_evaluator
#' @export
penalised_cost <- function(cost_evaluator, solution) {
  nalto_penalised_cost(handle_of(cost_evaluator, "nalto_cost_evaluator"),
                       handle_of(solution, "nalto_solution"))
}

#' Read a solution
#'
#' `solution_summary()` gives the solution's figures, `solution_routes()` one
#' list per route with its full schedule (start and end depots included), and
#' `solution_unplanned()` the clients and shipment ends it leaves undone.
#'
#' @param solution A `nalto_solution` object.
#' @return Named lists; see the package README for their fields.
#' @export
solution_summary <- function(solution) {
  nalto_solution_summary(handle_of(solution, "nalto_solution"))
}

#' @rdname solution_summary
#' @export
solution_routes <- function(solution) {
  nalto_solution_routes(handle_of(solution, "nalto_solution"))
}

#' @rdname solution_summary
#' @export
solution_unplanned <- function(solution) {
  nalto_solution_unplanned(handle_of(solution, "nalto_solution"))
}

#' @export
print.nalto_solution <- function(x, ...) {
  s <- solution_summary(x)
  cat(sprintf("<nalto solution: %d routes, %d clients, distance %g, %s>\n",
              s$num_routes, s$num_clients, s$distance,
              if (s$is_feasible) "feasible" else "infeasible"))
  invisible(x)
}
