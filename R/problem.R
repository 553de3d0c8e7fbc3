# Column of a data frame (or list) as a vector of n values, or the default.
column <- function(df, name, default, n, as) {
  value <- if (is.null(df)) NULL else df[[name]]
  if (is.null(value)) value <- rep(default, length.out = n)
  if (length(value) != n) {
    stop(sprintf("Column '%s' has %d values; expected %d.", name, length(value), n),
         call. = FALSE)
  }
  as(value)
}

index_column <- function(df, name, default, n) {
  column(df, name, default, n, function(v) {
    if (is.double(v) && any(!is.na(v) & v != trunc(v))) {
      stop(sprintf("Column '%s' must hold whole numbers.", name), call. = FALSE)
    }
    as.integer(v)
  })
}

# The fleet sizes: whole numbers of at least 1, refused with the first
# offending row before anything is built (a negative or NA size would
# otherwise reach the solver as a huge fleet).
fleet_column <- function(vehicle_types, n, call) {
  value <- column(vehicle_types, "num_available", 1L, n, identity)
  valid <- if (is.numeric(value)) {
    !is.na(value) & value >= 1 & value <= .Machine$integer.max & value == trunc(value)
  } else {
    rep(FALSE, n)
  }
  if (!all(valid)) {
    row <- which(!valid)[1L]
    shown <- if (is.numeric(value)) format(value[row]) else deparse(value[row])
    cli::cli_abort(c(
      "Column {.field num_available} of {.arg vehicle_types} must hold whole numbers of at least 1.",
      x = "Row {row} is {shown}."
    ), class = c("nalto_invalid_fleet_size", "nalto_invalid_column"), call = call)
  }
  as.integer(value)
}

nrows <- function(df) if (is.null(df)) 0L else NROW(df[[1L]])

#' Build a vehicle routing problem instance
#'
#' Builds an immutable, validated problem instance from data frames. All
#' indices (depots, clients, groups) count from 0, as in the solver core.
#' Time-window ends, shift durations, distance limits and reload limits may be
#' `Inf` for "unconstrained"; every other measure must be a whole number.
#'
#' @param depots Data frame with columns `x`, `y` and optionally `tw_early`
#'   (default 0), `tw_late` (`Inf`) and `service` (0).
#' @param clients Data frame with columns `x`, `y` and optionally `delivery`,
#'   `pickup`, `service`, `tw_early`, `release_time`, `prize` (all default 0),
#'   `tw_late` (`Inf`), `required` (`TRUE`) and `group` (`NA`: no group).
#' @param vehicle_types Data frame with column `num_available` (whole numbers
#'   of at least 1) and optionally
#'   `capacity` (0), `fixed_cost` (0), `tw_early` (0), `tw_late` (`Inf`),
#'   `max_duration` (`Inf`), `max_distance` (`Inf`), `unit_distance_cost` (1),
#'   `unit_duration_cost` (0), `start_depot` (0), `end_depot` (0),
#'   `reload_depots` (a list column of integer vectors; none by default) and
#'   `max_reloads` (`Inf`).
#' @param distance,duration Square matrices over all locations: depots first,
#'   then clients, then each shipment's pickup and delivery. Element `[i, j]`
#'   is the distance or duration from location `i` to location `j`.
#' @param shipments Optional data frame with columns `pickup_x`, `pickup_y`,
#'   `delivery_x`, `delivery_y` and optionally `pickup_tw_early`,
#'   `pickup_tw_late`, `pickup_service`, `delivery_tw_early`,
#'   `delivery_tw_late`, `delivery_service`, `amount`, `prize`, `required`.
#' @param groups Optional list with element `clients`, a list of integer
#'   vectors of client indices, and optionally `required` (`FALSE`).
#' @return A `nalto_problem_data` object.
#' @export
#' @examples
#' depots <- data.frame(x = 0, y = 0)
#' clients <- data.frame(x = c(1, 2), y = c(0, 1), delivery = c(3, 4))
#' vehicles <- data.frame(num_available = 2, capacity = 5)
#' xy <- rbind(as.matrix(depots), as.matrix(clients[, c("x", "y")]))
#' d <- round(as.matrix(dist(xy)))
#' problem <- problem_data(depots, clients, vehicles, d)
#' problem_summary(problem)
problem_data <- function(depots, clients = NULL, vehicle_types, distance,
                         duration = distance, shipments = NULL, groups = NULL) {
  nd <- nrows(depots)
  nc <- nrows(clients)
  nv <- nrows(vehicle_types)
  ns <- nrows(shipments)
  ng <- if (is.null(groups)) 0L else length(groups$clients)
  num <- as.double
  flag <- as.logical

  reloads <- vehicle_types[["reload_depots"]]
  if (is.null(reloads)) reloads <- rep(list(integer()), nv)
  reloads <- lapply(reloads, as.integer)

  group_members <- if (ng == 0L) list() else lapply(groups$clients, as.integer)

  as_matrix <- function(m) {
    m <- as.matrix(m)
    storage.mode(m) <- "double"
    m
  }

  args <- list(
    num(depots$x), column(depots, "y", NA, nd, num),
    column(depots, "tw_early", 0, nd, num), column(depots, "tw_late", Inf, nd, num),
    column(depots, "service", 0, nd, num),
    column(clients, "x", NA, nc, num), column(clients, "y", NA, nc, num),
    column(clients, "delivery", 0, nc, num), column(clients, "pickup", 0, nc, num),
    column(clients, "service", 0, nc, num), column(clients, "tw_early", 0, nc, num),
    column(clients, "tw_late", Inf, nc, num),
    column(clients, "release_time", 0, nc, num), column(clients, "prize", 0, nc, num),
    column(clients, "required", TRUE, nc, flag),
    fleet_column(vehicle_types, nv, environment()),
    column(vehicle_types, "capacity", 0, nv, num),
    column(vehicle_types, "fixed_cost", 0, nv, num),
    column(vehicle_types, "tw_early", 0, nv, num),
    column(vehicle_types, "tw_late", Inf, nv, num),
    column(vehicle_types, "max_duration", Inf, nv, num),
    column(vehicle_types, "max_distance", Inf, nv, num),
    column(vehicle_types, "unit_distance_cost", 1, nv, num),
    column(vehicle_types, "unit_duration_cost", 0, nv, num),
    index_column(vehicle_types, "start_depot", 0L, nv),
    index_column(vehicle_types, "end_depot", 0L, nv),
    reloads,
    column(vehicle_types, "max_reloads", Inf, nv, num),
    index_column(clients, "group", NA_integer_, nc),
    group_members,
    column(groups, "required", FALSE, ng, flag),
    column(shipments, "pickup_x", NA, ns, num), column(shipments, "pickup_y", NA, ns, num),
    column(shipments, "delivery_x", NA, ns, num),
    column(shipments, "delivery_y", NA, ns, num),
    column(shipments, "pickup_tw_early", 0, ns, num),
    column(shipments, "pickup_tw_late", Inf, ns, num),
    column(shipments, "pickup_service", 0, ns, num),
    column(shipments, "delivery_tw_early", 0, ns, num),
    column(shipments, "delivery_tw_late", Inf, ns, num),
    column(shipments, "delivery_service", 0, ns, num),
    column(shipments, "amount", 0, ns, num),
    column(shipments, "prize", 0, ns, num),
    column(shipments, "required", TRUE, ns, flag),
    as_matrix(distance), as_matrix(duration)
  )
  # The arguments are kept (by reference, not copied) to make the instance
  # again in a session that reads the object back.
  wrap(do.call(nalto_problem_data_create, args), "nalto_problem_data", recipe = args)
}

#' Summarise a problem instance
#'
#' @param problem A `nalto_problem_data` object from [problem_data()].
#' @return A named list: the numbers of clients, depots, groups, shipments,
#'   locations, vehicle types, vehicles, load dimensions and profiles, and
#'   whether any time window constrains the instance.
#' @export
problem_summary <- function(problem) {
  nalto_problem_data_summary(handle_of(problem, "nalto_problem_data"))
}

#' @export
print.nalto_problem_data <- function(x, ...) {
  s <- problem_summary(x)
  cat(sprintf("<nalto problem: %d clients, %d depots, %d shipments, %d groups, %d vehicles>\n",
              s$num_clients, s$num_depots, s$num_shipments, s$num_groups, s$num_vehicles))
  invisible(x)
}

#' Create a seeded random number generator
#'
#' @param seed A single integer; its 32-bit pattern seeds the generator.
#' @return A `nalto_rng` object. Functions that draw from it advance it in
#'   place, so each use continues the sequence.
#' @export
rng <- function(seed) {
  wrap(nalto_rng_create(seed), "nalto_rng")
}
