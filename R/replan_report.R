# What replan() keeps with the problem it builds: the vehicles on the
# road, and the plan's remaining routes as a warm start.

# One row per vehicle on the road, in the plan's ids.
road_table <- function(states, old) {
  one <- function(s) {
    u <- s$upcoming
    frame <- if (is.null(u)) "clients" else c(reload = "depots", client = "clients",
                                              pickup = "shipments", delivery = "shipments")[[u$kind]]
    data.frame(vehicle_type = s$type_id,
               from_type = as.character(ids_at(old, "vehicle_types", s$type)), route = s$route,
               next_kind = if (is.null(u)) NA_character_ else u$kind,
               next_id = if (is.null(u)) NA_character_ else as.character(mixed_ids(old, frame, u$id)),
               arrival = if (is.null(u)) NA_real_ else s$arrival,
               service_start = if (is.null(u) || u$kind == "reload") NA_real_ else s$service_start,
               leaves = s$leaves, start_depot = as.character(s$start_depot))
  }
  if (length(states)) return(do.call(rbind, lapply(states, one)))
  data.frame(vehicle_type = character(), from_type = character(), route = integer(),
             next_kind = character(), next_id = character(), arrival = double(),
             service_start = double(), leaves = double(), start_depot = character())
}

# The plan's routes without their done and next stops, in the ids of the
# day's problem: routes on the road go to their own vehicle types, and
# stops they may no longer serve (goods at a depot) are left to the search.
remaining_routes <- function(stops, states, f, old) {
  committed <- do.call(rbind, lapply(states, `[[`, "committed"))
  gone <- if (is.null(committed)) character() else paste(committed$kind, committed$id)
  carried <- unlist(lapply(states, `[[`, "carried"))
  road <- vapply(states, `[[`, 0L, "route")
  types <- character()
  routes <- list()
  for (r in unique(stops$route)) {
    rows <- stops[stops$route == r & stops$kind != "depot" & stops$kept, , drop = FALSE]
    rows <- rows[!paste(rows$kind, rows$id) %in% gone, , drop = FALSE]
    k <- match(r, road)
    type <- if (is.na(k)) as.character(ids_at(old, "vehicle_types", rows$vehicle_type[1L]))
            else states[[k]]$type_id
    if (is.na(k) && !type %in% as.character(f$vehicle_types$id)) next
    route <- route_ids(rows, carried, f, old)
    skills <- f$vehicle_types$skills[[match(type, as.character(f$vehicle_types$id))]]
    route <- route[servable(route, skills, f)]
    route <- trimmed_reloads(route)
    if (length(route)) {
      routes[[length(routes) + 1L]] <- route
      types <- c(types, type)
    }
  }
  list(routes = routes, types = types)
}

# A route's stops as the ids of the day's frames, named by kind; a
# shipment on board is delivered as its client.
route_ids <- function(rows, carried, f, old) {
  kind <- rows$kind
  what <- c(reload = "depots", client = "clients", pickup = "shipments", delivery = "shipments")[kind]
  ids <- vapply(seq_len(nrow(rows)), function(i) {
    as.character(f[[what[[i]]]]$id[day_rows(f, what[[i]], old, rows$id[i])])
  }, "")
  on_board <- kind == "delivery" & rows$id %in% carried
  ids[on_board] <- sprintf("delivery %s", ids_at(old, "shipments", rows$id[on_board]))
  kind[on_board] <- "client"
  keep <- !(kind == "pickup" & rows$id %in% carried)
  stats::setNames(ids[keep], kind[keep])
}

# Whether each stop of a route may go to a vehicle type with `skills`.
servable <- function(route, skills, f) {
  vapply(seq_along(route), function(i) {
    frame <- switch(names(route)[i], reload = return(TRUE), client = f$clients, f$shipments)
    need <- frame$skills[[match(route[[i]], as.character(frame$id))]]
    all(need %in% skills)
  }, logical(1))
}

# Reloads at the ends of a route, or twice in a row, are dropped.
trimmed_reloads <- function(route) {
  reload <- names(route) == "reload"
  keep <- !reload | (c(FALSE, !reload[-length(reload)]) & cumsum(!reload) < sum(!reload))
  route[keep]
}

#' Read the problem that replan() builds
#'
#' `replan_routes()` gives the warm start of a problem from [replan()]: the
#' old plan's routes without their done and next stops, each on the road
#' with its own vehicle type, as a solution to give [solve()]. Stops a
#' route may no longer serve are left out, and so are new stops: the
#' search places them. `replan_vehicles()` tells which vehicle on the road
#' each new vehicle type is. `replan_stops()` gives the stop table of a
#' solution of that problem in the words of the day: each vehicle on the
#' road starts at its next stop, which is shown again as that stop, and a
#' shipment a vehicle carries is delivered as that shipment's delivery.
#'
#' @param problem A problem from [replan()].
#' @param x A solution of such a problem, or a `nalto_result` from [solve()].
#' @param ... Passed to [as.data.frame.nalto_solution()].
#' @return `replan_routes()`: a `nalto_solution` of `problem`.
#'   `replan_vehicles()`: a data frame with one row per vehicle on the road:
#'   `vehicle_type` (its type in `problem`), `from_type` (its type in the
#'   plan), `route` (its route in the plan), `next_kind` and `next_id` (its
#'   next stop, `NA` when none), `arrival` and `service_start` there, and
#'   `leaves` (when its new route starts) and `start_depot` (where).
#'   `replan_stops()`: a stop table as [as.data.frame.nalto_solution()],
#'   with the column `from_route`: the route in the plan of each vehicle on
#'   the road, `NA` for the others.
#' @examples
#' depots <- data.frame(x = 0, y = 0)
#' clients <- data.frame(id = c("a", "b", "c"), x = c(4, 6, -5), y = c(0, 2, 0),
#'                       delivery = c(2, 3, 4))
#' problem <- problem_data(depots, clients, data.frame(num_available = 2, capacity = 6))
#' plan <- solve(problem, max_iterations = 50, seed = 1)
#' rest <- replan(plan, now = 3, positions = data.frame(route = 1, x = 1, y = 0))
#' replan_vehicles(rest)
#' routes(replan_routes(rest))
#' @export
replan_routes <- function(problem) {
  kept <- replan_field(problem, environment())$routes
  tryCatch(solution(problem, kept$routes, kept$types),
           nalto_error = function(e) {
             # A vehicle with fewer reloads left than the plan had: its trips join.
             plain <- lapply(kept$routes, function(r) r[names(r) != "reload"])
             solution(problem, plain, kept$types)
           })
}

#' @rdname replan_routes
#' @export
replan_vehicles <- function(problem) {
  road <- replan_field(problem, environment())$vehicles
  clock <- problem$clock
  if (!is.null(clock)) {
    for (t in c("arrival", "service_start", "leaves")) {
      road[[t]] <- .POSIXct(as.double(clock$origin) + road[[t]], clock$tz)
    }
  }
  road
}

#' @rdname replan_routes
#' @export
replan_stops <- function(x, ...) {
  if (inherits(x, "nalto_result")) x <- x$solution
  handle_of(x, "nalto_solution", "x")
  road <- replan_vehicles(x$problem)
  stops <- as.data.frame(x, ...)
  k <- match(as.character(stops$vehicle_type), road$vehicle_type)
  stops$from_route <- road$route[k]
  first <- !is.na(stops$stop) & stops$stop == 1L & !is.na(k) & !is.na(road$next_kind[k])
  shown <- first & road$next_kind[k] != "reload"
  stops$kind[shown] <- road$next_kind[k[shown]]
  stops$id[shown] <- as.character(road$next_id[k[shown]])
  stops$arrival[first] <- road$arrival[k[first]]
  stops$service_start[shown] <- road$service_start[k[shown]]
  stops$wait[shown] <- stops$service_start[shown] - stops$arrival[shown]
  carried <- stops$kind == "client" & startsWith(as.character(stops$id), "delivery ")
  stops$kind[carried] <- "delivery"
  stops$id[carried] <- sub("^delivery ", "", stops$id[carried])
  stops
}

replan_field <- function(problem, call) {
  handle_of(problem, "nalto_problem_data", "problem")
  if (is.null(problem$replan)) {
    argument_abort(c("{.arg problem} is not a problem from {.fn replan}.",
                     i = "Build it with {.code replan(plan, now, done)}."), call)
  }
  problem$replan
}
