#' Plan the rest of a day already under way
#'
#' `replan()` takes the plan being driven, the current time and the stops
#' already served, and builds the problem of the rest of the day: each
#' vehicle on the road goes on from where it is with what it carries, its
#' next stop stays its next stop, and everything else is planned again.
#' Solve it as any problem, from the old plan's remaining routes:
#' `solve(p, replan_routes(p))`.
#'
#' @section The model: A route is *on the road* when one of its stops is in
#'   `done` or `positions` names it; the others have not left their depot.
#'   A vehicle on the road has done the stops of its route marked done; its
#'   *next stop* is the first stop after the last of them (its first stop
#'   when none is done), unless that stop is done, cancelled or the
#'   delivery of a shipment not picked up. The vehicle commits to it: it is
#'   not planned again but folded into the start of the vehicle. Each
#'   vehicle on the road becomes a vehicle type of its own, with one
#'   vehicle, whose id is its old type's id and its route, as `"van#2"`.
#'   Its route starts from a new depot at its next stop, with id
#'   `"van#2 at client 7"`, and leaves it when the service there ends:
#'   `tw_early` and `start_late` are that time. When the next stop is a
#'   reload, the vehicle starts from that depot instead.
#'
#'   The time it reaches its next stop: with `positions`, `now` plus the
#'   travel time from its position; without, the travel time from its last
#'   done stop (or its depot), which it left when the plan said, or at `now`
#'   if that is earlier (it has finished there, so it leaves). Never before
#'   `now`. Service there starts in the stop's first window not yet closed.
#'   Without a next stop it starts at `now` from its position, or from its
#'   last done stop.
#'
#'   Its shift goes on: `max_duration` and then `max_overtime` lose the time
#'   since the route started in the plan, `max_distance` the planned
#'   distance to the next stop, `max_stops` the stops made, `max_reloads`
#'   the reloads made; its fixed cost is paid already (0). Vehicles not yet
#'   out keep their types, fewer by those on the road, with `tw_early` and
#'   `start_late` no earlier than `now`; those whose shift ends before
#'   `now` are gone.
#'
#' @section Goods: What a vehicle carries is its load at its next stop: its
#'   initial load during its first trip, the goods of its current trip's
#'   deliveries not yet made, the clients' pickups made, and the shipments
#'   picked up and not yet delivered. Its deliveries not yet made stay on
#'   it: they get the skill `"on board of van#2"`, which only its type has;
#'   a shipment it carries becomes a client of it at the delivery place,
#'   with id `"delivery 3"` (shipment 3). Goods of cancelled stops stay on
#'   board (in the `initial_load`). Every other delivery waits at a depot
#'   and gets the skill `"goods at a depot"`: the vehicles that leave a
#'   depot have it, and so does a vehicle on the road whose next stop is a
#'   reload. A vehicle on the road that has not reached a depot serves none
#'   of them: its first trip would count them as loaded at its start, where
#'   they are not. Clients without deliveries (a pickup or a service) and
#'   shipments not picked up go to any vehicle. A vehicle driving to a
#'   reload unloads what it carries there: its pending deliveries then wait
#'   at that depot.
#'
#' @section Breaks: Vehicles not yet out keep their types' breaks (see the
#'   section Breaks of [problem_data()]). A vehicle on the road takes the
#'   breaks of its type that its route had not begun by `now`, a break in
#'   progress at `now` counting as taken; their ids then name the route
#'   (`"lunch#2"`), since each road vehicle is a vehicle type of its own.
#' @section Time: Nothing starts before `now`: windows that closed are
#'   dropped and windows open from `now`; release times are at least `now`.
#'   A stop whose windows have all closed is kept, with the window from
#'   `now` to `now`: it is served late, as time warp (the same plan ranks first as
#'   with its own window, which it would miss by that much more). A warning
#'   of class `nalto_warning_replan_late` names these stops.
#'
#' @section Stops: Done stops and next stops are gone, with the other
#'   clients of a group one of which is done. The other stops come from
#'   `problem`, matched to the plan by ids: a stop of the plan that
#'   `problem` lacks is cancelled, a stop of `problem` the plan lacks is
#'   new. Amounts, windows and services are those of `problem`; what the
#'   vehicles carry and where they stand are those of the plan.
#'
#' @param result The plan being driven: a `nalto_result` from [solve()] or
#'   a `nalto_solution`.
#' @param now The current time: a number in the problem's time unit, or a
#'   clock time (`POSIXct`) where the problem has clock times (see
#'   [problem_data()]).
#' @param done The stops already served: a vector of ids as a route of
#'   [solution()] takes them (unnamed for clients; names `"pickup"` and
#'   `"delivery"` for the ends of shipments, e.g. `c(3, 5, pickup = 2)`), or
#'   a data frame with columns `kind` and `id`, such as rows of the plan's
#'   stop table (depot and reload rows are skipped). A done delivery means
#'   its pickup is done. Ids are the problem's own, or rows from 1.
#' @param positions Optional: where vehicles are now, a data frame with
#'   one row per route on the road, its `route` (the number in the plan)
#'   and `x` and `y`, or an \pkg{sf} data frame of points with `route`.
#'   It needs distances computed from coordinates.
#' @param problem The day's problem as it stands now, with stops cancelled
#'   and added; by default the plan's own. Its clients and shipments must
#'   have ids, as the plan's.
#' @return A `nalto_problem_data` for the rest of the day. Its extra field
#'   `replan` holds what [replan_routes()], [replan_vehicles()] and
#'   [replan_stops()] read.
#' @export
#' @examples
#' depots <- data.frame(x = 0, y = 0)
#' clients <- data.frame(id = c("a", "b", "c", "d"), x = c(4, 6, 0, -5),
#'                       y = c(0, 2, 6, 0), delivery = c(2, 3, 2, 4))
#' vans <- data.frame(id = "van", num_available = 2, capacity = 8)
#' problem <- problem_data(depots, clients, vans)
#' plan <- solve(problem, max_iterations = 50, seed = 1)
#' stops <- as.data.frame(plan)
#' stops[, c("route", "kind", "id", "arrival", "load")]
#' # At time 5 the first stop of route 1 is done; client "e" comes in.
#' first <- stops$id[stops$route == 1 & stops$stop == 2]
#' today <- problem_data(depots, rbind(clients, data.frame(id = "e", x = 2, y = -4, delivery = 1)),
#'                       vans)
#' rest <- replan(plan, now = 5, done = first, problem = today)
#' replan_vehicles(rest)
#' again <- solve(rest, replan_routes(rest), max_iterations = 50, seed = 1)
#' replan_stops(again)[, c("route", "vehicle_type", "kind", "id", "arrival", "load")]
replan <- function(result, now, done = NULL, positions = NULL, problem = NULL) {
  call <- environment()
  plan <- plan_arg(result, call)
  old <- plan$problem
  problem <- day_arg(problem, old, call)
  now <- now_arg(now, old$clock, call)
  stops <- plan_stops(plan)
  taken <- attr(stops, "breaks")
  stops$done <- done_arg(done, stops, old, call)
  f <- problem_frames(problem)
  stops$kept <- stop_kept(stops, f, old)
  positions <- positions_arg(positions, stops, old, call)
  states <- road_states(stops, positions, now, plan, f)
  f <- drop_committed(f, states, old, now)
  f <- stop_rules(f, states, old, now)
  f <- replan_fleet(f, states, old, now, call)
  f$breaks <- replan_breaks(f, states, taken, old, now)
  f <- text_depot_ids(f, states)
  if (length(f$late$clients) || length(f$late$shipments)) warn_late(f$late, call)
  rest <- frames_problem(f)
  rest$clock <- problem$clock
  rest$crs <- problem$crs
  rest$replan <- list(vehicles = road_table(states, old),
                      routes = remaining_routes(stops, states, f, old))
  rest
}

# Whether each stop of the plan is still a stop of the day's problem
# (depots always are).
stop_kept <- function(stops, f, old) {
  what <- c(depot = "depots", reload = "depots", client = "clients", pickup = "shipments",
            delivery = "shipments")[stops$kind]
  kept <- rep(TRUE, nrow(stops))
  for (w in c("clients", "shipments")) {
    at <- what == w
    kept[at] <- !is.na(day_rows(f, w, old, stops$id[at]))
  }
  kept
}

# The state of every route on the road, with its type's id and start.
road_states <- function(stops, positions, now, plan, f) {
  old <- plan$problem
  road <- sort(unique(c(stops$route[stops$done], positions$route)))
  travel <- travel_rule(old)
  lapply(road, function(r) {
    position <- if (!is.null(positions) && r %in% positions$route) positions[positions$route == r, ]
    s <- road_state(stops[stops$route == r, , drop = FALSE], now, position, plan, travel)
    s$type_id <- paste0(ids_at(old, "vehicle_types", s$type), "#", r)
    s$stops <- nrow(s$committed)
    start_place(s, f, old)
  })
}

# Travel times in the plan's problem, from a vehicle's position or last
# done stop to a stop of the stop table, in its type's profile.
travel_rule <- function(old) {
  recipe <- full_recipe(old$recipe)
  fields <- problem_fields(old, matrix = FALSE)
  xy <- location_coordinates(recipe)
  function(state, to) {
    profile <- recipe$vehicle_profile[state$type] + 1L
    end <- stop_values(to, fields, "location")
    if (is.null(state$position)) {
      return(leg_values(recipe, stop_values(state$last, fields, "location"), end, profile)$duration)
    }
    k <- rep_len(seq_along(recipe$scale), profile)[[profile]]
    m <- nalto_coordinate_matrix(c(state$position$x, xy$x[end]), c(state$position$y, xy$y[end]),
                                 recipe$metric, recipe$rounding, recipe$scale[k] / recipe$speed[k])
    m[1L, 2L]
  }
}

# Where a vehicle on the road starts: a new depot at its next stop (or,
# without one, at its position or last done stop), or the depot it drives
# to for a reload. `.loc` is the place in the day's problem, for given
# matrices.
start_place <- function(s, f, old) {
  fields <- problem_fields(old, matrix = FALSE)
  xy <- location_coordinates(fields)
  at <- if (!is.null(s$upcoming)) s$upcoming else s$last
  if (s$at_depot) {
    s$start_depot <- f$depots$id[day_rows(f, "depots", old, at$id)]
    return(s)
  }
  what <- c(depot = "depots", client = "clients", pickup = "shipments", delivery = "shipments")[[at$kind]]
  row <- day_rows(f, what, old, at$id)
  loc <- switch(at$kind, depot = f$depots$.loc[row], client = f$clients$.loc[row],
                pickup = f$shipments$.pickup_loc[row], delivery = f$shipments$.delivery_loc[row])
  label <- paste(if (at$kind == "depot") "depot" else at$kind,
                 mixed_ids(old, what, at$id))
  place <- c(xy$x[stop_values(at, fields, "location")], xy$y[stop_values(at, fields, "location")])
  if (is.null(s$upcoming) && !is.null(s$position)) {
    place <- c(s$position$x, s$position$y)
    loc <- NA_integer_
    label <- "its position"
  }
  if (is.na(loc) && is.null(f$rule$metric)) {
    abort(c("The vehicle of route {s$route} is at {label}, which the day's problem lacks.",
            i = "With given matrices a vehicle starts at a place of {.arg problem}: keep that stop in it."),
          class = c("nalto_error_argument_mismatch", "nalto_error_argument"), call = NULL)
  }
  s$start_depot <- paste(s$type_id, "at", label)
  s$depot <- record_frame(id = s$start_depot, x = place[1L], y = place[2L], tw_early = s$leaves,
                          tw_late = Inf, service = 0, .loc = loc)
  s
}

# With depots at the vehicles' places, depot ids are text.
text_depot_ids <- function(f, states) {
  if (!any(vapply(states, function(s) !is.null(s$depot), logical(1)))) return(f)
  f$depots$id <- as.character(f$depots$id)
  f$vehicle_types$start_depot <- as.character(f$vehicle_types$start_depot)
  f$vehicle_types$end_depot <- as.character(f$vehicle_types$end_depot)
  f$vehicle_types$reload_depots <- lapply(f$vehicle_types$reload_depots, as.character)
  f
}

warn_late <- function(late, call) {
  ids <- c(late$clients, if (length(late$shipments)) paste("shipment", late$shipments))
  cli::cli_warn(c("The windows of {length(ids)} stop{?s} closed before {.arg now}: {.val {ids}}.",
                  i = "They are kept, with the window [now, now]: served late, as time warp."),
                class = c("nalto_warning_replan_late", "nalto_warning"), call = call)
}
