# A problem's records as the data frames problem_data() takes, read back
# from its recipe, so that a changed copy of it can be built again. Ids
# are always written out (rows from 1 where the problem has none) so that
# the copy can drop rows and keep naming the rest as before; amounts are
# matrices with one column per load dimension, windows list columns, and
# skills by name.
problem_frames <- function(problem) {
  r <- full_recipe(problem$recipe)
  n <- problem_summary(problem)
  ids <- function(what, count) {
    v <- problem_ids(problem, what)
    if (is.null(v)) seq_len(count) else v
  }
  depot_ids <- ids("depots", n$num_depots)
  named_skills <- function(sets, count) {
    lapply(seq_len(count), function(i) {
      if (i > length(sets)) character() else as.character(problem$skills[sets[[i]] + 1L])
    })
  }
  group_ids <- ids("groups", n$num_groups)
  nd <- n$num_depots
  nc <- n$num_clients
  ends <- nd + nc + 2L * seq_len(n$num_shipments)
  list(
    depots = data.frame(id = depot_ids, x = r$depot_x, y = r$depot_y, tw_early = r$depot_tw_early,
                        tw_late = r$depot_tw_late, service = r$depot_service, .loc = seq_len(nd)),
    clients = record_frame(
      id = ids("clients", n$num_clients), x = r$client_x, y = r$client_y,
      delivery = as.matrix(r$client_delivery), pickup = as.matrix(r$client_pickup),
      service = r$client_service, windows = window_lists(r$client_tw_early, r$client_tw_late, r$client_windows),
      release_time = r$client_release_time, prize = r$client_prize, required = r$client_required,
      group = group_ids[r$client_group + 1L], skills = named_skills(r$client_skills, nc),
      .loc = nd + seq_len(nc)),
    shipments = record_frame(
      id = ids("shipments", n$num_shipments), pickup_x = r$shipment_pickup_x,
      pickup_y = r$shipment_pickup_y, delivery_x = r$shipment_delivery_x,
      delivery_y = r$shipment_delivery_y, pickup_service = r$shipment_pickup_service,
      delivery_service = r$shipment_delivery_service,
      pickup_windows = window_lists(r$shipment_pickup_tw_early, r$shipment_pickup_tw_late,
                                    r$shipment_pickup_windows),
      delivery_windows = window_lists(r$shipment_delivery_tw_early, r$shipment_delivery_tw_late,
                                      r$shipment_delivery_windows),
      amount = as.matrix(r$shipment_amount), prize = r$shipment_prize,
      required = r$shipment_required, skills = named_skills(r$shipment_skills, n$num_shipments),
      .pickup_loc = ends - 1L, .delivery_loc = ends),
    vehicle_types = record_frame(
      id = ids("vehicle_types", n$num_vehicle_types), num_available = r$vehicle_num_available,
      capacity = as.matrix(r$vehicle_capacity), initial_load = as.matrix(r$vehicle_initial_load),
      fixed_cost = r$vehicle_fixed_cost, tw_early = r$vehicle_tw_early, tw_late = r$vehicle_tw_late,
      start_late = r$vehicle_start_late, max_duration = r$vehicle_max_duration,
      max_overtime = r$vehicle_max_overtime, unit_overtime_cost = r$vehicle_unit_overtime_cost,
      max_distance = r$vehicle_max_distance, unit_distance_cost = r$vehicle_unit_distance_cost,
      unit_duration_cost = r$vehicle_unit_duration_cost,
      start_depot = depot_ids[r$vehicle_start_depot + 1L],
      end_depot = depot_ids[r$vehicle_end_depot + 1L],
      reload_depots = lapply(r$vehicle_reload_depots, function(d) depot_ids[d + 1L]),
      max_reloads = r$vehicle_max_reloads, profile = r$vehicle_profile + 1L,
      skills = named_skills(r$vehicle_skills, n$num_vehicle_types), max_stops = r$vehicle_max_stops),
    groups = data.frame(id = group_ids, required = as.logical(r$group_required)),
    breaks = break_frame(problem, r, ids("vehicle_types", n$num_vehicle_types)),
    dims = colnames(r$vehicle_capacity),
    rule = r[c("metric", "rounding", "scale", "speed", "matrix")],
    matrices = if (is.null(r$metric)) r[c("distance", "duration")]
  )
}

# The breaks in the order the recipe holds them (that of their windows
# per vehicle type), with their ids.
break_frame <- function(problem, r, type_ids) {
  rows <- problem$break_rows
  if (is.null(rows)) rows <- integer()
  ids <- problem_ids(problem, "breaks")
  data.frame(id = if (is.null(ids)) rows else ids[rows],
             vehicle_type = type_ids[r$breaks$vehicle_type + 1L], tw_early = r$breaks$tw_early,
             tw_late = r$breaks$tw_late, duration = r$breaks$duration)
}

# A data frame that may hold list and matrix columns, kept as they are.
record_frame <- function(...) {
  columns <- list(...)
  n <- NROW(columns[[1L]])
  structure(columns, class = "data.frame", row.names = .set_row_names(n))
}

# Each stop's windows as a list of start, end pairs: a two-column matrix
# per row (one row per window).
window_lists <- function(early, late, flat) {
  lapply(seq_along(early), function(i) {
    w <- if (i <= length(flat)) flat[[i]] else double()
    if (length(w) == 0L) w <- c(early[i], late[i])
    matrix(w, ncol = 2L, byrow = TRUE)
  })
}

# The frames as problem_data() reads them: amounts one column per load
# dimension, windows as plain columns where each stop has one. Given
# matrices are cut to the locations the records name in their `.loc`
# columns (places of the problem they were read from).
frames_problem <- function(f) {
  dims <- f$dims
  locations <- c(f$depots$.loc, f$clients$.loc,
                 rbind(f$shipments$.pickup_loc, f$shipments$.delivery_loc))
  f$depots$.loc <- f$clients$.loc <- NULL
  f$shipments$.pickup_loc <- f$shipments$.delivery_loc <- NULL
  flat <- function(df, windows, early, late) {
    one <- all(vapply(df[[windows]], nrow, integer(1)) == 1L)
    df[[early]] <- if (one) vapply(df[[windows]], `[`, 0, 1L, 1L)
                   else I(lapply(df[[windows]], function(w) w[, 1L]))
    df[[late]] <- if (one) vapply(df[[windows]], `[`, 0, 1L, 2L)
                  else I(lapply(df[[windows]], function(w) w[, 2L]))
    df[[windows]] <- NULL
    df
  }
  amounts <- function(df, names) {
    for (name in names) {
      m <- df[[name]]
      df[[name]] <- NULL
      if (is.null(dims)) df[[name]] <- m[, 1L]
      else for (k in seq_along(dims)) df[[load_names(name, dims)[k]]] <- m[, k]
    }
    df
  }
  some <- function(df) if (nrow(df) > 0L) df
  clients <- amounts(flat(f$clients, "windows", "tw_early", "tw_late"), c("delivery", "pickup"))
  shipments <- flat(flat(f$shipments, "pickup_windows", "pickup_tw_early", "pickup_tw_late"),
                    "delivery_windows", "delivery_tw_early", "delivery_tw_late")
  shipments <- amounts(shipments, "amount")
  vehicles <- amounts(f$vehicle_types, c("capacity", "initial_load"))
  clients$skills <- I(clients$skills)
  shipments$skills <- I(shipments$skills)
  vehicles$skills <- I(vehicles$skills)
  vehicles$reload_depots <- I(vehicles$reload_depots)
  args <- list(depots = f$depots, clients = some(clients), vehicle_types = vehicles,
               shipments = some(shipments), groups = some(f$groups), load_dimensions = dims,
               breaks = some(f$breaks))
  if (is.null(f$rule$metric)) {
    cut <- function(m) {
      if (is.null(m)) NULL
      else if (is.list(m)) lapply(m, function(p) unname(p[locations, locations, drop = FALSE]))
      else unname(m[locations, locations, drop = FALSE])
    }
    args <- c(args, list(distance = cut(f$matrices$distance), duration = cut(f$matrices$duration)))
  } else {
    args <- c(args, f$rule[c("metric", "rounding", "scale", "speed")],
              list(matrix = if (is.null(f$rule$matrix)) "auto" else f$rule$matrix))
  }
  do.call(problem_data, args)
}
