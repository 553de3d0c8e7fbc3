# ---- clock times -------------------------------------------------------------

# The time columns of each data frame: instants, which may be clock times
# (POSIXct, counted in seconds from the origin) or durations since it, and
# durations, which may be difftime or hms.
time_columns <- list(
  depots = list(instant = c("tw_early", "tw_late"), duration = "service"),
  clients = list(instant = c("tw_early", "tw_late", "release_time"), duration = "service"),
  vehicle_types = list(instant = c("tw_early", "tw_late", "start_late"),
                       duration = c("max_duration", "max_overtime")),
  shipments = list(instant = c("pickup_tw_early", "pickup_tw_late", "delivery_tw_early",
                               "delivery_tw_late"),
                   duration = c("pickup_service", "delivery_service")),
  breaks = list(instant = c("tw_early", "tw_late"), duration = "duration")
)

#' @rdname problem_data
#' @param origin For clock times: the instant counted as time 0, a `POSIXct`
#'   (or a `Date`, or a string such as `"2024-03-01 06:00"`, read in the
#'   data's time zone). By default midnight of the earliest date in the data.
#' @section Clock times: Time columns (`tw_early`, `tw_late`, `release_time`,
#'   `service`, the vehicle types' `start_late`, `max_duration` and
#'   `max_overtime`, and the shipments' windows and services) may hold
#'   `POSIXct` clock times, or `difftime` or `hms` durations. Both become
#'   whole seconds: a clock time counts from `origin`, a duration in a
#'   window column (e.g. `hms::hms(hours = 8)` for `tw_early`) counts from
#'   `origin` too. Durations and distances should then be in seconds: with
#'   computed matrices, give `speed` in distance units per second (e.g.
#'   metres per second with `metric = "great_circle"`). Plain numbers in a
#'   duration column (`service`, `max_duration`, ...) are seconds too:
#'   `service = 10` is 10 seconds, which a message of class
#'   `nalto_message_seconds` says once per call (give `as.difftime(10, units
#'   = "mins")` for minutes). A clock time in a duration column, a clock
#'   time before the origin, or a fraction of a second is refused.
#'
#'   The data's time zone is that of the first clock-time column (depots,
#'   then clients, vehicle types and shipments; `tw_early` before `tw_late`);
#'   clock times in other zones are the same instants, shown in that zone.
#'   Without clock-time columns it is the zone of `origin`, if given. A
#'   problem with clock times keeps its origin and time zone (also through
#'   [saveRDS()]), and the data frame of its solutions
#'   ([as.data.frame.nalto_solution()]) gives `arrival` and `service_start`
#'   as `POSIXct` in that time zone and `wait` and `time_warp` as `difftime`
#'   in seconds. Without clock times or `origin` all times stay numbers.
#' @examples
#' # Clock times and longitude/latitude: distances in metres, and a speed in
#' # metres per second (10 m/s = 36 km/h) gives durations in seconds.
#' at <- function(hhmm) as.POSIXct(paste("2024-03-01", hhmm), tz = "Europe/Paris")
#' depot <- data.frame(x = 2.3522, y = 48.8566)
#' shops <- data.frame(x = c(2.2945, 2.3376, 2.3499), y = c(48.8584, 48.8606, 48.8530),
#'                     service = as.difftime(c(10, 10, 10), units = "mins"),
#'                     tw_early = at(c("09:00", "08:00", "10:00")),
#'                     tw_late = at(c("10:00", "12:00", "11:00")))
#' problem <- problem_data(depot, shops, data.frame(tw_early = at("07:30")),
#'                         metric = "great_circle", speed = 10)
#' sol <- solve(problem, time_limit = 0.1, seed = 1)$solution
#' as.data.frame(sol)[, c("route", "kind", "id", "arrival", "service_start", "wait")]
#' @name problem_data
NULL

# The origin and time zone of a problem's clock times, or NULL when it has
# none; and the frames with every time column in seconds.
clock_input <- function(frames, origin, call) {
  instants <- list()
  for (arg in names(time_columns)) {
    df <- frames[[arg]]
    if (!is.data.frame(df)) next
    for (name in unlist(time_columns[[arg]])) {
      value <- df[[name]]
      # Several windows per stop: a list column of clock times.
      if (is.list(value) && !inherits(value, "POSIXlt") && length(value) &&
          inherits(value[[1L]], "POSIXt")) {
        value <- do.call(c, lapply(unclass(value), as.POSIXct))
      }
      if (inherits(value, "POSIXlt")) value <- as.POSIXct(value)
      if (inherits(value, "Date")) {
        column_abort(arg, name, "hold clock times (POSIXct) or durations, not dates",
                     class = "column_type", call = call)
      }
      if (inherits(value, "POSIXct")) {
        if (name %in% time_columns[[arg]]$duration) {
          column_abort(arg, name, "hold durations (numbers, difftime or hms), not clock times",
                       class = "column_type", call = call)
        }
        instants[[length(instants) + 1L]] <- value
      }
    }
  }
  clock <- clock_origin(instants, origin, call)
  if (!is.null(clock)) seconds_message(frames)
  for (arg in names(time_columns)) {
    df <- frames[[arg]]
    if (!is.data.frame(df)) next
    for (name in intersect(unlist(time_columns[[arg]]), names(df))) {
      value <- df[[name]]
      df[[name]] <- if (is.list(value) && !inherits(value, "POSIXlt")) {
        I(lapply(unclass(value), as_seconds, clock, arg, name, call))
      } else {
        as_seconds(value, clock, arg, name, call)
      }
    }
    frames[arg] <- list(df)
  }
  list(frames = frames, clock = clock)
}

# Beside clock times a plain number in a duration column (`service = 10`)
# is easily meant as minutes: said once per call that it is seconds.
seconds_message <- function(frames) {
  plain <- character()
  for (arg in names(time_columns)) {
    df <- frames[[arg]]
    if (!is.data.frame(df)) next
    for (name in intersect(time_columns[[arg]]$duration, names(df))) {
      value <- df[[name]]
      if (is.numeric(value) && !inherits(value, "difftime") && any(is.finite(value) & value != 0)) {
        plain <- c(plain, sprintf("%s$%s", arg, name))
      }
    }
  }
  if (length(plain) == 0L) return(invisible())
  cli::cli_inform(c("With clock times, the plain numbers in {.field {plain}} are read as seconds.",
                    i = "Give durations as {.cls difftime} (e.g. {.code as.difftime(10, units = \"mins\")}) or {.cls hms} to set their unit."),
                  class = c("nalto_message_seconds", "nalto_message"))
}

time_zone <- function(x) {
  tz <- attr(x, "tzone")[1L]
  if (is.null(tz) || is.na(tz)) "" else tz
}

# The data's time zone is the first clock-time column's; a column in the
# session's zone ("") is pinned to it, so the problem shows the same clock
# in another session.
clock_origin <- function(instants, origin, call) {
  if (length(instants) == 0L && is.null(origin)) return(NULL)
  tz <- if (length(instants)) time_zone(instants[[1L]]) else time_zone(origin)
  if (tz == "") tz <- Sys.timezone()
  if (is.na(tz)) tz <- ""
  bad_origin <- function() {
    abort("{.arg origin} must be a single clock time (POSIXct), date or date-time string.",
                   class = c("nalto_error_argument_value", "nalto_error_argument"), call = call)
  }
  if (is.null(origin)) {
    finite <- unlist(lapply(instants, function(v) as.double(v)[is.finite(v)]))
    if (length(finite) == 0L) {
      abort(c("The clock times hold no finite time to take the origin from.",
                       i = "Give {.arg origin}."),
                     class = c("nalto_error_argument_value", "nalto_error_argument"), call = call)
    }
    first <- .POSIXct(min(finite), tz)
    origin <- as.POSIXct(format(first, "%Y-%m-%d", tz = tz), tz = tz)
  } else if (length(origin) != 1L) {
    bad_origin()
  } else if (inherits(origin, "Date")) {
    origin <- as.POSIXct(format(origin), tz = tz)
  } else if (is.character(origin)) {
    origin <- tryCatch(as.POSIXct(origin, tz = tz), error = function(e) bad_origin())
  } else if (inherits(origin, "POSIXt")) {
    origin <- as.POSIXct(origin)
  } else {
    bad_origin()
  }
  if (is.na(origin) || !is.finite(origin)) bad_origin()
  list(origin = .POSIXct(as.double(origin), tz), tz = tz)
}

# A time column in seconds: clock times from the origin, durations as they
# are; numbers pass unchanged for problem_data()'s own checks.
as_seconds <- function(value, clock, arg, name, call) {
  if (inherits(value, "POSIXlt")) value <- as.POSIXct(value)
  if (inherits(value, "POSIXct")) {
    seconds <- as.double(value) - as.double(clock$origin)
    row <- first_bad(is.na(seconds) | seconds >= 0)
    if (!is.na(row)) {
      column_abort(arg, name, sprintf("not be before the origin, %s",
                                      format(clock$origin, usetz = TRUE)),
                   row, format(value[row], usetz = TRUE), "column_range", call)
    }
  } else if (inherits(value, "difftime")) {
    seconds <- as.double(value, units = "secs")
  } else {
    return(value)
  }
  row <- first_bad(!is.finite(seconds) | seconds == round(seconds))
  if (!is.na(row)) {
    shown <- if (inherits(value, "POSIXct")) format(value[row], "%Y-%m-%d %H:%M:%OS3 %Z")
             else format(value[row])
    column_abort(arg, name, "hold whole seconds", row, shown, "column_not_whole", call)
  }
  seconds
}

# A solution's stop table with its times on the problem's clock: instants
# as POSIXct in the data's time zone, waits and time warps as difftime.
clock_stops <- function(stops, clock) {
  if (is.null(clock)) return(stops)
  at <- function(seconds) .POSIXct(as.double(clock$origin) + seconds, clock$tz)
  stops$arrival <- at(stops$arrival)
  stops$service_start <- at(stops$service_start)
  stops$wait <- as.difftime(stops$wait, units = "secs")
  stops$late <- as.difftime(stops$late, units = "secs")
  stops$excess_duration <- as.difftime(stops$excess_duration, units = "secs")
  stops$time_warp <- as.difftime(stops$time_warp, units = "secs")
  if (!is.null(stops$duration)) stops$duration <- as.difftime(stops$duration, units = "secs")
  stops
}

#' @rdname as.data.frame.nalto_solution
#' @section Clock times: When the problem was built with clock times (see
#'   [problem_data()]), `arrival` and `service_start` are `POSIXct` in the
#'   data's time zone, and `wait`, `late`, `excess_duration` and `time_warp` are `difftime`
#'   in seconds.
#' @name as.data.frame.nalto_solution
NULL
