# ---- the result of a solve -----------------------------------------------------

#' The result of a solve
#'
#' [solve()] returns a `nalto_result`: a list with the best solution found
#' and how the search went.
#'
#' @section Fields:
#' \describe{
#'   \item{`solution`}{The best solution, a `nalto_solution`: see
#'     [as.data.frame.nalto_solution()] for its stop table,
#'     [routes()] for its routes as vectors of ids, [summary.nalto_solution()]
#'     for its costs and violations, [plot.nalto_solution()] and
#'     [routes_sf()] to draw it, [write_solution()] to save it.}
#'   \item{`cost`}{Its cost: the objective the search minimised. For a
#'     feasible solution it is the real cost (distance and duration costs,
#'     fixed vehicle costs and uncollected prizes); for an infeasible one
#'     it adds the penalties of its excess load, time warp and excess
#'     distance, so it may exceed the cost `summary()` shows.}
#'   \item{`is_feasible`}{`TRUE` when the solution breaks no constraint.}
#'   \item{`iterations`}{The number of iterations of the search.}
#'   \item{`elapsed`}{Seconds the solve took.}
#'   \item{`stop_reason`}{Why it stopped: `"time"` (`time_limit`),
#'     `"iterations"` (`max_iterations`), `"no_improvement"`
#'     (`max_no_improvement`), `"target"` (`target_cost`) or
#'     `"interrupted"` (Ctrl-C).}
#'   \item{`history`}{A data frame with one row per improvement of the best
#'     solution: `iteration`, `elapsed` (seconds), `cost` and `feasible`.}
#'   \item{`runs`}{With `runs > 1` only: a data frame with one row per run,
#'     `seed`, `cost`, `is_feasible`, `iterations`, `elapsed` and
#'     `stop_reason`.}
#' }
#'
#' @section Methods:
#' \describe{
#'   \item{`print(x)`}{Two lines: the cost (and, for an infeasible
#'     solution, the objective: the cost with the penalties), feasibility,
#'     the number of routes, iterations and seconds, and why the search
#'     stopped; then the parts of the cost (distance cost, duration cost,
#'     fixed costs, uncollected prizes) and the distance and duration, in
#'     the problem's units.}
#'   \item{`summary(x)`}{The solution's figures (see [solution_summary()])
#'     with the search's numbers, and `objective` (as `cost`), `real_cost`,
#'     `cost_parts` and `routes` as in [summary.nalto_solution()]; it prints
#'     the objective apart from the cost and its parts, the violations,
#'     what was left unplanned and the routes.}
#'   \item{`plot(x)`}{The best cost over the seconds of the solve (see
#'     [plot.nalto_result()]); `plot(x$solution)` draws the routes.}
#'   \item{`as.data.frame(x)`}{The stop table of the solution, as
#'     [as.data.frame.nalto_solution()]: one row per stop of every route.}
#'   \item{`routes(x)`}{The solution's routes, as [routes()].}
#' }
#'
#' @param x A `nalto_result` from [solve()].
#' @param ... Passed to [as.data.frame.nalto_solution()].
#' @return `as.data.frame()`: a data frame with one row per stop.
#' @name nalto_result
#' @aliases nalto_result print.nalto_result summary.nalto_result
#'   print.summary.nalto_result
#' @examples
#' depots <- data.frame(x = 0, y = 0)
#' clients <- data.frame(x = c(3, 4, 0, -2), y = c(4, 0, 5, -3), delivery = c(2, 3, 2, 4))
#' problem <- problem_data(depots, clients, data.frame(num_available = 3, capacity = 6))
#' result <- solve(problem, time_limit = 0.2, seed = 1)
#' result
#' summary(result)
#' as.data.frame(result)
#' result$history
NULL

#' @rdname nalto_result
#' @param row.names,optional Not used.
#' @export
as.data.frame.nalto_result <- function(x, row.names = NULL, optional = FALSE, ...) {
  as.data.frame(x$solution, ...)
}
