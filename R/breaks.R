# Driver breaks: the `breaks` data frame of problem_data(), and the break
# rows of the stop table.

#' @rdname problem_data
#' @param breaks Driver breaks: `NULL` (none) or a data frame with one row
#'   per break and the columns `vehicle_type` (its id, or row from 1),
#'   `tw_early`, `tw_late` (when it may start; numbers or clock times) and
#'   `duration` (a number, `difftime` or `hms`), and optionally `id`.
#' @section Breaks: Each used route of a vehicle type takes each of the
#'   type's breaks exactly once, in the order of their windows; an unused
#'   vehicle takes none and costs nothing for them. A break starts within
#'   its window at any moment between the end of one stop's service and the
#'   start of the next one's (also before the first stop and after the last
#'   one), wherever the driver then is: driving pauses for it, and time the
#'   driver would otherwise spend waiting counts towards it. The driver
#'   neither drives nor serves during a break. It counts in the route's
#'   duration, shift and overtime; a route that cannot fit a break in its
#'   window is late by the difference, which is time warp, as for stops.
#'   The solver places the breaks of every route it considers where they
#'   cost least (least time warp, then least duration), so breaks never
#'   move between routes. A vehicle type takes at most three breaks (the
#'   placement costs grow with the route's length to the power of the
#'   number of breaks), and breaks do not combine with reload depots yet.
#'   The stop table ([as.data.frame.nalto_solution()]) shows each break as
#'   a row of kind `"break"`, and [solution()] takes routes with breaks.
#' @examples
#'
#' # A 45-minute lunch between 11:30 and 14:00 for every van.
#' at <- function(hhmm) as.POSIXct(paste("2024-03-01", hhmm), tz = "UTC")
#' lunch <- data.frame(vehicle_type = 1, tw_early = at("11:30"), tw_late = at("14:00"),
#'                     duration = as.difftime(45, units = "mins"))
#' shops <- data.frame(x = c(9000, 18000, 0), y = c(0, 3000, 12000),
#'                     tw_early = at(c("11:00", "12:00", "13:00")),
#'                     tw_late = at(c("12:00", "13:00", "15:00")),
#'                     service = as.difftime(rep(15, 3), units = "mins"))
#' day <- problem_data(data.frame(x = 0, y = 0, tw_early = at("10:00"), tw_late = at("18:00")),
#'                     shops, data.frame(num_available = 1), breaks = lunch, speed = 10)
#' plan <- solve(day, time_limit = 0.1, seed = 1)
#' as.data.frame(plan$solution)[, c("kind", "id", "service_start", "duration")]
#' @name problem_data
NULL

# The routines' break columns, in the order each vehicle type takes its
# breaks (that of their windows); `rows` gives the row of `breaks` of each.
break_columns <- function(breaks, vehicle, vehicle_ids, call) {
  if (is.null(breaks) || nrow(breaks) == 0L) return(list(breaks = no_breaks, rows = integer()))
  for (name in c("vehicle_type", "tw_early", "tw_late", "duration")) {
    if (is.null(breaks[[name]])) {
      column_abort("breaks", name, "be given: a break needs its vehicle type, window and duration",
                   class = "column_missing", call = call)
    }
  }
  n <- nrow(breaks)
  nv <- length(vehicle$vehicle_num_available)
  type <- id_refs(breaks$vehicle_type, vehicle_ids, "breaks", "vehicle_type", nv, "vehicle type", call)
  early <- column_of(breaks, "breaks", "tw_early", 0, "whole", n, call)
  late <- column_of(breaks, "breaks", "tw_late", Inf, "open_whole", n, call)
  duration <- column_of(breaks, "breaks", "duration", 0, "whole", n, call)
  row <- first_bad(early <= late)
  if (!is.na(row)) {
    column_abort("breaks", "tw_late", "not be before tw_early", row, late[row], "column_range", call)
  }
  counts <- tabulate(type + 1L, nv)
  if (any(counts > max_breaks)) {
    k <- which(counts > max_breaks)[1L]
    column_abort("breaks", "vehicle_type", sprintf("give a vehicle type at most %d breaks", max_breaks),
                 which(type + 1L == k)[max_breaks + 1L], breaks$vehicle_type[type + 1L == k][1L],
                 "column_range", call)
  }
  reloads <- lengths(vehicle$vehicle_reload_depots) > 0L
  row <- first_bad(!reloads[type + 1L])
  if (!is.na(row)) {
    column_abort("breaks", "vehicle_type", "name vehicle types without reload depots (breaks and reloads do not combine yet)",
                 row, breaks$vehicle_type[row], "column_range", call)
  }
  order <- order(type, early, late, seq_len(n))
  list(breaks = list(vehicle_type = type[order], tw_early = early[order], tw_late = late[order],
                     duration = duration[order]),
       rows = order)
}

# The routines' breaks of a problem without any.
no_breaks <- list()

# The most breaks one vehicle type takes: placing k breaks costs a route's
# length to the power k at every evaluation.
max_breaks <- 3L

# The breaks of a solution as the native routine reports them, with the
# row of `breaks` (from 1) of each.
native_breaks <- function(x) {
  b <- native(nalto_solution_breaks, handle_of(x, "nalto_solution"))
  b$pos <- b$row + 1L  # in the recipe's break columns
  b$row <- x$problem$break_rows[b$pos]
  b
}

# A solution's stop table by rows, its breaks included.
solution_stops_frame <- function(x, fields) {
  stops_frame(native_stops(x), fields, if (length(x$problem$break_rows)) native_breaks(x))
}

# The driver's arrival at stop k of a route, after the breaks of the leg
# that reaches it: the driver drives on until a break is due, takes it at
# the time the solver planned it (or when the driver gets there, if later)
# and drives the rest of the leg after the last one. Returns the arrival
# and the breaks' start times.
leg_with_breaks <- function(leave, travel, starts, durations) {
  clock <- leave
  left <- travel
  begun <- double(length(starts))
  for (b in seq_along(starts)) {
    drive <- min(left, max(0, starts[b] - clock))
    clock <- max(clock + drive, starts[b])
    left <- left - drive
    begun[b] <- clock
    clock <- clock + durations[b]
  }
  list(arrival = clock + left, starts = begun)
}

# The stop table with a row of kind "break" for each break, after the stop
# whose leg it is taken on: its id is its row of `breaks`, `service_start`
# its start as the driver takes it and `duration` its length; it carries
# the load and distance of that stop.
with_break_rows <- function(frame, breaks, starts, fields) {
  frame$duration <- NA_real_
  if (length(breaks$route) == 0L) return(frame)
  first <- which(!duplicated(frame$route))
  anchor <- first[breaks$route + 1L] + breaks$leg
  rows <- frame[anchor, , drop = FALSE]
  rows$stop <- NA_integer_
  rows$kind <- "break"
  rows$id <- breaks$row
  rows$arrival <- rows$service_start <- starts
  rows$wait <- 0
  rows$late <- pmax(0, starts - fields$breaks$tw_late[breaks$pos])
  rows$excess_duration <- 0
  rows$time_warp <- breaks$time_warp
  if (!is.null(rows$window)) rows$window <- NA_integer_
  rows$duration <- breaks$end_time - breaks$start_time
  out <- rbind(frame, rows)
  key <- c(seq_len(nrow(frame)), anchor + seq_along(anchor) / (length(anchor) + 1))
  out <- out[order(key), , drop = FALSE]
  rownames(out) <- NULL
  out
}

# A route of solution() without its breaks (the entries named "break"),
# their ids and the leg each is taken on (from 0: leg k follows the k-th
# stop, leg 0 the start depot).
route_breaks <- function(route) {
  kinds <- names(route)
  at <- which(!is.null(kinds) & kinds == "break")
  if (length(at) == 0L) return(list(route = route, ids = NULL, legs = NULL))
  legs <- at - seq_along(at)
  list(route = route[-at], ids = unname(route[at]), legs = as.integer(legs))
}

# The legs of each route's breaks in the order its vehicle type takes
# them, for the native routine; NULL when no route names its breaks (they
# are then placed where they cost least).
break_legs <- function(problem, taken, types, call) {
  given <- !vapply(taken, function(t) is.null(t$ids), logical(1))
  if (!any(given)) return(NULL)
  recipe <- full_recipe(problem$recipe)
  lapply(seq_along(taken), function(r) {
    t <- taken[[r]]
    if (is.null(t$ids)) return(NULL)
    ids <- t$ids
    # A stop table whose other ids are text holds break rows as text.
    if (is.null(problem_ids(problem, "breaks")) && is.character(ids)) {
      ids <- suppressWarnings(as.numeric(ids))
    }
    rows <- match_ids_by(problem, "breaks", ids)
    bad <- which(is.na(rows))
    if (length(bad)) {
      route_error("{.arg routes} has break id {.val {t$ids[[bad[1]]]}}, which is no break of the problem.",
                  r, bad[1], call)
    }
    own <- problem$break_rows[recipe$breaks$vehicle_type == types[r] - 1L]
    if (anyDuplicated(rows) || !setequal(rows, own) || length(rows) != length(own)) {
      route_error("Route {r} must take each break of its vehicle type once: {.val {ids_at(problem, 'breaks', own)}}.",
                  r, 1L, call)
    }
    legs <- t$legs[match(own, rows)]
    if (is.unsorted(legs)) {
      route_error("Route {r} takes its breaks out of the order of their windows.", r, 1L, call)
    }
    legs
  })
}
