# Checks of replan()'s arguments: each error names the argument, and the
# element or row at fault.

replan_abort <- function(message, what, call, env = parent.frame()) {
  abort(message, class = c(paste0("nalto_error_replan_", what), "nalto_error_argument_value",
                           "nalto_error_argument"), call = call, .envir = env)
}

# The plan being driven, as a solution of its problem.
plan_arg <- function(result, call) {
  if (inherits(result, "nalto_result")) result <- result$solution
  handle_of(result, "nalto_solution", "result")
  if (is.null(result$problem)) {
    replan_abort("{.arg result} must be a solution of a problem built with {.fn problem_data}.",
                 "result", call)
  }
  result
}

# The day's problem as it stands: the plan's own, or one whose stops match
# it by their ids.
day_arg <- function(problem, old, call) {
  if (is.null(problem)) return(old)
  handle_of(problem, "nalto_problem_data", "problem")
  if (!identical(problem, old) && !share_ids(old, problem)) {
    argument_abort(c("{.arg problem} must name its clients and shipments by ids, as the plan's problem does.",
                     i = "Give the clients and shipments of both an {.field id} column."),
                   call, class = "nalto_error_argument_mismatch")
  }
  full_recipe(problem$recipe)
  problem
}

# The current time in the problem's units: a number, or a clock time where
# the problem has clock times.
now_arg <- function(now, clock, call) {
  if (inherits(now, "POSIXt") && length(now) == 1L && !is.na(now)) {
    if (is.null(clock)) {
      replan_abort(c("{.arg now} must be a number: the plan's problem has no clock times.",
                     x = "It is {format(now, usetz = TRUE)}."), "now", call)
    }
    now <- as.double(as.POSIXct(now)) - as.double(clock$origin)
    if (now < 0) {
      replan_abort("{.arg now} must not be before the problem's origin, {format(clock$origin, usetz = TRUE)}.",
                   "now", call)
    }
    return(floor(now))
  }
  if (!(single_number(now) && is.finite(now) && now >= 0)) {
    shown <- shown_value(now)
    replan_abort(c(if (is.null(clock)) "{.arg now} must be a single finite number of at least 0."
                   else "{.arg now} must be a clock time (POSIXct) or a number of seconds of at least 0.",
                   x = "It is {shown}."), "now", call)
  }
  as.double(now)
}

# Which rows of the plan's stop table are done. `done` is a vector of ids
# named by kind as a route of solution() (unnamed: clients), or a data
# frame with columns `kind` and `id` (a stop table's rows will do: depot
# and reload rows are skipped). A done delivery means a done pickup.
done_arg <- function(done, stops, old, call) {
  flags <- logical(nrow(stops))
  if (is.null(done) || length(done) == 0L) return(flags)
  if (is.data.frame(done)) {
    if (!all(c("kind", "id") %in% names(done))) {
      replan_abort("{.arg done} must have the columns {.field kind} and {.field id}.", "done", call)
    }
    kind <- as.character(done$kind)
    ids <- done$id
    keep <- !kind %in% c("depot", "reload")
    where <- paste("Row", which(keep))
    kind <- kind[keep]
    ids <- ids[keep]
  } else {
    if (is.factor(done)) done <- stats::setNames(as.character(done), names(done))
    if (!(is.numeric(done) || is.character(done))) {
      replan_abort(c("{.arg done} must be a vector of stop ids or a data frame with {.field kind} and {.field id}.",
                     x = "It is {.obj_type_friendly {done}}."), "done", call)
    }
    kind <- names(done)
    if (is.null(kind)) kind <- rep("client", length(done))
    kind[kind == ""] <- "client"
    ids <- unname(done)
    where <- paste("Element", seq_along(done))
  }
  frame <- c(client = "clients", pickup = "shipments", delivery = "shipments")[kind]
  bad <- which(is.na(frame))
  if (length(bad)) {
    k <- bad[1L]
    replan_abort(c("{.arg done} has the stop kind {.val {kind[k]}}.",
                   x = "{where[k]}.", i = "Kinds are {.val {c('client', 'pickup', 'delivery')}}."),
                 "done", call)
  }
  rows <- match_ids_by(old, unname(frame), ids)
  bad <- which(is.na(rows))
  if (length(bad)) {
    k <- bad[1L]
    replan_abort(c("{.arg done} has {kind[k]} id {.val {ids[[k]]}}, which is no id of the plan's {frame[[k]]}.",
                   x = "{where[k]}."), "done", call)
  }
  keys <- paste(stops$kind, stops$id)
  wanted <- c(paste(kind, rows), paste("pickup", rows[kind == "delivery"]))
  missing <- which(!paste(kind, rows) %in% keys)
  if (length(missing)) {
    k <- missing[1L]
    replan_abort(c("{.arg done} has {kind[k]} {.val {ids[[k]]}}, which no route of the plan visits.",
                   x = "{where[k]}."), "done", call)
  }
  keys %in% wanted
}

# Where vehicles are now: one row per route, with `route` and `x`, `y` (or
# sf points). Positions need distances computed from coordinates.
positions_arg <- function(positions, stops, old, call) {
  if (is.null(positions)) return(NULL)
  if (!is.data.frame(positions)) {
    replan_abort(c("{.arg positions} must be a data frame with {.field route}, {.field x} and {.field y}.",
                   x = "It is {.obj_type_friendly {positions}}."), "positions", call)
  }
  if (inherits(positions, "sf")) {
    xy <- sf::st_coordinates(positions)
    positions <- data.frame(route = positions$route, x = xy[, 1L], y = xy[, 2L])
  }
  missing <- setdiff(c("route", "x", "y"), names(positions))
  if (length(missing)) {
    replan_abort("{.arg positions} lacks the column{?s} {.field {missing}}.", "positions", call)
  }
  if (is.null(full_recipe(old$recipe)$metric)) {
    replan_abort(c("{.arg positions} need distances computed from coordinates.",
                   i = "The plan's problem has given matrices: leave out {.arg positions}, so that vehicles are placed at their stops."),
                 "positions", call)
  }
  routes <- unique(stops$route)
  route <- positions$route
  row <- first_bad(is.numeric(route) & !is.na(route) & route %in% routes)
  if (!is.na(row)) {
    column_abort("positions", "route", sprintf("hold routes of the plan (1 to %d)", length(routes)),
                 row, route[row], "replan_positions", call)
  }
  row <- first_bad(!duplicated(route))
  if (!is.na(row)) {
    column_abort("positions", "route", "hold each route once", row, route[row], "replan_positions", call)
  }
  for (name in c("x", "y")) {
    value <- positions[[name]]
    row <- if (is.numeric(value)) first_bad(is.finite(value)) else 1L
    if (!is.na(row)) column_abort("positions", name, "hold finite numbers", row, value[row],
                                  "replan_positions", call)
  }
  data.frame(route = as.integer(route), x = as.double(positions$x), y = as.double(positions$y))
}
