# Building a problem from data frames, and printing it.

#' Build a vehicle routing problem instance
#'
#' Builds an immutable, validated problem instance from data frames. Time-window ends, latest starts,
#' shift durations, overtime and distance limits and reload limits may be
#' `Inf` for "unconstrained"; every other measure must be a whole number
#' (scale the data to whole units, e.g. seconds or tenths) of magnitude
#' below 2^53, where doubles hold every whole number exactly. Omitted columns
#' take the defaults given below. A column whose name is close to one that is
#' read (`capacty`, `Delivery`, or a common synonym such as `demand` for
#' `delivery`, `lon` and `lat` for `x` and `y`, `ready_time` and `due_date`
#' for `tw_early` and `tw_late`, `service_time` for `service` or `vehicles`
#' for `num_available`) is refused with an error of class
#' `nalto_error_column_unknown` that names both; other columns (a name, a
#' street) are the user's own, kept quietly with the problem.
#'
#' Distances and durations are either given as matrices or computed from the
#' coordinates when `distance` is `NULL`. Computed matrices are built in
#' native code straight into the instance: the distance from `i` to `j` is the
#' `metric` distance times `scale`, made whole by `rounding`, and the duration
#' is that distance divided by `speed` (the metric distance times
#' `scale / speed`, made whole by the same rule). The instance keeps the
#' coordinates and these parameters, not the matrices, to be rebuilt after
#' [saveRDS()] and [readRDS()]. When durations equal distances (`speed = 1`,
#' or `duration` not given or equal to `distance`) the instance holds one
#' matrix for both, half the memory of two. Ctrl-C interrupts the making of
#' large matrices as any R computation; matrices that do not fit in memory
#' fail with an error of class `nalto_error_out_of_memory` that gives their
#' size.
#'
#' @section Ids: `depots`, `clients`, `shipments`, `vehicle_types` and
#'   `groups` may each have an `id` column: whole numbers, text or a factor,
#'   unique and never `NA`. References name records by these ids: a
#'   client's `group`, a vehicle type's `start_depot`, `end_depot` and
#'   `reload_depots`. Every output reports them as given: the stop table's
#'   `id` and `vehicle_type` ([as.data.frame.nalto_solution()]), [routes()],
#'   [route_vehicle_types()], [solution_unplanned()], [summary()],
#'   [routes_sf()], [check_problem()], warnings, and the routes that
#'   [solution()] takes (a factor's ids come back as text). A data frame
#'   without an `id` column numbers its rows from 1, and references to it
#'   are row numbers. Without `groups`, text or factor labels in `group`
#'   name the groups themselves. Profiles are always numbered from 1, and
#'   VRPLIB solution files ([write_solution()]) keep their numbers. A
#'   warm start from a solution of another problem (a client added or
#'   removed) carries its routes over by these ids: see [solve()].
#'
#' @section Load dimensions: With `load_dimensions = NULL` (the default)
#'   loads have one dimension, read from the columns `delivery` and `pickup`
#'   of `clients`, `capacity` and `initial_load` of `vehicle_types` and
#'   `amount` of `shipments`. With names, e.g. `load_dimensions =
#'   c("weight", "volume")`, each of these columns is read once per
#'   dimension with the name as suffix: `delivery_weight`,
#'   `delivery_volume`, `capacity_weight`, ... A missing one takes its
#'   default in that dimension; errors name the column. A vehicle carries at
#'   most its capacity in every dimension at once.
#'
#' @section Skills: `clients$skills`, `shipments$skills` and
#'   `vehicle_types$skills` give each stop the skills it needs and each
#'   vehicle type the skills it has: a list column made with [I()], one
#'   vector of text or whole numbers per row (possibly empty), or an atomic
#'   column of one skill per row (`NA` for none). A stop is served only by a
#'   vehicle type that has all its skills; a stop without skills goes
#'   anywhere. This is a hard rule of every move of the search. A stop that
#'   no vehicle type may serve is refused (class
#'   `nalto_error_unservable_skills`), and so is a route of [solution()]
#'   that visits a stop its vehicle type may not serve. To pin a stop to one
#'   vehicle type, give it a skill that only that type has:
#'   `clients$skills <- I(list("van-3", character(), ...))` with
#'   `vehicle_types$skills <- I(list(character(), "van-3"))`.
#'
#' @section Several time windows: `tw_early` and `tw_late` of `clients`
#'   (and the four window columns of `shipments`) may be list columns made
#'   with [I()], one vector per row, of equal lengths: the windows, sorted
#'   and not overlapping (touching windows are joined), as numbers or clock
#'   times. Service starts within one of them: a vehicle that arrives
#'   between two waits for the next one, and one that arrives after the last
#'   is late (time warp, as with one window). A stop has at most four
#'   windows; more are refused. The stop table ([as.data.frame.nalto_solution()])
#'   then has a `window` column: the window each stop is served in, from 1.
#'
#' @section Stops per route: `vehicle_types$max_stops` (a whole number of
#'   at least 1, or `Inf`, the default) bounds the clients, pickups and
#'   deliveries one route of that type visits over all its trips (a
#'   shipment counts two, reloads none). Like excess load, a stop beyond it
#'   is a violation the search may cross and pays for (the weight
#'   `stops_penalty` of [cost_evaluator()]); [summary.nalto_solution()]
#'   reports it as `excess_stops`.
#'
#' @section Profiles: A profile is a pair of distance and duration
#'   matrices; each vehicle type travels on the one its `profile` column
#'   selects. Give `distance` (and `duration`) as lists of matrices, one per
#'   profile, or, from coordinates, `speed` (and `scale`) as vectors with one
#'   value per profile: a van and a cargo bike share the coordinates and the
#'   distances, and differ in their travel times.
#'
#' @section Shifts and overtime: A route starts at its vehicle type's
#'   `tw_early` at the earliest and leaves its start depot at its
#'   `start_late` at the latest, and must be back by `tw_late`. Waiting at
#'   the depot past `start_late`, for the release time of a client on the
#'   route, is lateness (time warp); a `start_late` (or, without it, a
#'   `tw_late`) before the start depot's `tw_early` is refused, since no
#'   route could leave in time. Its duration beyond `max_duration` is
#'   overtime, paid at `unit_overtime_cost` per time unit on top of
#'   `unit_duration_cost`. Overtime is allowed up to `max_overtime` (`Inf`
#'   for no limit): what exceeds `max_duration + max_overtime` is a
#'   violation (time warp), as is any duration beyond `max_duration` when
#'   `max_overtime` is 0, the default. A vehicle type's `initial_load` is on
#'   board when it leaves its start depot and stays on board for the first
#'   trip (until its first reload).
#'
#' @param depots Data frame, one row per depot, with columns `x`, `y`
#'   (coordinates; needed when matrices are computed) and optionally
#'   `tw_early` (default 0), `tw_late` (`Inf`) and `service` (0).
#' @param clients Optional data frame, one row per client, with columns `x`,
#'   `y` and optionally `delivery`, `pickup` (per load dimension: see the
#'   section Load dimensions),
#'   `service`, `tw_early`, `release_time`, `prize` (all default 0),
#'   `tw_late` (`Inf`), `group` (the id of the client's group, or `NA`, the
#'   default, for none; see the section Ids) and `required` (default `TRUE`, and `FALSE` for
#'   clients in a group, of which at most one is visited).
#' @param vehicle_types Optional data frame, one row per vehicle type, with
#'   columns `num_available` (whole numbers of at least 1; default 1),
#'   `capacity` (per load dimension; default: the total of all deliveries,
#'   pickups and shipment amounts in that dimension, so capacity never
#'   binds), `fixed_cost` (0), `tw_early` (0), `tw_late` (`Inf`),
#'   `start_late` (the latest start of a route; default `tw_late`),
#'   `max_duration` (`Inf`), `max_overtime` (0), `unit_overtime_cost` (0),
#'   `max_distance` (`Inf`), `unit_distance_cost` (1), `unit_duration_cost`
#'   (0), `initial_load` (per load dimension; 0), `profile` (the profile id
#'   of its matrices, from 1; default 1), `start_depot` and `end_depot`
#'   (depot ids; default the first depot), `reload_depots` (a list column,
#'   made with [I()], of depot ids; or a column of one depot id each, `NA`
#'   for none; default none) and `max_reloads` (`Inf`). By default one vehicle type at
#'   depot 1 with one vehicle per client and shipment and the default
#'   capacity.
#' @param distance,duration Optional square matrices over all locations:
#'   depots first, then clients, then each shipment's pickup and delivery.
#'   Element `[i, j]` is the distance or duration from location `i` to `j`.
#'   `duration` defaults to `distance`. For several profiles, lists of such
#'   matrices, one per profile (`duration` then a list of the same length,
#'   or `NULL`). When `distance` is `NULL` (the default) both are computed
#'   from the coordinates and `duration` must be `NULL` too. A matrix of
#'   another size is refused with the size expected. Dimnames are optional;
#'   given, they are checked, never used to reorder: row and column names
#'   must be the same, equal to the depots' and clients' `id` columns where
#'   these have one, and names that are numbers must be in row order; else
#'   an error of class `nalto_error_matrix_names` says where they differ.
#' @param shipments Optional data frame, one row per pickup-and-delivery
#'   shipment, with columns `pickup_x`, `pickup_y`, `delivery_x`, `delivery_y`
#'   and optionally `pickup_tw_early`, `pickup_service`, `delivery_tw_early`,
#'   `delivery_service`, `amount` (per load dimension), `prize` (all default
#'   0), `pickup_tw_late`, `delivery_tw_late` (`Inf`) and `required`
#'   (`TRUE`).
#' @param groups Optional data frame with one row per group of mutually
#'   exclusive clients and the column `required` (default `FALSE`: the group
#'   may be left out; `TRUE`: exactly one client of it is visited). Members
#'   come from the clients' `group` column. By default the groups are `1` to
#'   the largest group id of the clients, none required.
#' @param metric For computed matrices: `"euclidean"` (straight lines in the
#'   plane) or `"great_circle"` (`x` is the longitude and `y` the latitude in
#'   degrees; distances are in metres on a sphere of radius 6,371,008.8 m, by
#'   the haversine formula). Latitudes must lie from -90 to 90, longitudes
#'   from -360 to 360 (so both the -180 to 180 and the 0 to 360 conventions
#'   are read).
#' @param rounding For computed matrices, how scaled distances become whole:
#'   `"nearest"` (halves up; with `scale = 1` TSPLIB's `nint`), `"truncate"`
#'   (down; with `scale = 10` the DIMACS Solomon convention `floor(10 d)`) or
#'   `"none"`, which keeps them as they are and refuses an instance with any
#'   scaled distance or duration that is not whole.
#' @param scale For computed matrices: a finite number above 0 every
#'   distance is multiplied by before rounding (e.g. 10 for tenths, 0.001
#'   for kilometres from metres); or one per profile. A scale that rounds
#'   every distance between distinct locations to 0 is refused. With given
#'   matrices it is not used: it is still checked, and a warning of class
#'   `nalto_warning_unused_argument` says so.
#' @param speed For computed matrices: distance units per time unit, a
#'   finite number above 0 (default 1: durations equal distances); or one
#'   per profile. A speed that rounds every duration between distinct
#'   locations to 0 is refused. With given matrices, as `scale`.
#' @param load_dimensions `NULL` for one load dimension, or the names of the
#'   load dimensions (see the section Load dimensions).
#' @param matrix For matrices computed from coordinates, how the instance
#'   holds them: `"dense"` stores every entry (8 bytes each, n^2 per
#'   matrix), `"none"` computes each entry when the solver reads it, with
#'   the same values, so the same seed and iteration limit give the same
#'   solution either way, in memory that grows with the locations only;
#'   `"auto"` (the default) is dense up to 2,000 locations with `metric =
#'   "euclidean"`, beyond which computing an entry is faster than reading
#'   it from a matrix that no longer fits the processor's caches, and up to
#'   11,500 locations with `"great_circle"`, where one matrix takes about
#'   1 GB; computed beyond (with `rounding = "none"` always dense). Given
#'   matrices are always dense.
#' @return A `nalto_problem_data` object.
#' @section Errors: Malformed arguments raise errors of class
#'   `nalto_error_column`, a subclass of `nalto_error_argument` (with a
#'   subclass of its own such as
#'   `nalto_error_column_type`, `nalto_error_column_na`,
#'   `nalto_error_column_not_whole`, `nalto_error_column_range`,
#'   `nalto_error_column_negative` (every measure, amount, cost and limit is
#'   at least 0), `nalto_error_column_missing` (coordinates needed to
#'   compute distances), `nalto_error_column_unknown` (a name close to a
#'   known one) or `nalto_error_id_out_of_range`) that
#'   name the argument, the column and the first offending row, or
#'   `nalto_error_argument` (`nalto_error_matrix_size` and
#'   `nalto_error_matrix_names` for given matrices). What the solver core refuses raises
#'   `nalto_error_problem_data` with the core's message.
#' @export
#' @examples
#' depots <- data.frame(x = 0, y = 0)
#' clients <- data.frame(x = c(1, 2, 0), y = c(0, 1, 2), delivery = c(3, 4, 2))
#' vehicles <- data.frame(num_available = 2, capacity = 5)
#' problem <- problem_data(depots, clients, vehicles, scale = 10)
#' problem_summary(problem)
#'
#' # Two depots; the second vehicle type starts and ends at depot 2.
#' problem_data(data.frame(x = c(0, 10), y = 0), clients,
#'              data.frame(num_available = 1, capacity = 9, start_depot = c(1, 2),
#'                         end_depot = c(1, 2)))
#'
#' # Weight and volume; a van (profile 1, speed 1) and a cargo bike (profile
#' # 2, half as fast) with an 8-hour shift and up to an hour of paid overtime.
#' parcels <- data.frame(x = c(1, 2, 0), y = c(0, 1, 2), delivery_weight = c(30, 10, 5),
#'                       delivery_volume = c(2, 1, 1))
#' fleet <- data.frame(capacity_weight = c(500, 40), capacity_volume = c(10, 2),
#'                     profile = c(1, 2), max_duration = 8 * 3600, max_overtime = 3600,
#'                     unit_overtime_cost = 2)
#' problem <- problem_data(depots, parcels, fleet, load_dimensions = c("weight", "volume"),
#'                         scale = 1000, speed = c(1, 0.5))
#' problem_summary(problem)[c("num_load_dimensions", "num_profiles")]
problem_data <- function(depots, clients = NULL, vehicle_types = NULL, distance = NULL,
                         duration = NULL, shipments = NULL, groups = NULL,
                         metric = c("euclidean", "great_circle"),
                         rounding = c("nearest", "truncate", "none"), scale = 1, speed = 1,
                         load_dimensions = NULL, origin = NULL,
                         matrix = c("auto", "dense", "none"), breaks = NULL) {
  call <- environment()
  inputs <- adopt_inputs(call, metric_given = !missing(metric))
  dims <- dimensions_arg(load_dimensions, call)
  depots <- frame_arg(depots, "depots", call, optional = FALSE)
  clients <- frame_arg(clients, "clients", call, dims = dims)
  vehicle_types <- frame_arg(vehicle_types, "vehicle_types", call, dims = dims)
  shipments <- frame_arg(shipments, "shipments", call, dims = dims)
  groups <- frame_arg(groups, "groups", call)
  breaks <- frame_arg(breaks, "breaks", call)
  ids <- frame_ids(list(depots = depots, clients = clients, shipments = shipments,
                        vehicle_types = vehicle_types, groups = groups, breaks = breaks), call)
  kept <- kept_columns(list(depots = depots, clients = clients, vehicle_types = vehicle_types,
                            shipments = shipments, groups = groups), dims)
  computed <- is.null(distance)
  if (computed && !is.null(duration)) {
    abort(c("{.arg duration} needs {.arg distance}.",
                     i = "Give both matrices, only {.arg distance}, or neither to compute both."),
                   class = c("nalto_error_argument_value", "nalto_error_argument"), call = call)
  }
  rule <- if (computed) {
    scales <- rates_arg(scale, "scale", call)
    speeds <- rates_arg(speed, "speed", call)
    num_profiles <- max(length(scales), length(speeds))
    if (!all(c(length(scales), length(speeds)) %in% c(1L, num_profiles))) {
      abort("{.arg scale} and {.arg speed} must have one value each, or one per profile.",
                     class = c("nalto_error_argument_value", "nalto_error_argument"), call = call)
    }
    list(metric = choice_arg(metric, c("euclidean", "great_circle"), "metric", call),
         rounding = choice_arg(rounding, c("nearest", "truncate", "none"), "rounding", call),
         scale = rep_len(scales, num_profiles), speed = rep_len(speeds, num_profiles),
         matrix = matrix_form_arg(matrix, rounding, call))
  } else {
    # Checked all the same: a bad value is a mistake even where it is unused.
    rates_arg(scale, "scale", call)
    rates_arg(speed, "speed", call)
    unused <- c("scale", "speed")[c(!missing(scale), !missing(speed))]
    if (length(unused)) {
      cli::cli_warn(c("{.arg {unused}} {?is/are} not used: the matrices are given.",
                      i = "{.arg scale} and {.arg speed} apply to matrices computed from coordinates."),
                    class = c("nalto_warning_unused_argument", "nalto_warning"), call = call)
    }
    if (!identical(matrix, c("auto", "dense", "none")) &&
        choice_arg(matrix, c("auto", "dense", "none"), "matrix", call) == "none") {
      abort("{.arg matrix} = {.val none} needs distances computed from coordinates, not given matrices.",
            class = c("nalto_error_argument_value", "nalto_error_argument"), call = call)
    }
    list(metric = NULL, rounding = NULL, scale = NULL, speed = NULL, matrix = NULL)
  }
  matrices <- if (computed) list(distance = NULL, duration = NULL)
              else profile_matrices(distance, duration, call)
  num_profiles <- if (computed) length(rule$scale)
                  else if (is.list(matrices$distance)) length(matrices$distance) else 1L

  # Vehicle types come last: their default capacities total the amounts.
  depot <- depot_columns(depots, computed, rule, call)
  client <- client_columns(clients, groups, ids$groups, computed, rule, dims, call)
  ids$groups <- client$group_ids
  shipment <- shipment_columns(shipments, computed, rule, dims, call)
  if (computed) check_not_all_zero(location_coordinates(c(depot, client, shipment)), rule, call)
  else check_matrices(matrices, nrow(depots), length(client$client_x),
                      length(shipment$shipment_pickup_x), list(depots, clients), call)
  vehicle <- vehicle_columns(vehicle_types, client, shipment, nrow(depots), ids$depots, num_profiles,
                             dims, call)
  skills <- skill_columns(clients, shipments, vehicle_types,
                          c(clients = length(client$client_x), shipments = length(shipment$shipment_pickup_x),
                            vehicle_types = length(vehicle$vehicle_num_available)), ids, call)
  pauses <- break_columns(breaks, vehicle, ids$vehicle_types, call)
  args <- c(depot, client, vehicle, shipment, skills, pauses["breaks"], matrices, rule)
  args <- args[names(formals(nalto_problem_data_build))]
  start_late_check(args, call)
  handle <- tryCatch(do.call(nalto_problem_data_build, args),
                     error = function(e) refused(e, args, call))
  # The arguments are kept (by reference, not copied) to make the instance
  # again in a session that reads the object back.
  problem <- keep_inputs(wrap(handle, "nalto_problem_data", recipe = args), inputs)
  problem$columns <- kept
  problem$ids <- ids
  if (length(skills$skill_names)) problem$skills <- skills$skill_names
  if (length(pauses$rows)) problem$break_rows <- pauses$rows
  problem
}

# How matrices from coordinates are held: "none" computes each entry when
# asked, which needs a rounding that makes every entry whole.
matrix_form_arg <- function(matrix, rounding, call) {
  form <- choice_arg(matrix, c("auto", "dense", "none"), "matrix", call)
  if (form == "none" && identical(rounding[1L], "none")) {
    abort(c("{.arg matrix} = {.val none} needs {.arg rounding} = {.val nearest} or {.val truncate}.",
            i = "Whether every distance is whole without rounding would take the whole matrix."),
          class = c("nalto_error_argument_value", "nalto_error_argument"), call = call)
  }
  form
}

# The given matrices: a distance and a duration matrix, or lists of them
# with one per profile. Without durations the one converted matrix serves
# both: the native instance then holds it once.
profile_matrices <- function(distance, duration, call) {
  as_list <- function(m) if (is.list(m) && !is.data.frame(m)) m else list(m)
  distance <- lapply(as_list(distance), as_measure_matrix)
  if (length(distance) == 0L) {
    abort("{.arg distance} must be a matrix or a list of matrices, one per profile.",
                   class = c("nalto_error_argument_value", "nalto_error_argument"), call = call)
  }
  duration <- if (is.null(duration)) distance else lapply(as_list(duration), as_measure_matrix)
  if (length(duration) != length(distance)) {
    abort(c("{.arg duration} must hold one matrix per profile of {.arg distance}.",
                     x = "{.arg distance} has {length(distance)}, {.arg duration} {length(duration)}."),
                   class = c("nalto_error_argument_value", "nalto_error_argument"), call = call)
  }
  if (length(distance) == 1L) list(distance = distance[[1L]], duration = duration[[1L]])
  else list(distance = distance, duration = duration)
}

# Given matrices are over all locations in order: refused, with the size
# expected, when they are not; and when their dimnames say another order
# (rows and columns named differently, names that are not the depots' and
# clients' ids, or numbers out of row order), since taking them as they are
# would pair each location with another's distances.
check_matrices <- function(matrices, nd, nc, ns, frames, call) {
  n <- nd + nc + 2L * ns
  for (arg in c("distance", "duration")) {
    ms <- matrices[[arg]]
    if (!is.list(ms)) ms <- list(ms)
    for (k in seq_along(ms)) {
      m <- ms[[k]]
      what <- if (length(ms) > 1L) sprintf("{.arg %s} (profile %d)", arg, k) else sprintf("{.arg %s}", arg)
      if (nrow(m) != n || ncol(m) != n) {
        parts <- sprintf("%d depot%s + %d client%s", nd, if (nd == 1L) "" else "s", nc,
                         if (nc == 1L) "" else "s")
        if (ns > 0L) parts <- sprintf("%s + 2 \u00d7 %d shipment%s", parts, ns, if (ns == 1L) "" else "s")
        argument_abort(c(paste(what, "must be {n} \u00d7 {n}: one row and column per location ({parts})."),
                         x = "It is {nrow(m)} \u00d7 {ncol(m)}."),
                       call, class = "nalto_error_matrix_size")
      }
      matrix_names_check(m, what, nd, nc, frames, call)
      matrix_missing_check(m, what, call)
    }
  }
}

# A missing entry (NA, NaN: an unreachable pair in a street network) is no
# distance at all, never 0: refused, naming the first pairs.
matrix_missing_check <- function(m, what, call) {
  if (!anyNA(m)) return(invisible())  # no allocation on the common path
  missing <- which(is.na(m), arr.ind = TRUE)
  missing <- missing[order(missing[, 1L], missing[, 2L]), , drop = FALSE]
  shown <- utils::head(sprintf("%d \u2192 %d", missing[, 1L], missing[, 2L]), 5L)
  more <- nrow(missing) - length(shown)
  argument_abort(c(paste(what, "has no value for {nrow(missing)} pair{?s} of locations."),
                   x = "{.val {shown}}{if (more > 0) paste0(' and ', more, ' more') else ''}.",
                   i = "Keep to locations that reach each other (one connected component of the network), or give those pairs a value."),
                 call, class = "nalto_error_matrix_missing")
}

matrix_names_check <- function(m, what, nd, nc, frames, call) {
  rows <- rownames(m)
  cols <- colnames(m)
  fault <- function(detail) {
    argument_abort(c(paste(what, "has names in another order than the locations."), x = "{detail}",
                     i = "Locations are depots, then clients, then each shipment's pickup and delivery, in row order: reorder the matrix, e.g. {.code m[ids, ids]}, or drop its names."),
                   call, class = "nalto_error_matrix_names")
  }
  if (!is.null(rows) && !is.null(cols) && !identical(rows, cols)) {
    at <- first_bad(rows == cols)
    fault(sprintf("Row %d is named \"%s\" and column %d \"%s\".", at, rows[at], at, cols[at]))
  }
  given <- if (is.null(rows)) cols else rows
  if (is.null(given)) return(invisible())
  ids <- lapply(frames, function(df) if (!is.null(df)) df[["id"]])
  has_ids <- !is.null(ids[[1L]]) && (is.null(frames[[2L]]) || !is.null(ids[[2L]]))
  if (has_ids) {
    expected <- as.character(unlist(lapply(ids, as.character)))
    at <- first_bad(given[seq_along(expected)] == expected)
    if (!is.na(at)) {
      fault(sprintf("Location %d (%s %d) has id \"%s\"; the matrix names it \"%s\".", at,
                    if (at <= nd) "depot" else "client", if (at <= nd) at else at - nd,
                    expected[at], given[at]))
    }
  } else if (all(grepl("^[0-9]+$", given))) {
    numbers <- as.numeric(given)
    at <- first_bad(numbers == numbers[1L] + seq_along(numbers) - 1)
    if (!is.na(at)) {
      fault(sprintf("Its names are numbers out of row order: location %d is named \"%s\".", at,
                    given[at]))
    }
  }
  invisible()
}

# A problem's native object made again from its recipe.
remake_problem <- function(recipe) {
  do.call(nalto_problem_data_build, full_recipe(recipe))
}

# Setting the storage mode copies even a double matrix: hundreds of
# megabytes on a large instance, and a pause that Ctrl-C cannot end.
as_measure_matrix <- function(m) {
  m <- as.matrix(m)
  if (!is.double(m)) storage.mode(m) <- "double"
  m
}

coordinates <- function(df, arg, names, n, computed, rule, call) {
  kind <- if (computed) "number" else "coordinate"
  missing <- if (computed && n > 0L) setdiff(names, names(df)) else character()
  if (length(missing)) {
    found <- names(df)
    abort(c("{.arg {arg}} must have the column{?s} {.field {names}} to compute distances from.",
                     x = "{.field {missing}} {?is/are} missing; the columns found are {if (length(found)) cli::format_inline('{.field {found}}') else 'none'}.",
                     i = "Give the coordinates, or the matrices as {.arg distance} (and {.arg duration})."),
                   class = c("nalto_error_column_missing", "nalto_error_column", "nalto_error_argument"),
                   call = call)
  }
  out <- lapply(names, function(name) column_of(df, arg, name, NA_real_, kind, n, call))
  if (computed && rule$metric == "great_circle") {
    # Both conventions of longitudes are in use, -180 to 180 and 0 to 360;
    # beyond them a value is a mistake (e.g. metres given as degrees).
    lon <- out[[1L]]
    row <- first_bad(abs(lon) <= 360)
    if (!is.na(row)) {
      column_abort(arg, names[1L], "hold longitudes from -360 to 360 with metric \"great_circle\"",
                   row, lon[row], "column_range", call)
    }
    lat <- out[[2L]]
    row <- first_bad(abs(lat) <= 90)
    if (!is.na(row)) {
      column_abort(arg, names[2L], "hold latitudes from -90 to 90 with metric \"great_circle\"",
                   row, lat[row], "column_range", call)
    }
  }
  out
}

# A scale, or a scale over a speed, that rounds every distance between
# distinct locations to 0 leaves no distance (or duration) at all: refused,
# naming the argument. The longest distance decides, as the rounding is
# monotone; cheap bounds of it settle all but the borderline cases.
check_not_all_zero <- function(xy, rule, call) {
  bounds <- distance_bounds(xy$x, xy$y, rule$metric)
  if (!(bounds[[2L]] > 0)) return(invisible())
  zero <- function(factor, d) {
    value <- if (rule$metric == "great_circle") d * factor else sqrt(d^2 * (factor * factor))
    rounded <- switch(rule$rounding, nearest = floor(value + 0.5), truncate = floor(value), value)
    rounded == 0
  }
  for (k in seq_along(rule$scale)) {
    for (what in c("scale", "speed")) {
      factor <- if (what == "scale") rule$scale[k] else rule$scale[k] / rule$speed[k]
      if (!zero(factor, bounds[[1L]])) next
      if (!zero(factor, bounds[[2L]])) {
        bounds <- distance_bounds(xy$x, xy$y, rule$metric, exact = TRUE)
        if (!zero(factor, bounds[[2L]])) next
      }
      at <- if (length(rule[[what]]) > 1L) sprintf(" (profile %d)", k) else ""
      shown <- format(rule[[what]][k], digits = 15L)
      longest <- format(bounds[[2L]], digits = 6L)
      if (what == "speed") {
        argument_abort(c("{.arg speed}{at} is {shown}: every computed duration would be 0.",
                         i = "The locations are at most about {longest} apart before scaling.",
                         i = "Give a smaller {.arg speed}, in distance units per time unit."),
                       call)
      }
      metric <- rule$metric
      # Longitudes and latitudes taken as planar coordinates are a degree
      # or so apart: the commonest way to get here.
      degrees <- metric == "euclidean" && all(abs(xy$x) <= 360) && all(abs(xy$y) <= 90)
      suggested <- format(10^ceiling(log10(1000 / bounds[[2L]])), scientific = FALSE,
                          big.mark = "")
      argument_abort(c("{.arg scale}{at} is {shown} with {.code metric = \"{metric}\"}: every computed distance would be 0.",
                       i = "The locations are at most about {longest} apart before scaling.",
                       i = if (degrees) "If {.field x} and {.field y} are longitudes and latitudes, give {.code metric = \"great_circle\"} (distances in metres).",
                       i = "{if (degrees) 'Otherwise give' else 'Give'} a larger {.arg scale}, such as {.code scale = {suggested}}."),
                     call)
    }
  }
  invisible()
}

# A lower and an upper bound of the longest distance between two locations,
# in the metric's units. In the plane the bounding box gives them, and with
# `exact` the convex hull, on which the farthest pair lies, the distance
# itself. On the sphere the farthest location from the first is a lower
# bound and twice its distance an upper one (the triangle inequality);
# with `exact`, for up to 2,000 locations, every pair is measured.
distance_bounds <- function(x, y, metric, exact = FALSE) {
  if (length(x) < 2L) return(c(0, 0))
  if (metric != "great_circle") {
    width <- c(diff(range(x)), diff(range(y)))
    if (!exact) return(c(max(width), sqrt(sum(width^2))))
    hull <- grDevices::chull(x, y)
    d <- sqrt(max(vapply(hull, function(i) max((x[hull] - x[i])^2 + (y[hull] - y[i])^2),
                         numeric(1))))
    return(c(d, d))
  }
  rad <- pi / 180
  radius <- 6371008.8
  from <- function(i) {
    h <- sin((y - y[i]) * rad / 2)^2 + cos(y[i] * rad) * cos(y * rad) * sin((x - x[i]) * rad / 2)^2
    2 * radius * asin(pmin(1, sqrt(h)))
  }
  if (exact && length(x) <= 2000L) {
    d <- max(vapply(seq_along(x), function(i) max(from(i)), numeric(1)))
    return(c(d, d))
  }
  d <- max(from(1L))
  c(d, min(2 * d, pi * radius))
}

depot_columns <- function(depots, computed, rule, call) {
  n <- nrow(depots)
  if (n == 0L) {
    abort("{.arg depots} must have at least one row.",
                   class = c("nalto_error_argument_value", "nalto_error_argument"), call = call)
  }
  col <- function(name, default, kind) column_of(depots, "depots", name, default, kind, n, call)
  xy <- coordinates(depots, "depots", c("x", "y"), n, computed, rule, call)
  list(depot_x = xy[[1L]], depot_y = xy[[2L]], depot_tw_early = col("tw_early", 0, "whole"),
       depot_tw_late = col("tw_late", Inf, "open_whole"), depot_service = col("service", 0, "whole"))
}

# The amounts of one kind: with named dimensions a matrix with one named
# column per dimension, read from the suffixed columns; else the vector read
# from the column itself, as ever. `default` is one value per dimension.
load_column <- function(df, arg, name, dims, default, n, call) {
  if (is.null(dims)) return(column_of(df, arg, name, default, "whole", n, call))
  names <- load_names(name, dims)
  values <- lapply(seq_along(dims), function(k) column_of(df, arg, names[k], default[k], "whole", n, call))
  matrix(unlist(values, use.names = FALSE), n, length(dims), dimnames = list(NULL, dims))
}

# The total of each dimension's column, or of a vector's one dimension.
load_totals <- function(amounts) {
  if (is.matrix(amounts)) colSums(amounts) else sum(amounts)
}

client_columns <- function(clients, groups, group_ids, computed, rule, dims, call) {
  n <- if (is.null(clients)) 0L else nrow(clients)
  col <- function(name, default, kind) column_of(clients, "clients", name, default, kind, n, call)
  xy <- coordinates(clients, "clients", c("x", "y"), n, computed, rule, call)
  group <- if (is.null(clients[["group"]])) rep(NA_real_, n) else clients[["group"]]
  # Without `groups`, labels name the groups in order of appearance (a
  # factor's in its levels' order) ...
  if (is.null(groups) && (is.character(group) || is.factor(group))) {
    labels <- if (is.factor(group)) levels(droplevels(group)) else group
    group_ids <- unique(labels[!is.na(labels)])
  }
  # ... and numbers count them up to the largest; an id that is not finite,
  # or beyond what an R integer holds, is refused against that count.
  finite <- if (is.numeric(group)) group[is.finite(group)] else numeric()
  num_groups <- if (!is.null(groups)) nrow(groups)
                else if (!is.null(group_ids)) length(group_ids)
                else if (length(finite)) min(max(finite), .Machine$integer.max)
                else 0L
  group <- id_refs(group, group_ids, "clients", "group", num_groups, "group", call, allow_na = TRUE)
  # The first group without clients, found without a pass per group.
  used <- sort(unique(group[!is.na(group)])) + 1L
  empty <- if (length(used) == num_groups) NA_integer_ else {
    gap <- first_bad(used == seq_along(used))
    if (is.na(gap)) length(used) + 1L else gap
  }
  if (!is.na(empty)) {
    empty_id <- if (is.null(group_ids)) empty else group_ids[empty]
    abort(c("Group {.val {empty_id}} has no clients.",
                     i = "Each row of {.arg groups} needs a client whose {.field group} is its id."),
                   class = c("nalto_error_empty_group", "nalto_error_argument"), call = call)
  }
  members <- unname(split(seq_len(n) - 1L, factor(group, seq_len(num_groups) - 1L)))
  zero <- rep(0, max(1L, length(dims)))
  windows <- window_columns(clients, "clients", "tw_early", "tw_late", n, call)
  list(client_x = xy[[1L]], client_y = xy[[2L]],
       client_delivery = load_column(clients, "clients", "delivery", dims, zero, n, call),
       client_pickup = load_column(clients, "clients", "pickup", dims, zero, n, call),
       client_service = col("service", 0, "whole"),
       client_tw_early = if (is.null(windows)) col("tw_early", 0, "whole") else windows$early,
       client_tw_late = if (is.null(windows)) col("tw_late", Inf, "open_whole") else windows$late,
       client_windows = if (is.null(windows)) list() else windows$windows,
       client_release_time = col("release_time", 0, "whole"), client_prize = col("prize", 0, "whole"),
       client_required = column_of(clients, "clients", "required", is.na(group), "flag", n, call),
       client_group = group, group_clients = members,
       group_required = column_of(groups, "groups", "required", FALSE, "flag", num_groups, call),
       group_ids = group_ids)
}

vehicle_columns <- function(vehicle_types, client, shipment, nd, depot_ids, num_profiles, dims,
                            call) {
  # Capacity never binds by default: every amount fits in every dimension.
  total_load <- load_totals(client$client_delivery) + load_totals(client$client_pickup) +
    load_totals(shipment$shipment_amount)
  if (is.null(vehicle_types)) {
    vehicle_types <- data.frame(num_available = max(1, length(client$client_x) +
                                                         length(shipment$shipment_pickup_x)))
  }
  n <- nrow(vehicle_types)
  col <- function(name, default, kind) column_of(vehicle_types, "vehicle_types", name, default, kind, n, call)
  depot <- function(name) {
    value <- vehicle_types[[name]]
    if (is.null(value)) return(integer(n))  # the first depot
    id_refs(value, depot_ids, "vehicle_types", name, nd, "depot", call)
  }
  profile <- vehicle_types[["profile"]]
  tw_late <- col("tw_late", Inf, "open_whole")
  capacity <- load_column(vehicle_types, "vehicle_types", "capacity", dims, total_load, n, call)
  initial <- load_column(vehicle_types, "vehicle_types", "initial_load", dims,
                         rep(0, max(1L, length(dims))), n, call)
  over <- which(as.matrix(initial) > as.matrix(capacity), arr.ind = TRUE)
  if (nrow(over) > 0L) {
    at <- over[order(over[, 1L]), , drop = FALSE][1L, ]
    names <- c(load_names("initial_load", dims)[at[[2L]]], load_names("capacity", dims)[at[[2L]]])
    column_abort("vehicle_types", names[1L], sprintf("not exceed %s", names[2L]), at[[1L]],
                 as.matrix(initial)[at[[1L]], at[[2L]]], "column_range", call)
  }
  list(vehicle_num_available = fleet_column(vehicle_types, n, call),
       vehicle_capacity = capacity,
       vehicle_fixed_cost = col("fixed_cost", 0, "whole"), vehicle_tw_early = col("tw_early", 0, "whole"),
       vehicle_tw_late = tw_late,
       vehicle_max_duration = col("max_duration", Inf, "open_whole"),
       vehicle_max_distance = col("max_distance", Inf, "open_whole"),
       vehicle_unit_distance_cost = col("unit_distance_cost", 1, "whole"),
       vehicle_unit_duration_cost = col("unit_duration_cost", 0, "whole"),
       vehicle_start_depot = depot("start_depot"), vehicle_end_depot = depot("end_depot"),
       vehicle_reload_depots = reload_ids(vehicle_types[["reload_depots"]], n, nd, depot_ids, call),
       vehicle_max_reloads = col("max_reloads", Inf, "open_whole"),
       vehicle_profile = ids_of(if (is.null(profile)) rep(1, n) else profile, "vehicle_types",
                                "profile", num_profiles, "profile", call),
       vehicle_start_late = col("start_late", tw_late, "open_whole"),
       vehicle_initial_load = initial,
       vehicle_max_overtime = col("max_overtime", 0, "open_whole"),
       vehicle_unit_overtime_cost = col("unit_overtime_cost", 0, "whole"),
       vehicle_max_stops = stop_limits(vehicle_types, n, call))
}

shipment_columns <- function(shipments, computed, rule, dims, call) {
  n <- if (is.null(shipments)) 0L else nrow(shipments)
  col <- function(name, default, kind) column_of(shipments, "shipments", name, default, kind, n, call)
  xy <- coordinates(shipments, "shipments", c("pickup_x", "pickup_y"), n, computed, rule, call)
  uv <- coordinates(shipments, "shipments", c("delivery_x", "delivery_y"), n, computed, rule, call)
  pickup <- window_columns(shipments, "shipments", "pickup_tw_early", "pickup_tw_late", n, call)
  delivery <- window_columns(shipments, "shipments", "delivery_tw_early", "delivery_tw_late", n, call)
  list(shipment_pickup_x = xy[[1L]], shipment_pickup_y = xy[[2L]],
       shipment_delivery_x = uv[[1L]], shipment_delivery_y = uv[[2L]],
       shipment_pickup_tw_early = if (is.null(pickup)) col("pickup_tw_early", 0, "whole") else pickup$early,
       shipment_pickup_tw_late = if (is.null(pickup)) col("pickup_tw_late", Inf, "open_whole") else pickup$late,
       shipment_pickup_windows = if (is.null(pickup)) list() else pickup$windows,
       shipment_pickup_service = col("pickup_service", 0, "whole"),
       shipment_delivery_tw_early = if (is.null(delivery)) col("delivery_tw_early", 0, "whole") else delivery$early,
       shipment_delivery_tw_late = if (is.null(delivery)) col("delivery_tw_late", Inf, "open_whole") else delivery$late,
       shipment_delivery_windows = if (is.null(delivery)) list() else delivery$windows,
       shipment_delivery_service = col("delivery_service", 0, "whole"),
       shipment_amount = load_column(shipments, "shipments", "amount", dims,
                                     rep(0, max(1L, length(dims))), n, call),
       shipment_prize = col("prize", 0, "whole"),
       shipment_required = col("required", TRUE, "flag"))
}

# A route leaves its start depot by start_late at the latest, and waiting
# there past it counts as lateness, as it does for a release time. A
# start_late before the start depot opens would leave no route able to
# start, so it is refused rather than waited out.
start_late_check <- function(args, call) {
  opens <- args$depot_tw_early[args$vehicle_start_depot + 1L]
  row <- first_bad(args$vehicle_start_late >= opens)
  if (!is.na(row)) {
    column_abort("vehicle_types", "start_late",
                 sprintf("not be before the start depot opens (depot %d, tw_early %s)",
                         args$vehicle_start_depot[row] + 1L, format(opens[row])),
                 row, args$vehicle_start_late[row], "column_range", call)
  }
}

# A refusal by the routine: the core's message, and the argument and row at
# fault where a time window tells them.
refused <- function(e, args, call) {
  if (inherits(e, "nalto_error_out_of_memory")) out_of_memory_abort(e, call)
  message <- core_message(e)
  abort(c("The problem data were refused.", x = "{message}", i = window_fault(args)),
                 class = "nalto_error_problem_data", call = call)
}

# The native routines' error when memory runs out, which they raise through
# this function as they cannot give an error a class; the caller's
# out_of_memory_abort() then tells the user.
out_of_memory_error <- function(message) {
  stop(structure(class = c("nalto_error_out_of_memory", "nalto_error", "error", "condition"),
                 list(message = message, call = NULL)))
}

out_of_memory_abort <- function(e, call) {
  abort(c("Out of memory.", x = "{conditionMessage(e)}",
                   i = "Free memory, or solve a smaller instance."),
                 class = c("nalto_error_out_of_memory", "nalto_error"), call = call)
}

window_fault <- function(args) {
  windows <- list(
    c("depots", "depot_tw_early", "depot_tw_late", "tw_early", "tw_late"),
    c("clients", "client_tw_early", "client_tw_late", "tw_early", "tw_late"),
    c("clients", "client_release_time", "client_tw_late", "release_time", "tw_late"),
    c("vehicle_types", "vehicle_tw_early", "vehicle_start_late", "tw_early", "start_late"),
    c("vehicle_types", "vehicle_start_late", "vehicle_tw_late", "start_late", "tw_late"),
    c("vehicle_types", "vehicle_tw_early", "vehicle_tw_late", "tw_early", "tw_late"),
    c("shipments", "shipment_pickup_tw_early", "shipment_pickup_tw_late", "pickup_tw_early",
      "pickup_tw_late"),
    c("shipments", "shipment_delivery_tw_early", "shipment_delivery_tw_late", "delivery_tw_early",
      "delivery_tw_late"),
    c("shipments", "shipment_pickup_tw_early", "shipment_delivery_tw_late", "pickup_tw_early",
      "delivery_tw_late")
  )
  for (w in windows) {
    row <- which(args[[w[2L]]] > args[[w[3L]]])[1L]
    if (!is.na(row)) {
      return(sprintf("In `%s`, row %d has %s %s > %s %s.", w[1L], row, w[4L],
                     format(args[[w[2L]]][row]), w[5L], format(args[[w[3L]]][row])))
    }
  }
  NULL
}

#' Summarise a problem instance
#'
#' `problem_summary()` gives the sizes of a problem; `summary()` adds how it
#' was built: its load dimensions, how distances were made, its clock and
#' coordinate reference system, and the user's own columns it keeps. Both
#' print as a few lines of text.
#'
#' @param problem,object A `nalto_problem_data` object from [problem_data()].
#' @param x A `nalto_problem_summary` object.
#' @param ... Not used.
#' @return `problem_summary()`: a `nalto_problem_summary`, a named list of
#'   the numbers of clients, depots, groups, shipments, locations, vehicle
#'   types, vehicles, load dimensions and profiles, and whether any time
#'   window constrains the instance. `summary()`: the same with
#'   `load_dimensions` (their names, or `NULL` for one unnamed dimension),
#'   `distances` (a sentence), `origin` and `time_zone` (or `NULL` without
#'   clock times), `crs` (or `NULL`) and `columns` (per data frame, the
#'   names of the user's own columns kept with the problem).
#' @examples
#' problem <- problem_data(data.frame(x = 0, y = 0),
#'                         data.frame(x = c(1, 2, 0), y = c(0, 1, 2), delivery = c(3, 4, 2),
#'                                    name = c("a", "b", "c")),
#'                         data.frame(num_available = 2, capacity = 5))
#' problem_summary(problem)
#' problem_summary(problem)$num_clients
#' summary(problem)
#' @export
problem_summary <- function(problem) {
  structure(native(nalto_problem_data_summary, handle_of(problem, "nalto_problem_data")),
            class = "nalto_problem_summary")
}

# Whether a problem's matrices are computed entry by entry (see
# problem_data()'s `matrix`), as the routine decides it.
computed_when_asked <- function(recipe, num_locations) {
  form <- if (is.null(recipe$matrix)) "auto" else recipe$matrix
  limit <- if (identical(recipe$metric, "euclidean")) 2000 else 11500
  form == "none" || form == "auto" && num_locations > limit && recipe$rounding != "none"
}

#' @rdname problem_summary
#' @export
summary.nalto_problem_data <- function(object, ...) {
  s <- unclass(problem_summary(object))
  recipe <- object$recipe
  s$load_dimensions <- if (!is.null(recipe)) load_dimension_names(object)
  s$distances <- if (is.null(recipe)) NULL
    else if (is.null(recipe$metric)) "given as matrices"
    else sprintf("computed from coordinates (metric \"%s\", scale %s, speed %s, rounding \"%s\")%s",
                 recipe$metric, paste(format(recipe$scale), collapse = "/"),
                 paste(format(recipe$speed), collapse = "/"), recipe$rounding,
                 if (computed_when_asked(recipe, s$num_locations)) ", each when the solver asks: no matrix is stored"
                 else "")
  if (!is.null(object$clock)) {
    s$origin <- object$clock$origin
    s$time_zone <- object$clock$tz
  }
  if (!is.null(object$crs)) s$crs <- object$crs
  if (length(object$columns)) s$columns <- lapply(object$columns, names)
  structure(s, class = "nalto_problem_summary")
}

#' @rdname problem_summary
#' @export
print.nalto_problem_summary <- function(x, ...) {
  n <- function(name, word) if (is.null(x[[name]])) NULL else count(x[[name]], word)
  sizes <- c(n("num_clients", "client"), n("num_depots", "depot"), n("num_shipments", "shipment"),
             n("num_groups", "group"))
  if (length(sizes)) cat(sprintf("Problem: %s\n", paste(sizes, collapse = ", ")))
  if (!is.null(x$num_vehicles)) {
    cat(sprintf("Fleet: %s%s\n", count(x$num_vehicles, "vehicle"),
                if (is.null(x$num_vehicle_types)) ""
                else sprintf(" of %s", count(x$num_vehicle_types, "vehicle type"))))
  }
  more <- c(n("num_locations", "location"),
            if (!is.null(x$num_load_dimensions)) {
              paste0(count(x$num_load_dimensions, "load dimension"),
                     if (length(x$load_dimensions)) sprintf(" (%s)", paste(x$load_dimensions, collapse = ", ")))
            },
            n("num_profiles", "profile"),
            if (!is.null(x$has_time_windows)) if (x$has_time_windows) "time windows" else "no time windows")
  if (length(more)) cat(sprintf("%s\n", paste(more, collapse = ", ")))
  if (!is.null(x$distances)) cat(sprintf("Distances: %s\n", x$distances))
  if (!is.null(x$origin)) {
    cat(sprintf("Clock: time 0 is %s\n", format(x$origin, "%Y-%m-%d %H:%M:%S %Z")))
  }
  if (!is.null(x$crs)) cat(sprintf("CRS: %s\n", x$crs$input))
  for (arg in names(x$columns)) {
    cat(sprintf("Own columns of %s: %s\n", arg, paste(x$columns[[arg]], collapse = ", ")))
  }
  invisible(x)
}

#' @export
print.nalto_problem_data <- function(x, ...) {
  s <- problem_summary(x)
  dims <- if (s$num_load_dimensions > 1L) {
    names <- load_dimension_names(x)
    sprintf(", %d load dimensions%s", s$num_load_dimensions,
            if (is.null(names)) "" else sprintf(" (%s)", paste(names, collapse = ", ")))
  } else ""
  profiles <- if (s$num_profiles > 1L) sprintf(", %d profiles", s$num_profiles) else ""
  cat(sprintf("<nalto problem: %s, %s, %s, %s, %s%s%s>\n", count(s$num_clients, "client"),
              count(s$num_depots, "depot"), count(s$num_shipments, "shipment"),
              count(s$num_groups, "group"), count(s$num_vehicles, "vehicle"), dims, profiles))
  invisible(x)
}
