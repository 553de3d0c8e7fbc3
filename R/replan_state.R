# Where each vehicle of a plan under way stands: read from the plan's stop
# table (by rows of the plan's problem) and the stops marked done.

# A plan's stop table with times as numbers and stops by rows.
plan_stops <- function(plan) {
  fields <- problem_fields(plan$problem, matrix = FALSE)
  breaks <- if (length(plan$problem$break_rows)) native_breaks(plan)
  stops <- stops_frame(native_stops(plan), fields, breaks)
  # The breaks go aside: the times of the stops after them include them.
  taken <- stops[stops$kind == "break", c("route", "id", "service_start"), drop = FALSE]
  stops <- stops[stops$kind != "break", , drop = FALSE]
  rownames(stops) <- NULL
  stops$duration <- NULL
  stops$service <- stop_values(stops, fields, "service")
  attr(stops, "breaks") <- taken
  stops
}

# One value of each stop of a stop table, from the problem's fields:
# `what` is "service" or "location" (index among all locations, from 1).
stop_values <- function(stops, fields, what) {
  nd <- length(fields$depot_x)
  nc <- length(fields$client_x)
  id <- stops$id
  if (what == "location") {
    return(switch_stops(stops$kind, id, nd + id, nd + nc + 2L * id - 1L, nd + nc + 2L * id))
  }
  switch_stops(stops$kind, fields$depot_service[id], fields$client_service[id],
               fields$shipment_pickup_service[id], fields$shipment_delivery_service[id])
}

switch_stops <- function(kind, depot, client, pickup, delivery) {
  out <- as.double(depot)
  out[kind == "client"] <- client[kind == "client"]
  out[kind == "pickup"] <- pickup[kind == "pickup"]
  out[kind == "delivery"] <- delivery[kind == "delivery"]
  out
}

# The windows of one stop of a stop table's row, as a two-column matrix.
stop_window <- function(stop, fields) {
  pick <- switch(stop$kind,
                 client = list(fields$client_tw_early, fields$client_tw_late, fields$client_windows),
                 pickup = list(fields$shipment_pickup_tw_early, fields$shipment_pickup_tw_late,
                               fields$shipment_pickup_windows),
                 list(fields$shipment_delivery_tw_early, fields$shipment_delivery_tw_late,
                      fields$shipment_delivery_windows))
  window_lists(pick[[1L]], pick[[2L]], pick[[3L]])[[stop$id]]
}

# When service starts at a stop reached at `arrival`: in the first window
# not yet closed, or on arrival (late) when all are.
service_start_in <- function(arrival, windows) {
  open <- which(windows[, 2L] >= arrival)[1L]
  if (is.na(open)) arrival else max(arrival, windows[open, 1L])
}

# The state of one route on the road at `now`: its last done stop, the
# stop it drives to (which stays first), when it leaves that stop, how much
# of its shift, distance, stops and reloads it has used, and what it
# carries. `route` holds the route's rows of the stop table, `position` its
# row of `positions` (or NULL).
road_state <- function(route, now, position, plan, travel) {
  fields <- problem_fields(plan$problem, matrix = FALSE)
  inner <- route[-c(1L, nrow(route)), , drop = FALSE]
  done_at <- which(inner$done)
  last <- if (length(done_at)) max(done_at) else 0L
  from <- if (last == 0L) route[1L, ] else inner[last, ]
  leaves <- from$service_start + from$service
  upcoming <- if (last < nrow(inner)) inner[last + 1L, ] else NULL
  if (!is.null(upcoming) && (upcoming$done || !upcoming$kept)) upcoming <- NULL
  if (!is.null(upcoming) && upcoming$kind == "delivery" &&
      !any(inner$kind == "pickup" & inner$id == upcoming$id & inner$done)) upcoming <- NULL
  state <- list(route = route$route[1L], type = route$vehicle_type[1L], begin = route$service_start[1L],
                last = from, upcoming = upcoming, position = position)
  if (is.null(upcoming)) {
    # No stop to keep first: the vehicle starts where it is, now.
    state$leaves <- now
    state$distance <- from$distance
  } else {
    start <- if (is.null(position)) min(now, leaves) else now
    arrival <- max(now, start + travel(state, upcoming))
    state$arrival <- arrival
    if (upcoming$kind == "reload") {
      # The route starts again at that depot: its service comes with the start.
      state$leaves <- max(arrival, fields$depot_tw_early[upcoming$id])
    } else {
      state$service_start <- service_start_in(arrival, stop_window(upcoming, fields))
      state$leaves <- state$service_start + upcoming$service
    }
    state$distance <- upcoming$distance
  }
  committed <- inner$done
  if (!is.null(upcoming)) committed[last + 1L] <- TRUE
  state$committed <- inner[committed & inner$kind != "reload", c("kind", "id")]
  state$reloads <- sum(inner$kind[seq_len(last + !is.null(upcoming))] == "reload")
  state$at_depot <- !is.null(upcoming) && upcoming$kind == "reload"
  c(state, on_board(inner, committed, last, state$at_depot, state$type, fields))
}

# What a vehicle carries: the deliveries of its current trip not yet made
# (`pinned`, client rows) and the shipments it has picked up and not yet
# delivered (`carried`, shipment rows) stay with it; `initial` is the rest
# of its load per dimension (its initial load during its first trip, the
# pickups it made, the goods of stops cancelled since). At a depot it has
# unloaded all.
on_board <- function(inner, committed, last, at_depot, type, fields) {
  amounts <- lapply(fields[c("client_delivery", "client_pickup", "shipment_amount",
                             "vehicle_initial_load")], as.matrix)
  dims <- ncol(amounts$client_delivery)
  none <- list(pinned = integer(), carried = integer(), initial = double(dims))
  if (at_depot) return(none)
  trip <- if (last == 0L) 1L else inner$trip[last]
  here <- inner$trip == trip & inner$kind == "client"
  initial <- if (trip == 1L) amounts$vehicle_initial_load[type, ] else double(dims)
  picked <- inner$id[here & committed]
  initial <- initial + colSums(amounts$client_pickup[picked, , drop = FALSE])
  open <- here & !committed
  delivers <- here
  delivers[here] <- rowSums(amounts$client_delivery[inner$id[here], , drop = FALSE]) > 0
  pinned <- inner$id[open & delivers & inner$kept]
  gone <- inner$id[open & !inner$kept]
  initial <- initial + colSums(amounts$client_delivery[gone, , drop = FALSE])
  pickups <- inner$id[inner$kind == "pickup" & committed]
  delivered <- inner$id[inner$kind == "delivery" & committed]
  carried <- setdiff(pickups, delivered)
  kept_ship <- inner$id[inner$kind == "delivery" & inner$kept]
  gone_ship <- setdiff(carried, kept_ship)
  initial <- initial + colSums(amounts$shipment_amount[gone_ship, , drop = FALSE])
  list(pinned = pinned, carried = intersect(carried, kept_ship), initial = unname(initial))
}
