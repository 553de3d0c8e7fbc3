# The day's problem turned into the problem of the rest of the day: the
# frames of problem_frames() changed for the vehicles on the road.

# Skills that tie stops to vehicles: the goods of a stop on board of one
# vehicle, and goods that wait at a depot.
board_skill <- function(type_id) sprintf("on board of %s", type_id)
depot_skill <- "goods at a depot"

# The rows (from 1) of a frame whose ids are the plan's records `rows` of
# `what`; NA where the day's problem has none.
day_rows <- function(f, what, old, rows) {
  match_ids(ids_at(old, what, rows), f[[what]]$id)
}

# Rows of `b` appended to `a`, matrix and list columns as they are.
bind_records <- function(a, b) {
  columns <- lapply(names(a), function(name) {
    x <- a[[name]]
    y <- b[[name]]
    if (is.matrix(x)) rbind(x, y) else c(if (is.list(x)) unclass(x) else x, y)
  })
  names(columns) <- names(a)
  do.call(record_frame, columns)
}

# A stop's windows from `now` on: windows already closed are dropped, and
# one that opened is open from now. A stop whose windows have all closed
# gets the window [now, now]: served later, it is late by the same amount
# plus a constant, so the search ranks plans as it would with its own.
clamp_windows <- function(windows, now) {
  lapply(windows, function(w) {
    w <- w[w[, 2L] >= now, , drop = FALSE]
    if (nrow(w) == 0L) return(structure(matrix(now, 1L, 2L), closed = TRUE))
    w[, 1L] <- pmax(w[, 1L], now)
    w
  })
}

closed <- function(windows) vapply(windows, function(w) isTRUE(attr(w, "closed")), logical(1))

# Stops done, or first on a route on the road, leave the problem; so do the
# other clients of a group one of whose clients is done. A shipment whose
# goods a vehicle carries becomes a client of it at its delivery place.
drop_committed <- function(f, states, old, now) {
  committed <- do.call(rbind, lapply(states, `[[`, "committed"))
  if (is.null(committed)) committed <- data.frame(kind = character(), id = integer())
  clients <- day_rows(f, "clients", old, committed$id[committed$kind == "client"])
  clients <- clients[!is.na(clients)]
  groups <- stats::na.omit(f$clients$group[clients])
  gone <- seq_len(nrow(f$clients)) %in% clients | f$clients$group %in% groups
  f$clients <- f$clients[!gone, , drop = FALSE]
  f$groups <- f$groups[f$groups$id %in% f$clients$group, , drop = FALSE]
  picked <- committed$id[committed$kind == "pickup"]
  carried <- unlist(lapply(states, function(s) {
    rows <- day_rows(f, "shipments", old, s$carried)
    if (length(rows)) stats::setNames(rows, rep(s$type_id, length(rows)))
  }))
  converted <- carried_clients(f, carried, now)
  ships <- day_rows(f, "shipments", old, picked)
  f$shipments <- f$shipments[!seq_len(nrow(f$shipments)) %in% ships, , drop = FALSE]
  if (nrow(converted) > 0L) {
    f$clients$id <- as.character(f$clients$id)
    f$clients <- bind_records(f$clients, converted)
  }
  f
}

# The deliveries of shipments a vehicle carries (`rows` named by the
# vehicle's type id), as clients pinned to it.
carried_clients <- function(f, rows, now) {
  s <- f$shipments[rows, , drop = FALSE]
  n <- nrow(s)
  record_frame(id = sprintf("delivery %s", s$id), x = s$delivery_x, y = s$delivery_y,
               delivery = s$amount, pickup = s$amount * 0, service = s$delivery_service,
               windows = s$delivery_windows, release_time = rep(now, n), prize = s$prize,
               required = rep(TRUE, n), group = f$clients$group[rep(NA_integer_, n)],
               skills = Map(c, s$skills, board_skill(names(rows))), .loc = s$.delivery_loc)
}

# Skills and times: deliveries on board are pinned to their vehicle, other
# deliveries wait at a depot; nothing opens before `now`.
stop_rules <- function(f, states, old, now) {
  for (s in states) {
    rows <- day_rows(f, "clients", old, s$pinned)
    f$clients$skills[rows] <- lapply(f$clients$skills[rows], c, board_skill(s$type_id))
    f$clients$release_time[rows] <- now
  }
  pinned <- vapply(f$clients$skills, function(k) any(startsWith(k, "on board of ")), logical(1))
  from_depot <- rowSums(f$clients$delivery) > 0 & !pinned
  f$clients$skills[from_depot] <- lapply(f$clients$skills[from_depot], c, depot_skill)
  f$clients$release_time <- pmax(f$clients$release_time, now)
  f$clients$windows <- clamp_windows(f$clients$windows, now)
  f$shipments$pickup_windows <- clamp_windows(f$shipments$pickup_windows, now)
  f$shipments$delivery_windows <- clamp_windows(f$shipments$delivery_windows, now)
  f$depots$tw_early <- pmin(pmax(f$depots$tw_early, now), f$depots$tw_late)
  f$late <- list(clients = f$clients$id[closed(f$clients$windows)],
                 shipments = f$shipments$id[closed(f$shipments$pickup_windows) |
                                              closed(f$shipments$delivery_windows)])
  f
}

# The fleet of the rest of the day: each vehicle on the road becomes a
# vehicle type of its own, starting where it stands when it leaves its
# next stop, with what it carries and what is left of its shift; the
# others start from their depots no earlier than `now`, and those whose
# shift is over are gone.
replan_fleet <- function(f, states, old, now, call) {
  v <- f$vehicle_types
  rows <- vapply(states, function(s) day_rows(f, "vehicle_types", old, s$type), integer(1))
  bad <- which(is.na(rows))
  if (length(bad)) {
    s <- states[[bad[1L]]]
    argument_abort(c("{.arg problem} has no vehicle type {.val {ids_at(old, 'vehicle_types', s$type)}}, which route {s$route} of the plan uses.",
                     i = "Keep the vehicle types of the vehicles on the road."),
                   call, class = "nalto_error_argument_mismatch")
  }
  v$num_available <- v$num_available - tabulate(rows, nrow(v))
  v$tw_early <- pmax(v$tw_early, now)
  v$start_late <- pmax(v$start_late, v$tw_early)
  v$skills <- lapply(v$skills, c, depot_skill)
  home <- v[v$num_available > 0 & v$tw_late >= v$tw_early, , drop = FALSE]
  road <- lapply(seq_along(states), function(k) road_vehicle(v[rows[k], , drop = FALSE], states[[k]], call))
  depots <- lapply(states, `[[`, "depot")
  depots <- depots[!vapply(depots, is.null, logical(1))]
  if (length(depots)) f$depots <- Reduce(bind_records, depots, f$depots)
  if (length(road)) {
    home$id <- as.character(home$id)
    home <- Reduce(bind_records, road, home)
  }
  f$vehicle_types <- home
  f
}

# One vehicle on the road as a vehicle type: `v` is its type's row.
road_vehicle <- function(v, s, call) {
  used <- s$leaves - s$begin
  over <- which(s$initial > v$capacity[1L, ])[1L]
  if (!is.na(over)) {
    abort(c("The vehicle of route {s$route} carries more than its capacity.",
            x = "It carries {s$initial[over]} of {v$capacity[1L, over]} in load dimension {over}, counting what it picked up."),
          class = c("nalto_error_replan_overloaded", "nalto_error_argument"), call = call)
  }
  v$id <- s$type_id
  v$num_available <- 1L
  v$fixed_cost <- 0
  v$initial_load[1L, ] <- s$initial
  v$start_depot <- s$start_depot
  v$tw_early <- v$start_late <- s$leaves
  v$tw_late <- max(v$tw_late, s$leaves)
  v$max_overtime <- max(0, v$max_overtime - max(0, used - v$max_duration))
  v$max_duration <- max(0, v$max_duration - used)
  v$max_distance <- max(0, v$max_distance - s$distance)
  v$max_stops <- max(1, v$max_stops - s$stops)
  v$max_reloads <- max(0, v$max_reloads - s$reloads)
  skills <- setdiff(v$skills[[1L]], depot_skill)
  v$skills <- list(c(skills, board_skill(s$type_id), if (s$at_depot) depot_skill))
  v
}

# The breaks of the rest of the day: the vehicles not yet out keep their
# types' breaks; a vehicle on the road takes those of its type that its
# route had not begun by `now` (ids then name the route: "lunch#2").
replan_breaks <- function(f, states, taken, old, now) {
  b <- f$breaks
  if (nrow(b) == 0L) return(b)
  home <- b[as.character(b$vehicle_type) %in% as.character(f$vehicle_types$id), , drop = FALSE]
  road <- lapply(states, function(s) {
    own <- b[as.character(b$vehicle_type) == as.character(ids_at(old, "vehicle_types", s$type)), ,
             drop = FALSE]
    begun <- ids_at(old, "breaks", taken$id[taken$route == s$route & taken$service_start < now])
    own <- own[!own$id %in% begun, , drop = FALSE]
    own$vehicle_type <- rep(s$type_id, nrow(own))
    own$id <- paste0(own$id, rep("#", nrow(own)), rep(s$route, nrow(own)))
    own
  })
  if (length(road) == 0L) return(home)
  home$id <- as.character(home$id)
  home$vehicle_type <- as.character(home$vehicle_type)
  do.call(rbind, c(list(home), road))
}
