#' Create solutions
#'
#' `random_solution()` draws a random solution from a generator, which it
#' advances. `solution()` builds a solution from routes, given either as a
#' list of id vectors (the shape [routes()] returns) or as a data frame of
#' stops (the shape of [as.data.frame.nalto_solution()]). Ids are the
#' problem's own (its `id` columns; see the section Ids of [problem_data()]),
#' or rows counted from 1: clients, depots, shipments, vehicle types.
#'
#' A route is a vector of ids (whole numbers, or text where the problem's ids
#' are text). An unnamed vector lists client ids,
#' as in VRPLIB solution files. Other stops are marked by the element names:
#' `"reload"` (a depot visit between two trips; `"depot"` is accepted too),
#' `"pickup"` and `"delivery"` (the id is then a shipment id); an element
#' named `"client"` or `""` is a client. For example
#' `c(3, 5, reload = 1, 2, pickup = 1, delivery = 1)`. A route's start and end
#' depots come from its vehicle type and are not listed.
#'
#' Breaks (see the section Breaks of [problem_data()]) are elements named
#' `"break"` holding the break's id (or row of `breaks`), where the driver
#' takes it: `c(3, "break" = 1, 5)` pauses on the way from client 3 to 5.
#' A route that names its breaks names each of its vehicle type's breaks
#' once, in the order of their windows, and is priced with them there; a
#' route that names none takes them where they cost least (as the solver
#' places them), so a plan can be priced without placing its breaks.
#'
#' A data frame needs the columns `route`, `kind` and `id`, and may have
#' `vehicle_type` (one value per route) and `stop` (the order of the stops
#' within a route; row order otherwise). Rows of kind `"depot"` (start and
#' end depots) are skipped; the other kinds are `"client"`, `"reload"`,
#' `"pickup"`, `"delivery"` and `"break"`. Routes are built in increasing
#' `route` order. With rows of kind `"break"` (which have no `stop`), rows
#' keep their order within each route.
#'
#' Routes the problem cannot hold are refused with an error of class
#' `nalto_error_routes` (a `nalto_error_argument`), naming the route and
#' position where one is at fault: an unknown id, a stop visited twice, a
#' delivery before its pickup, two clients of one group, more routes of a
#' vehicle type than it has vehicles, more trips than a vehicle may make.
#'
#' `solution_from_routes()` is the former name of `solution()`: it took
#' 0-based activity lists and now takes the 1-based routes above.
#'
#' @param problem A `nalto_problem_data` object.
#' @param rng A `nalto_rng` object from [rng()].
#' @param routes A list of routes, or a data frame of stops.
#' @param vehicle_types The vehicle type (its id, or row from 1) of each
#'   route, recycled;
#'   by default the `vehicle_type` column of a data frame, else 1.
#' @return A `nalto_solution` object.
#' @export
#' @examples
#' depots <- data.frame(x = 0, y = 0)
#' clients <- data.frame(x = c(3, 0, -3), y = c(0, 4, 0), delivery = c(2, 3, 2))
#' xy <- rbind(c(0, 0), as.matrix(clients[, c("x", "y")]))
#' problem <- problem_data(depots, clients, data.frame(num_available = 2, capacity = 5),
#'                         round(as.matrix(dist(xy))))
#' sol <- solution(problem, list(c(1, 2), 3))
#' sol
#' routes(sol)
#' identical(routes(solution(problem, as.data.frame(sol))), routes(sol))
#' random_solution(problem, rng(42))
random_solution <- function(problem, rng) {
  wrap(native(nalto_solution_random, handle_of(problem, "nalto_problem_data"),
              handle_of(rng, "nalto_rng")), "nalto_solution", problem = problem)
}

#' @rdname random_solution
#' @export
solution <- function(problem, routes, vehicle_types = NULL) {
  call <- environment()
  handle_of(problem, "nalto_problem_data", "problem")
  if (is.data.frame(routes)) {
    frame <- routes_from_frame(routes, call)
    routes <- frame$routes
    if (is.null(vehicle_types)) vehicle_types <- frame$vehicle_types
  } else if (!is.list(routes)) {
    abort(c("{.arg routes} must be a list of routes or a data frame of stops.",
                     x = "It is {.obj_type_friendly {routes}}."),
                   class = c("nalto_error_routes", "nalto_error_argument"), call = call)
  }
  sizes <- problem_summary(problem)
  if (is.null(vehicle_types)) vehicle_types <- ids_at(problem, "vehicle_types", 1L)
  types <- check_vehicle_types(vehicle_types, length(routes), problem, sizes$num_vehicle_types, call)
  taken <- lapply(routes, route_breaks)
  routes <- lapply(taken, `[[`, "route")
  described <- lapply(seq_along(routes), function(r) describe_route(routes[[r]], r, problem, sizes, call))
  solution_of_rows(problem, described, types, call, break_legs(problem, taken, types, call))
}

# A solution from routes by rows: each route's native activity types and
# 0-based indices, and each route's vehicle type (from 1).
solution_of_rows <- function(problem, described, types, call, legs = NULL) {
  sizes <- problem_summary(problem)
  check_visits(described, problem, call)
  check_fleet_and_groups(described, types, problem, sizes, call)
  check_skills(described, types, problem, call)
  # What the instance still refuses is about the routes (e.g. more trips
  # than a vehicle may make).
  handle <- if (is.null(legs)) {
    native(nalto_solution_from_routes, handle_of(problem, "nalto_problem_data"), described,
           types - 1L, call = call, arg = "routes", class = c("nalto_error_routes", "nalto_error_argument"))
  } else {
    native(nalto_solution_with_breaks, handle_of(problem, "nalto_problem_data"), described,
           types - 1L, legs, call = call, arg = "routes",
           class = c("nalto_error_routes", "nalto_error_argument"))
  }
  wrap(handle, "nalto_solution", problem = problem)
}

#' @rdname random_solution
#' @export
solution_from_routes <- function(problem, routes, vehicle_types = NULL) {
  solution(problem, routes, vehicle_types)
}

# Stop kinds by native activity type (0 depot, 1 client, 2 pickup, 3
# delivery); a depot inside a route is a reload. Their ids are those of
# the records in `activity_frames`.
activity_kinds <- c("reload", "client", "pickup", "delivery")
activity_frames <- c("depots", "clients", "shipments", "shipments")

# Errors about one stop name its route and position.
route_error <- function(message, r, k, call, details = NULL, env = parent.frame()) {
  abort(c(message, i = paste0("In route ", r, ", position ", k, "."), details),
                 class = c("nalto_error_routes", "nalto_error_argument"), call = call, .envir = env)
}

# One route (a named id vector) as the native activity list (0-based).
describe_route <- function(route, r, problem, sizes, call) {
  if (is.factor(route)) route <- stats::setNames(as.character(route), names(route))
  if (!(is.numeric(route) || is.character(route)) || length(route) == 0L) {
    abort(c("Route {r} of {.arg routes} must be a non-empty vector of ids.",
                     x = "It is {.obj_type_friendly {route}}."),
                   class = c("nalto_error_routes", "nalto_error_argument"), call = call)
  }
  kinds <- names(route)
  if (is.null(kinds)) kinds <- rep("client", length(route))
  kinds[kinds == ""] <- "client"
  kinds[kinds == "depot"] <- "reload"
  type <- match(kinds, activity_kinds) - 1L
  bad <- which(is.na(type))
  if (length(bad)) {
    route_error("Unknown stop kind {.val {kinds[bad[1]]}} in {.arg routes}.", r, bad[1], call,
                c(i = "Kinds are {.val {c('client', 'reload', 'pickup', 'delivery')}}."))
  }
  limit <- c(sizes$num_depots, sizes$num_clients, sizes$num_shipments,
             sizes$num_shipments)[type + 1L]
  rows <- match_ids_by(problem, activity_frames[type + 1L], route)
  bad <- which(is.na(rows))
  if (length(bad)) {
    k <- bad[1]
    if (is.null(problem_ids(problem, activity_frames[type[k] + 1L]))) {
      route_error("{.arg routes} has {kinds[k]} id {.val {route[[k]]}}, not a whole number from 1 to {limit[k]}.",
                  r, k, call)
    }
    route_error("{.arg routes} has {kinds[k]} id {.val {route[[k]]}}, which is no id of the problem's {activity_frames[type[k] + 1L]}.",
                r, k, call)
  }
  list(type = type, idx = rows - 1L)
}

check_vehicle_types <- function(types, n, problem, num_types, call) {
  if (is.factor(types)) types <- as.character(types)
  named <- !is.null(problem_ids(problem, "vehicle_types"))
  if (!(is.numeric(types) || named && is.character(types)) || !(length(types) %in% c(1L, n)) && n > 0L) {
    abort("{.arg vehicle_types} must hold one vehicle type per route ({n}) or one for all.",
                   class = c("nalto_error_vehicle_types", "nalto_error_argument"), call = call)
  }
  types <- rep_len(types, n)
  rows <- rows_of(problem, "vehicle_types", types, num_types)
  bad <- which(is.na(rows))
  if (length(bad)) {
    abort(c(if (named) "{.arg vehicle_types} must be ids of the problem's vehicle types."
            else "{.arg vehicle_types} must be whole numbers from 1 to {num_types}.",
                     x = "Route {bad[1]} has vehicle type {.val {types[bad[1]]}}."),
                   class = c("nalto_error_vehicle_types", "nalto_error_argument"), call = call)
  }
  as.integer(rows)
}

# Visits that the native checks would report with 0-based ids: a client or
# shipment end served twice, and a delivery before its pickup.
check_visits <- function(described, problem, call) {
  type <- unlist(lapply(described, `[[`, "type"))
  idx <- unlist(lapply(described, `[[`, "idx"))
  route <- rep(seq_along(described), lengths(lapply(described, `[[`, "type")))
  pos <- unlist(lapply(described, function(d) seq_along(d$type)))
  trip <- unlist(lapply(described, function(d) cumsum(d$type == 0L)))
  names <- c("Client", "Pickup of shipment", "Delivery of shipment")
  twice <- which(type > 0L & duplicated(cbind(type, idx)))
  if (length(twice)) {
    k <- twice[1]
    route_error(paste(names[type[k]], stop_id(problem, type[k], idx[k]),
                      "is visited more than once in {.arg routes}."),
                route[k], pos[k], call)
  }
  for (k in which(type == 3L)) {
    p <- which(type == 2L & idx == idx[k])
    if (length(p) == 0L || route[p] != route[k] || pos[p] > pos[k] || trip[p] != trip[k]) {
      route_error(paste("Delivery of shipment", stop_id(problem, 3L, idx[k]),
                        "must follow its pickup in the same route and trip."),
                  route[k], pos[k], call)
    }
  }
  for (k in which(type == 2L & !(idx %in% idx[type == 3L]))) {
    route_error(paste("Pickup of shipment", stop_id(problem, 2L, idx[k]), "has no delivery."),
                route[k], pos[k], call)
  }
}

# What the instance refuses in a solution beyond single stops, said with
# 1-based ids: more routes of a vehicle type than it has vehicles, and two
# clients of one group.
check_fleet_and_groups <- function(described, types, problem, sizes, call) {
  available <- vehicles_available(problem, sizes$num_vehicle_types)
  used <- tabulate(types, nbins = sizes$num_vehicle_types)
  over <- first_bad(is.na(available) | used <= available)
  if (!is.na(over)) {
    text <- sprintf("%d vehicles of type %s, which has %d", used[over],
                    ids_at(problem, "vehicle_types", over), available[over])
    abort(c("{.arg routes} use {text}.",
                     i = "Each route takes one vehicle of its type ({.arg vehicle_types})."),
                   class = c("nalto_error_vehicle_types", "nalto_error_argument"), call = call)
  }
  group <- if (!is.null(problem$recipe)) full_recipe(problem$recipe)$client_group
  if (is.null(group) || sizes$num_groups == 0L) return(invisible())
  type <- unlist(lapply(described, `[[`, "type"))
  idx <- unlist(lapply(described, `[[`, "idx"))
  route <- rep(seq_along(described), lengths(lapply(described, `[[`, "type")))
  pos <- unlist(lapply(described, function(d) seq_along(d$type)))
  clients <- which(type == 1L)
  g <- group[idx[clients] + 1L]
  g[!is.na(g) & g < 0L] <- NA
  twice <- clients[!is.na(g) & duplicated(g)]
  if (length(twice)) {
    k <- twice[1L]
    route_error(paste0("Client ", stop_id(problem, 1L, idx[k]), " is a second client of group ",
                       ids_at(problem, "groups", group[idx[k] + 1L] + 1L),
                       " in {.arg routes}: a group is visited at most once."),
                route[k], pos[k], call)
  }
  invisible()
}

routes_from_frame <- function(df, call) {
  missing <- setdiff(c("route", "kind", "id"), names(df))
  if (length(missing)) {
    abort("{.arg routes} lacks the column{?s} {.field {missing}}.",
                   class = c("nalto_error_routes", "nalto_error_argument"), call = call)
  }
  df <- plain_frame(df)
  # Break rows have no stop number: with them, rows keep their order.
  breaks <- as.character(df$kind) == "break"
  order_by <- if (is.null(df[["stop"]]) || any(breaks)) seq_len(nrow(df)) else df[["stop"]]
  df <- df[order(df$route, order_by), , drop = FALSE]
  df <- df[as.character(df$kind) != "depot", , drop = FALSE]
  kind <- as.character(df$kind)
  ids <- split(stats::setNames(df$id, ifelse(kind == "client", "", kind)), df$route)
  ids <- lapply(ids, function(v) if (all(names(v) == "")) unname(v) else v)
  types <- NULL
  if (!is.null(df[["vehicle_type"]])) {
    per_route <- split(df$vehicle_type, df$route)
    mixed <- which(lengths(lapply(per_route, unique)) > 1L)
    if (length(mixed)) {
      abort("Route {names(per_route)[mixed[1]]} of {.arg routes} has several vehicle types.",
                     class = c("nalto_error_routes", "nalto_error_argument"), call = call)
    }
    types <- unlist(lapply(per_route, function(v) if (is.factor(v)) as.character(v[1L]) else v[1L]))
  }
  list(routes = unname(ids), vehicle_types = unname(types))
}

#' Price solutions with a penalised cost
#'
#' The penalised cost adds to the real costs (distance, duration, fixed
#' vehicle costs) and the uncollected prizes the excess load, time warp and
#' excess distance, each weighted by its penalty and truncated toward zero.
#'
#' @param load_penalties Weight per unit of excess load, one per load
#'   dimension of the problems it prices (one, unless [problem_data()] was
#'   given `load_dimensions`): finite numbers of at least 0.
#' @param tw_penalty Weight per unit of time warp, a finite number of at
#'   least 0.
#' @param dist_penalty Weight per unit of excess distance, a finite number
#'   of at least 0.
#' @param stops_penalty Weight per stop beyond a vehicle type's `max_stops`,
#'   a finite number of at least 0.
#' @param cost_evaluator A `nalto_cost_evaluator` object.
#' @param solution A `nalto_solution` object.
#' @return `cost_evaluator()` gives a `nalto_cost_evaluator` object;
#'   `penalised_cost()` a whole number (a double).
#' @examples
#' problem <- problem_data(data.frame(x = 0, y = 0),
#'                         data.frame(x = c(1, 2, 0), y = c(0, 1, 2), delivery = c(3, 4, 2)),
#'                         data.frame(num_available = 2, capacity = 5))
#' overloaded <- solution(problem, list(c(1, 2, 3)))  # 9 units in a vehicle of 5
#' penalised_cost(cost_evaluator(load_penalties = 1), overloaded)
#' penalised_cost(cost_evaluator(load_penalties = 100), overloaded)
#' @export
cost_evaluator <- function(load_penalties = 1, tw_penalty = 1, dist_penalty = 1,
                           stops_penalty = 1) {
  call <- environment()
  args <- list(weight_arg(load_penalties, "load_penalties", call, vector = TRUE),
               weight_arg(tw_penalty, "tw_penalty", call),
               weight_arg(dist_penalty, "dist_penalty", call),
               weight_arg(stops_penalty, "stops_penalty", call))
  wrap(native(nalto_cost_evaluator_build, args[[1L]], args[[2L]], args[[3L]], args[[4L]]),
       "nalto_cost_evaluator", recipe = args)
}

#' @rdname cost_evaluator
#' @export
penalised_cost <- function(cost_evaluator, solution) {
  evaluator <- handle_of(cost_evaluator, "nalto_cost_evaluator")
  sol <- handle_of(solution, "nalto_solution")
  if (!is.null(solution$problem)) {
    check_penalties(cost_evaluator, solution$problem, "cost_evaluator", environment())
  }
  native(nalto_penalised_cost, evaluator, sol)
}

#' Read a solution
#'
#' `solution_summary()` gives the solution's figures as a named list (counts,
#' feasibility flags, distance, duration, cost parts, excess load, time warp,
#' excess distance, prizes). `routes()` gives one vector of ids per route, in
#' the shape that [solution()] takes: plain client ids for routes that only
#' visit clients, and names `"client"`, `"reload"`, `"pickup"`, `"delivery"`
#' on every element of a route with other stops. `route_vehicle_types()`
#' gives the vehicle type of each route, so that
#' `solution(problem, routes(x), route_vehicle_types(x))` builds `x` again.
#' `solution_unplanned()` gives the clients and shipments left undone.
#'
#' `solution_routes()` is the former name of `routes()`; it used to return
#' 0-based schedules, now found (1-based) in [as.data.frame.nalto_solution()].
#' `solution_unplanned()` used to return 0-based activity lists.
#'
#' @param solution,x A `nalto_solution` object (or, for `routes()` and
#'   `route_vehicle_types()`, a `nalto_result` from [solve()]).
#' @return `solution_summary()`: a named list. `routes()`: a list of integer
#'   vectors. `route_vehicle_types()`: an integer vector. `solution_unplanned()`:
#'   a list with vectors `clients` and `shipments`. Every id is the
#'   problem's own where it has an `id` column, else the row from 1.
#' @export
#' @examples
#' depots <- data.frame(x = 0, y = 0)
#' clients <- data.frame(x = c(3, 0, -3), y = c(0, 4, 0), delivery = c(2, 3, 2),
#'                       required = c(TRUE, TRUE, FALSE))
#' xy <- rbind(c(0, 0), as.matrix(clients[, c("x", "y")]))
#' problem <- problem_data(depots, clients, data.frame(num_available = 2, capacity = 5),
#'                         round(as.matrix(dist(xy))))
#' sol <- solution(problem, list(c(2, 1)))
#' routes(sol)
#' route_vehicle_types(sol)
#' solution_unplanned(sol)
#' solution_summary(sol)$distance
solution_summary <- function(solution) {
  native(nalto_solution_summary, handle_of(solution, "nalto_solution"))
}

#' @rdname solution_summary
#' @export
routes <- function(x) UseMethod("routes")

#' @rdname solution_summary
#' @export
routes.nalto_solution <- function(x) {
  lapply(native_routes(x), function(route) {
    inner <- seq_along(route$type)[-c(1L, length(route$type))]
    type <- route$type[inner]
    ids <- mixed_ids(x$problem, activity_frames[type + 1L], route$idx[inner] + 1L)
    kinds <- activity_kinds[type + 1L]
    if (any(kinds != "client")) names(ids) <- kinds
    ids
  })
}

#' @rdname solution_summary
#' @export
routes.nalto_result <- function(x) routes(x$solution)

# Anything else is refused with the message that names what was expected.
#' @export
routes.default <- function(x) {
  handle_of(x, "nalto_solution", arg = "solution")
}

#' @rdname solution_summary
#' @export
route_vehicle_types <- function(x) {
  if (inherits(x, "nalto_result")) x <- x$solution  # as routes() takes it
  ids_at(x$problem, "vehicle_types", route_type_rows(x))
}

# The vehicle type of each route, by row (from 1).
route_type_rows <- function(x) {
  vapply(native_routes(x), function(route) route$vehicle_type + 1L, integer(1))
}

#' @rdname solution_summary
#' @export
solution_routes <- function(solution) routes(solution)

#' @rdname solution_summary
#' @export
solution_unplanned <- function(solution) {
  u <- unplanned_rows(solution)
  list(clients = ids_at(solution$problem, "clients", u$clients),
       shipments = ids_at(solution$problem, "shipments", u$shipments))
}

# The clients and shipments left undone, by row (from 1).
unplanned_rows <- function(solution) {
  u <- native(nalto_solution_unplanned, handle_of(solution, "nalto_solution"))
  list(clients = u$idx[u$type == 1L] + 1L, shipments = u$idx[u$type == 2L] + 1L)
}

# The id of one stop by its native activity type and 0-based index.
stop_id <- function(problem, type, idx) ids_at(problem, activity_frames[type + 1L], idx + 1L)

native_routes <- function(x) native(nalto_solution_routes, handle_of(x, "nalto_solution"))

#' Show a solution
#'
#' `format()` gives one line with the numbers of routes and clients, the
#' distance, the cost (distance and duration costs, fixed vehicle costs and
#' uncollected prizes, without penalties) and feasibility, then one line per
#' route: `Route 1 (type 2): 3 5 7 | 2 4` lists its client ids, with `|` for
#' a reload (followed by the depot id when the problem has several depots)
#' and `p4` / `d4` for the pickup and delivery of shipment 4. `print()`
#' writes these lines.
#'
#' @param x A `nalto_solution` object.
#' @param max_routes Show at most this many routes.
#' @param ... Not used.
#' @return `format()`: a character vector; `print()`: `x`, invisibly.
#' @export
#' @examples
#' depots <- data.frame(x = 0, y = 0)
#' clients <- data.frame(x = c(3, 0, -3), y = c(0, 4, 0), delivery = c(2, 3, 2))
#' xy <- rbind(c(0, 0), as.matrix(clients[, c("x", "y")]))
#' problem <- problem_data(depots, clients, data.frame(num_available = 2, capacity = 5),
#'                         round(as.matrix(dist(xy))))
#' sol <- solution(problem, list(c(1, 2), 3))
#' format(sol)
#' print(sol, max_routes = 1)
format.nalto_solution <- function(x, max_routes = Inf, ...) {
  s <- solution_summary(x)
  header <- sprintf("<nalto solution: %s, %s%s, distance %s, cost %s, %s>",
                    count(s$num_routes, "route"), count(s$num_clients, "client"),
                    if (s$num_shipments > 0L) paste0(", ", count(s$num_shipments, "shipment")) else "",
                    big(s$distance), big(real_cost(x, s)),
                    if (s$is_feasible) "feasible" else "infeasible")
  all <- native_routes(x)
  shown <- all[seq_len(min(length(all), max_routes))]
  many_depots <- problem_summary(x$problem)$num_depots > 1L
  breaks <- if (length(x$problem$break_rows)) native_breaks(x)
  lines <- vapply(seq_along(shown), function(r) {
    own <- if (!is.null(breaks)) lapply(breaks[c("leg", "row")], `[`, breaks$route == r - 1L)
    sprintf("Route %d (type %s): %s", r, ids_at(x$problem, "vehicle_types", shown[[r]]$vehicle_type + 1L),
            route_text(shown[[r]], x$problem, many_depots, own))
  }, "")
  more <- length(all) - length(shown)
  c(header, lines, if (more > 0L) sprintf("... and %s", count(more, "more route")))
}

#' @rdname format.nalto_solution
#' @export
print.nalto_solution <- function(x, max_routes = 20, ...) {
  cat(format(x, max_routes = max_routes), sep = "\n")
  invisible(x)
}

route_text <- function(route, problem, many_depots, breaks = NULL) {
  inner <- seq_along(route$type)[-c(1L, length(route$type))]
  id <- mixed_ids(problem, activity_frames[route$type[inner] + 1L], route$idx[inner] + 1L)
  text <- switch_kind(route$type[inner],
                      reload = if (many_depots) paste0("|", id) else rep("|", length(id)),
                      client = as.character(id), pickup = paste0("p", id),
                      delivery = paste0("d", id))
  # A break after the stop whose leg it is taken on, as "[break id]".
  if (length(breaks$leg)) {
    key <- c(seq_along(text), breaks$leg + seq_along(breaks$leg) / (length(breaks$leg) + 1))
    pauses <- paste0("[break ", ids_at(problem, "breaks", breaks$row), "]")
    text <- c(text, pauses)[order(key)]
  }
  paste(text, collapse = " ")
}

# Picks, per stop, the value given for its native activity type; each
# value is one per stop or recycled.
switch_kind <- function(type, reload, client, pickup, delivery) {
  values <- list(reload, client, pickup, delivery)
  out <- rep_len(client, length(type))
  for (t in c(0L, 2L, 3L)) {
    at <- type == t
    out[at] <- rep_len(values[[t + 1L]], length(type))[at]
  }
  out
}

count <- function(n, word) sprintf("%d %s%s", n, word, if (n == 1L) "" else "s")

big <- function(v) format(v, big.mark = ",", scientific = FALSE, trim = TRUE)

# The cost without penalties, priced by the core at zero penalty weights:
# each route's cost then stops at the bound that penalised costs use, so a
# penalised cost is never below it, however large the costs.
real_cost <- function(solution, s = solution_summary(solution)) {
  zero <- nalto_cost_evaluator_build(rep(0, length(s$excess_load)), 0, 0, 0)
  nalto_penalised_cost(zero, handle_of(solution, "nalto_solution"))
}

#' Summarise a solution
#'
#' @param object A `nalto_solution` object.
#' @param x A `summary.nalto_solution` object.
#' @param ... Not used.
#' @return A `summary.nalto_solution` list: `cost` (the cost without
#'   penalties), `cost_parts` (named: `distance`, `duration`, `fixed`,
#'   `uncollected_prizes`, summing to `cost` except where a route's cost
#'   reaches the bound of 2^60 that every cost of a route stops at),
#'   `violations` (named:
#'   `excess_load`, the total over the load dimensions, `time_warp`,
#'   `excess_distance`, `excess_stops`), `excess_load` (the excess load per load dimension,
#'   named by the dimensions of [problem_data()]'s `load_dimensions`, or
#'   `load` for its one unnamed dimension), `distance`, `duration`,
#'   `is_feasible`, `is_complete`, the numbers of routes, trips, clients and
#'   shipments served, `vehicles` (a data frame with one row per vehicle type:
#'   `vehicle_type`, `available`, `used`), `unplanned` (as
#'   [solution_unplanned()]), `num_missing_groups` and `routes`, a data frame
#'   with one row per route: `route`, `vehicle_type`, `stops` (clients and
#'   shipment ends served), `distance`, `duration` (as the solver counts
#'   it: from the start to the return, plus the time warp on the way, so
#'   that the routes add up to `duration`), `load` (the most on
#'   board at once; one `load_` column per named load dimension),
#'   `excess_load` (over the capacity, summed over the trips; likewise one
#'   per dimension), `time_warp` (the solver's measure: see the Schedule
#'   section of [as.data.frame.nalto_solution()]), `excess_distance` and
#'   `excess_stops` (the stops beyond the vehicle type's `max_stops`).
#'   The printed summary names the cost's parts for what they price
#'   (`distance cost` is the cost of the distance, `distance` the distance
#'   itself, in the problem's units), and shows the routes compactly, with
#'   the violation columns where one is broken.
#' @export
#' @examples
#' depots <- data.frame(x = 0, y = 0)
#' clients <- data.frame(x = c(3, 0, -3), y = c(0, 4, 0), delivery = c(2, 3, 2))
#' xy <- rbind(c(0, 0), as.matrix(clients[, c("x", "y")]))
#' problem <- problem_data(depots, clients, data.frame(num_available = 2, capacity = 5),
#'                         round(as.matrix(dist(xy))))
#' summary(solution(problem, list(c(1, 2))))
summary.nalto_solution <- function(object, ...) {
  s <- solution_summary(object)
  num_types <- problem_summary(object$problem)$num_vehicle_types
  used <- tabulate(route_type_rows(object), nbins = num_types)
  dims <- if (is.null(object$problem$recipe)) NULL else load_dimension_names(object$problem)
  if (is.null(dims)) dims <- rep("load", length(s$excess_load))
  routes <- if (!is.null(object$problem$recipe)) route_table(object)
  structure(list(
    cost = real_cost(object, s),
    cost_parts = c(distance = s$distance_cost, duration = s$duration_cost,
                   fixed = s$fixed_vehicle_cost, uncollected_prizes = s$uncollected_prizes),
    violations = c(excess_load = sum(s$excess_load), time_warp = s$time_warp,
                   excess_distance = s$excess_distance,
                   excess_stops = if (is.null(routes)) 0 else sum(routes$excess_stops)),
    distance = s$distance, duration = s$duration,
    is_feasible = s$is_feasible, is_complete = s$is_complete,
    num_routes = s$num_routes, num_trips = s$num_trips,
    num_clients = s$num_clients, num_shipments = s$num_shipments,
    excess_load = stats::setNames(s$excess_load, dims),
    vehicles = data.frame(vehicle_type = ids_at(object$problem, "vehicle_types", seq_len(num_types)),
                          available = vehicles_available(object$problem, num_types),
                          used = used),
    unplanned = solution_unplanned(object),
    num_missing_groups = s$num_missing_groups,
    routes = routes
  ), class = "summary.nalto_solution")
}

#' @rdname summary.nalto_solution
#' @export
print.summary.nalto_solution <- function(x, ...) {
  cat(sprintf("Cost %s%s, %s%s\n", big(x$cost), cost_parts_text(x$cost_parts),
              if (x$is_feasible) "feasible" else "infeasible",
              if (x$is_complete) "" else ", incomplete"))
  v <- x$violations[x$violations != 0]
  if (length(v)) cat(sprintf("Violations: %s\n", paste(names(v), big(v), collapse = ", ")))
  if (length(x$excess_load) > 1L && any(x$excess_load != 0)) {
    cat(sprintf("Excess load per dimension: %s\n",
                paste(names(x$excess_load), big(x$excess_load), collapse = ", ")))
  }
  cat(sprintf("%s, %s, %s, %s; distance %s, duration %s\n", count(x$num_routes, "route"),
              count(x$num_trips, "trip"), count(x$num_clients, "client"),
              count(x$num_shipments, "shipment"), big(x$distance), big(x$duration)))
  cat(sprintf("Vehicles used per type: %s\n",
              paste(sprintf("%s: %d of %s", x$vehicles$vehicle_type, x$vehicles$used,
                            x$vehicles$available), collapse = ", ")))
  show_ids <- function(label, ids) {
    if (length(ids)) cat(sprintf("Unplanned %s: %s\n", label, paste(ids, collapse = " ")))
  }
  show_ids("clients", x$unplanned$clients)
  show_ids("shipments", x$unplanned$shipments)
  if (x$num_missing_groups > 0L) cat(sprintf("Required groups missed: %d\n", x$num_missing_groups))
  if (!is.null(x$routes)) print_route_table(x$routes)
  invisible(x)
}

# The parts of a cost, named for what they price: the distance part is the
# cost of the distance, not the distance.
cost_parts_text <- function(parts) {
  labels <- c(distance = "distance cost", duration = "duration cost", fixed = "fixed costs",
              uncollected_prizes = "uncollected prizes")
  parts <- parts[parts != 0]
  if (length(parts) == 0L) return("")
  sprintf(" (%s)", paste(labels[names(parts)], big(parts), collapse = ", "))
}

# The route table in a few lines: violation columns only where one is
# broken, and at most `max_routes` routes.
print_route_table <- function(routes, max_routes = 10L) {
  if (nrow(routes) == 0L) return(invisible())
  broken <- grepl("^excess|^time_warp$", names(routes)) &
    vapply(routes, function(v) is.numeric(v) && any(v != 0), logical(1))
  keep <- !grepl("^excess|^time_warp$", names(routes)) | broken
  shown <- utils::head(routes[keep], max_routes)
  names(shown)[names(shown) == "vehicle_type"] <- "type"
  cat("Routes:\n")
  print(shown, row.names = FALSE)
  more <- nrow(routes) - nrow(shown)
  if (more > 0L) cat(sprintf("... and %s\n", count(more, "more route")))
  invisible()
}

#' A solution as a data frame of stops
#'
#' One row per stop of every route, start and end depots included.
#'
#' @param x A `nalto_solution` object.
#' @param row.names,optional Not used.
#' @param columns Names of the user's own columns of the problem's
#'   `depots`, `clients` and `shipments` (those [problem_data()] does not
#'   read, kept with the problem) to join to the stops, e.g. `c("name",
#'   "street")`: each stop takes the value of its row, `NA` where its data
#'   frame lacks the column.
#' @param ... Not used.
#' @return A data frame with columns `route`, `vehicle_type`, `trip`, `stop`
#'   (all counting from 1; a reload depot belongs to the trip it starts),
#'   `kind` (`"depot"`, `"reload"`, `"client"`, `"pickup"`, `"delivery"` or
#'   `"break"`),
#'   `id` (of the depot, client or shipment: the problem's own ids, text
#'   where any kind's are text, else rows from 1), `arrival`,
#'   `service_start`, `wait`, `late`, `excess_duration`, `time_warp` (the
#'   solver's, at this stop; see below), `load` (on board
#'   when the vehicle leaves the stop: at the start and reload depots the
#'   deliveries of the coming trip, plus during the first trip the vehicle
#'   type's initial load; 0 at the end depot) and `distance` (from the start
#'   of the route to this stop). With named load dimensions (see
#'   [problem_data()]) there is one load column per dimension in place of
#'   `load`, e.g. `load_weight` and `load_volume`. [solution()] takes it
#'   back. A problem with breaks adds a row of kind `"break"` for each break
#'   a route takes, after the stop whose leg it falls on (its `stop` is
#'   `NA`, its `id` the break's id or row of `breaks`, `service_start` when
#'   it starts, `late` how far past its window, `load` and `distance` those
#'   of that stop), and a column `duration`: the break's length, `NA` on
#'   the other rows. A break takes no distance: maps and plots draw the
#'   route from stop to stop.
#'
#' @section Schedule: The times are the schedule as a driver would live it.
#'   A route leaves its start depot when the solver starts it (later if it
#'   must wait there for a client's release time); each stop is reached
#'   after the service at the previous one and the travel time of the leg;
#'   service starts on arrival, or when the stop's window opens (`wait` is
#'   the difference), never before arrival. A stop served after its window
#'   closes says by how much in `late`. On the start depot's row, `late` is
#'   how long after the vehicle type's `start_late` the route leaves; on
#'   the end depot's row, how long after the shift's end (`tw_late`, or the
#'   depot's) it returns, and `excess_duration` how much the route lasts
#'   beyond `max_duration + max_overtime`. Feasible plans have no `late` or
#'   `excess_duration`.
#'
#'   The solver measures lateness differently: a vehicle that arrives after
#'   a window closes is booked as starting at the close, and the difference
#'   is time warp (`time_warp`), so that the stops after it are not pushed
#'   later. The time warp of [summary.nalto_solution()] and of the cost is
#'   that measure: the total of `time_warp` plus what routes last beyond
#'   their allowed duration. Both are 0 for the same plans, but once a
#'   route is late the two differ: `late` counts every delay the driver
#'   carries along, time warp only each stop's own.
#' @export
#' @examples
#' depots <- data.frame(x = 0, y = 0)
#' clients <- data.frame(x = c(3, 0, -3), y = c(0, 4, 0), delivery = c(2, 3, 2))
#' xy <- rbind(c(0, 0), as.matrix(clients[, c("x", "y")]))
#' problem <- problem_data(depots, clients, data.frame(num_available = 2, capacity = 5),
#'                         round(as.matrix(dist(xy))))
#' as.data.frame(solution(problem, list(c(1, 2), 3)))
as.data.frame.nalto_solution <- function(x, row.names = NULL, optional = FALSE, ..., columns = NULL) {
  stops <- solution_stops_frame(x, problem_fields(x$problem, matrix = FALSE))
  extra <- if (!is.null(columns)) joined_columns(stops, x$problem, columns, environment())
  out <- clock_stops(named_stops(stops, x$problem), x$problem$clock)
  if (is.null(extra)) out else cbind(out, extra)
}

# A stop table's ids and vehicle types as the user's ids.
named_stops <- function(stops, problem) {
  frame <- c(depot = "depots", reload = "depots", client = "clients", pickup = "shipments",
             delivery = "shipments", "break" = "breaks")[stops$kind]
  stops$id <- mixed_ids(problem, unname(frame), stops$id)
  stops$vehicle_type <- ids_at(problem, "vehicle_types", stops$vehicle_type)
  stops
}

# The user's own columns of the depots, clients and shipments, one value
# per stop of a table by rows: NA where the stop's data frame lacks it.
joined_columns <- function(stops, problem, columns, call) {
  kept <- problem$columns
  frame <- c(depot = "depots", reload = "depots", client = "clients", pickup = "shipments",
             delivery = "shipments")[stops$kind]
  frames <- c("depots", "clients", "shipments")
  have <- unique(unlist(lapply(kept[frames], names)))
  if (!is.character(columns) || anyNA(columns) || any(!columns %in% have)) {
    unknown <- if (is.character(columns)) setdiff(columns, have) else columns
    abort(c("{.arg columns} must name columns of the depots, clients or shipments that the package does not read.",
            x = if (is.character(columns)) "{.val {unknown}} {?is/are} not one of them." else "It is {.obj_type_friendly {columns}}.",
            i = if (length(have)) "The columns kept are {.field {have}}." else "The problem keeps no such columns."),
          class = c("nalto_error_argument_value", "nalto_error_argument"), call = call)
  }
  sizes <- problem_summary(problem)[c("num_depots", "num_clients", "num_shipments")]
  out <- lapply(columns, function(name) {
    # A missing part is NA of the kind of the first part there is, so
    # factors and dates combine as themselves.
    given <- lapply(frames, function(f) kept[[f]][[name]])
    like <- Find(Negate(is.null), given)
    parts <- lapply(seq_along(frames), function(k) {
      if (is.null(given[[k]])) rep(like[NA_integer_], sizes[[k]]) else given[[k]]
    })
    offset <- cumsum(c(0L, lengths(parts)))[match(frame, frames)]
    do.call(c, unname(parts))[offset + stops$id]
  })
  names(out) <- columns
  as.data.frame(out, stringsAsFactors = FALSE, optional = TRUE)
}

# Every stop of the solution in one table, with the leg arriving at it; read
# from the instance, so no matrix is built in R.
native_stops <- function(x) {
  sol <- handle_of(x, "nalto_solution")
  native(nalto_solution_stops, handle_of(x$problem, "nalto_problem_data", "problem"), sol)
}

# Where each route's stops begin and end in a stop table.
route_bounds <- function(route) {
  n <- length(route)
  first <- c(TRUE, route[-1L] != route[-n])[seq_len(n)]
  list(first = first, last = c(first[-1L], TRUE)[seq_len(n)])
}

# The kind of each stop: a depot inside a route is a reload.
stop_kinds <- function(type, bounds) {
  kind <- activity_kinds[type + 1L]
  kind[bounds$first | bounds$last] <- "depot"
  kind
}

stops_frame <- function(s, fields, breaks = NULL) {
  type <- s$type
  id <- s$idx + 1L
  route <- s$route + 1L
  bounds <- route_bounds(route)
  kind <- stop_kinds(type, bounds)
  # A trip is a run of stops of one route with one native trip number; the
  # end depot has a number of its own, so its load is 0.
  trip_group <- cumsum(bounds$first | c(TRUE, diff(s$trip) != 0L)[seq_along(type)])
  # The vehicle's initial load rides along for the first trip.
  first_trip <- trip_group == trip_group[which(bounds$first)[route]] & !bounds$last
  # The end depot's trip number is one past the last trip: it belongs to it.
  last_trip <- rep(s$trip[bounds$last], diff(c(which(bounds$first), length(type) + 1L)))
  position <- seq_along(type)
  frame <- data.frame(route = route, vehicle_type = s$vehicle_type + 1L,
                      trip = pmin(s$trip + 1L, pmax(last_trip, 1L)),
                      stop = position - cummax(ifelse(bounds$first, position, 0L)) + 1L,
                      kind = kind, id = id, stringsAsFactors = FALSE)
  windows <- stop_windows(s, fields)
  schedule <- driver_schedule(s, fields, bounds, windows, breaks)
  frame <- cbind(frame, schedule)
  if (any(lengths(windows) > 2L)) {
    frame$window <- ifelse(frame$kind %in% c("client", "pickup", "delivery"),
                           served_window(frame$arrival, windows), NA_integer_)
  }
  frame$time_warp <- s$time_warp
  dims <- colnames(fields$vehicle_capacity)
  amounts <- lapply(fields[c("client_delivery", "client_pickup", "shipment_amount",
                             "vehicle_initial_load")], as.matrix)
  client <- type == 1L
  for (k in seq_len(ncol(amounts$client_delivery))) {
    delivered <- as.double(ifelse(client, amounts$client_delivery[, k][id], 0))
    change <- switch_kind(type, reload = 0, client = amounts$client_pickup[, k][id] - delivered,
                          pickup = amounts$shipment_amount[, k][id],
                          delivery = -amounts$shipment_amount[, k][id])
    initial <- ifelse(first_trip, amounts$vehicle_initial_load[, k][s$vehicle_type + 1L], 0)
    load <- stats::ave(delivered, trip_group, FUN = sum) +
      stats::ave(as.double(change), trip_group, FUN = cumsum) + initial
    frame[[if (is.null(dims)) "load" else paste0("load_", dims[k])]] <- load
  }
  frame$distance <- stats::ave(s$distance, route, FUN = cumsum)
  if (is.null(breaks)) frame else with_break_rows(frame, breaks, attr(schedule, "break_starts"), fields)
}

# The windows of each stop of a stop table as flat pairs start, end, ...:
# empty for a depot and for a stop with one window.
stop_windows <- function(s, fields) {
  none <- rep(list(double()), length(s$type))
  if (is.null(fields$client_windows)) return(none)
  at <- s$idx + 1L
  out <- none
  for (t in 1:3) {
    here <- s$type == t
    source <- switch(t, fields$client_windows, fields$shipment_pickup_windows,
                     fields$shipment_delivery_windows)
    out[here] <- source[at[here]]
  }
  out
}

# The schedule as the driver lives it, rebuilt from the legs and the stops'
# windows: the solver's time warp lets a late vehicle start service at the
# close of the window, which no driver can; here service starts at arrival
# or at the opening of the window, and what comes after a late stop is
# later too. A route leaves its start depot when the solver starts it, or
# later when it must wait there for a release time (the time warp there).
driver_schedule <- function(s, fields, bounds, windows = stop_windows(s, fields), breaks = NULL) {
  type <- s$type
  at <- s$idx + 1L
  pick <- function(depot, client, pickup, delivery) {
    switch_kind(type, reload = depot[at], client = client[at], pickup = pickup[at],
                delivery = delivery[at])
  }
  service <- as.double(pick(fields$depot_service, fields$client_service,
                            fields$shipment_pickup_service, fields$shipment_delivery_service))
  opens <- as.double(pick(fields$depot_tw_early, fields$client_tw_early,
                          fields$shipment_pickup_tw_early, fields$shipment_delivery_tw_early))
  closes <- as.double(pick(fields$depot_tw_late, fields$client_tw_late,
                           fields$shipment_pickup_tw_late, fields$shipment_delivery_tw_late))
  vt <- s$vehicle_type + 1L
  n <- length(type)
  arrival <- start <- late <- excess <- double(n)
  # The breaks of each leg, by route and the position (from 0) it leaves.
  position <- seq_len(n) - cummax(ifelse(bounds$first, seq_len(n), 0L))
  legs <- if (length(breaks$route)) split(seq_along(breaks$route), paste(breaks$route, breaks$leg))
  break_starts <- breaks$start_time
  for (k in seq_len(n)) {
    if (bounds$first[k]) {
      arrival[k] <- start[k] <- s$start_time[k] + s$time_warp[k]
      late[k] <- max(0, start[k] - fields$vehicle_start_late[vt[k]])
      begin <- start[k]
      next
    }
    arrival[k] <- start[k - 1L] + service[k - 1L] + s$duration[k]
    here <- legs[[paste(s$route[k], position[k] - 1L)]]
    if (length(here)) {
      taken <- leg_with_breaks(start[k - 1L] + service[k - 1L], s$duration[k],
                               breaks$start_time[here], breaks$end_time[here] - breaks$start_time[here])
      arrival[k] <- taken$arrival
      break_starts[here] <- taken$starts
    }
    if (bounds$last[k]) {
      start[k] <- arrival[k]
      late[k] <- max(0, arrival[k] - min(fields$vehicle_tw_late[vt[k]], closes[k]))
      limit <- fields$vehicle_max_duration[vt[k]] + fields$vehicle_max_overtime[vt[k]]
      excess[k] <- max(0, arrival[k] - begin - limit)
    } else if (length(windows[[k]]) > 2L) {
      # Between two windows the driver waits for the next one.
      w <- windows[[k]]
      open <- which(w[c(FALSE, TRUE)] >= arrival[k])[1L]
      start[k] <- if (is.na(open)) arrival[k] else max(arrival[k], w[2L * open - 1L])
      late[k] <- max(0, start[k] - w[length(w)])
    } else {
      start[k] <- max(arrival[k], opens[k])
      late[k] <- max(0, start[k] - closes[k])
    }
  }
  out <- data.frame(arrival = arrival, service_start = start, wait = start - arrival, late = late,
                    excess_duration = excess)
  attr(out, "break_starts") <- break_starts
  out
}
