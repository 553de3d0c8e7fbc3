#' Improve solutions by local search
#'
#' `local_search()` builds a reusable local search for one instance: the
#' granular neighbourhoods (the `num_neighbours` nearest stops of every client
#' and shipment), a seeded generator, the perturbation bounds and the operators
#' that suit the instance. `improve()` runs it on a solution and returns the
#' local optimum as a new solution; the input solution is not changed. With
#' `exhaustive = TRUE` every stop is examined and no perturbation is made;
#' otherwise a drawn number of stops (between the two bounds, redrawn at each
#' shuffle) around the first stops of the shuffled order is taken out or put
#' in first, and the search concentrates there. `shuffle = TRUE` reshuffles
#' the stop order, the operator order and the number of perturbations before
#' the run.
#'
#' The operators relocate and exchange one or two stops, exchange the ends of
#' two routes, add and remove reloads at reload depots, insert, remove and
#' replace optional clients and shipments, choose which client of a group is
#' visited, and move whole shipments; only those that can act on the instance
#' are registered.
#'
#' Pressing Ctrl-C (or Esc) interrupts `improve()` within a fraction of a
#' second, as it interrupts any R call; the search, the solution and every
#' other object stay usable.
#'
#' @param problem A `nalto_problem_data` object.
#' @param num_neighbours Length of each neighbour list: a whole number of at
#'   least 1, or `Inf` for lists of all other stops.
#' @param seed Seed of the search's own generator, a whole number that fits
#'   an R integer.
#' @param min_perturbations,max_perturbations Bounds of the number of stops
#'   perturbed by a non-exhaustive run: whole numbers of at least 0, the
#'   first at most the second.
#' @param search A `nalto_local_search` object.
#' @param solution A `nalto_solution` object of the search's problem (or
#'   of one of the same shape).
#' @param cost_evaluator A `nalto_cost_evaluator` object, with one load
#'   penalty per load dimension of the problem.
#' @param exhaustive `TRUE` or `FALSE`: examine everything, without
#'   perturbation.
#' @param shuffle `TRUE` or `FALSE`: reshuffle before the run.
#' @section Errors: Bad arguments raise errors of class
#'   `nalto_error_argument` that name them; a solution of another problem,
#'   or an evaluator with another number of load penalties, raises
#'   `nalto_error_argument_mismatch`.
#' @return `local_search()`: a `nalto_local_search` object; `improve()`: a
#'   `nalto_solution`; `local_search_info()`: the numbers of unary and binary
#'   operators registered.
#' @examples
#' depots <- data.frame(x = 0, y = 0)
#' clients <- data.frame(x = c(3, 4, 0, -2), y = c(4, 0, 5, -3), delivery = c(2, 3, 2, 4))
#' problem <- problem_data(depots, clients, data.frame(num_available = 3, capacity = 6))
#' search <- local_search(problem, num_neighbours = 4, seed = 1)
#' start <- random_solution(problem, rng(1))
#' weights <- cost_evaluator(load_penalties = 20, tw_penalty = 6, dist_penalty = 6)
#' best <- improve(search, start, weights)
#' c(before = penalised_cost(weights, start), after = penalised_cost(weights, best))
#' local_search_info(search)
#' @export
local_search <- function(problem, num_neighbours = 40L, seed = 1L,
                         min_perturbations = 1L, max_perturbations = 25L) {
  call <- environment()
  data <- handle_of(problem, "nalto_problem_data")
  # A list longer than the stops is all of them, so longer ones are the
  # longest an R integer holds.
  num_neighbours <- min(count_arg(num_neighbours, "num_neighbours", call, min = 1),
                        .Machine$integer.max)
  seed <- seed_arg(seed, 1L, call)
  perturbations <- perturbations_arg(min_perturbations, max_perturbations, call)
  wrap(native(nalto_local_search_create, data, as.integer(num_neighbours), seed,
              as.integer(perturbations[[1L]]), as.integer(perturbations[[2L]])),
       "nalto_local_search", problem = problem)
}

#' @rdname local_search
#' @export
improve <- function(search, solution, cost_evaluator, exhaustive = TRUE, shuffle = FALSE) {
  call <- environment()
  handles <- list(handle_of(search, "nalto_local_search"), handle_of(solution, "nalto_solution"),
                  handle_of(cost_evaluator, "nalto_cost_evaluator"))
  exhaustive <- flag_arg(exhaustive, "exhaustive", call)
  shuffle <- flag_arg(shuffle, "shuffle", call)
  if (!is.null(search$problem)) {
    solution <- fitted_solution(solution, search$problem, "solution", "search", call)
    handles[[2L]] <- handle_of(solution, "nalto_solution")
    check_penalties(cost_evaluator, search$problem, "cost_evaluator", call)
  }
  wrap(native(nalto_local_search_run, handles[[1L]], handles[[2L]], handles[[3L]], exhaustive,
              shuffle), "nalto_solution", problem = search$problem)
}

#' @rdname local_search
#' @export
local_search_info <- function(search) {
  native(nalto_local_search_info, handle_of(search, "nalto_local_search"))
}
