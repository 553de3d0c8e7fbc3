# ---- what makes a plan infeasible --------------------------------------------

#' Find the stops no vehicle can serve
#'
#' `check_problem()` looks, before any search, for the clients and
#' shipments that no vehicle type could serve even on a route of their own:
#' \itemize{
#'   \item an amount above the capacity of every vehicle type in some load
#'     dimension;
#'   \item a window that closes before any vehicle could get there, leaving
#'     its start depot at the earliest (the vehicle type's and the depot's
#'     `tw_early`, and the client's release time) after the depot's service,
#'     with the travel times of the vehicle type's profile; or a release time
#'     after the latest start (`start_late`);
#'   \item a round trip from the start depot to the end depot that is longer
#'     than `max_distance`, that lasts longer than `max_duration +
#'     max_overtime`, or that cannot be back before the shift ends
#'     (`tw_late` of the vehicle type and of the end depot).
#' }
#' A stop is reported when every vehicle type with vehicles fails it for
#' one of these reasons. [solve()] runs the same check and warns (class
#' `nalto_warning_unservable`) before it searches. The check reads only
#' the legs it needs (from each start depot to each stop and back), so it
#' costs little beside a solve.
#'
#' @param problem A `nalto_problem_data` object.
#' @return A data frame with one row per unservable stop (none when all is
#'   well): `id` (of the client or shipment: the problem's own ids, or rows
#'   from 1), `kind` (`"client"` or
#'   `"shipment"`) and `reason`, a sentence in the problem's units.
#' @export
#' @examples
#' depots <- data.frame(x = 0, y = 0)
#' clients <- data.frame(x = c(3, 40, 0), y = c(0, 0, 4), delivery = c(2, 3, 9),
#'                       tw_late = c(100, 20, 100))
#' problem <- problem_data(depots, clients, data.frame(num_available = 2, capacity = 5))
#' check_problem(problem)
check_problem <- function(problem) {
  handle_of(problem, "nalto_problem_data", "problem")
  unservable_stops(problem)
}

# The unservable stops of a problem, as check_problem() reports them.
unservable_stops <- function(problem) {
  recipe <- full_recipe(problem$recipe)
  f <- recipe
  nd <- length(f$depot_x)
  nc <- length(f$client_x)
  ns <- length(f$shipment_pickup_x)
  types <- which(f$vehicle_num_available > 0L)
  empty <- data.frame(id = integer(), kind = character(), reason = character(),
                      stringsAsFactors = FALSE)
  if (nc + ns == 0L || length(types) == 0L) return(empty)
  capacity <- as.matrix(f$vehicle_capacity)
  dims <- colnames(capacity)
  at <- function(t) time_text(t, problem$clock)
  # Per stop and category, the vehicle types that fail it and a sentence.
  failing <- function(n) {
    flags <- lapply(stats::setNames(categories, categories),
                    function(c) matrix(FALSE, n, length(types)))
    c(flags, list(text = lapply(flags, function(m) character(n)),
                  gap = lapply(flags, function(m) rep(Inf, n))))
  }
  # A category's sentence is that of the type that misses it by least.
  note <- function(fail, cat, j, failed, margin, text) {
    fail[[cat]][, j] <- failed
    better <- which(failed & margin < fail$gap[[cat]])
    if (length(better)) fail$text[[cat]][better] <- text(better)
    fail$gap[[cat]][better] <- margin[better]
    fail
  }
  fc <- failing(nc)
  fs <- failing(ns)
  client_loc <- nd + seq_len(nc)
  pickup_loc <- nd + nc + 2L * seq_len(ns) - 1L
  delivery_loc <- pickup_loc + 1L
  amounts <- list(client_delivery = as.matrix(f$client_delivery),
                  client_pickup = as.matrix(f$client_pickup),
                  shipment = as.matrix(f$shipment_amount))
  for (j in seq_along(types)) {
    v <- types[j]
    s <- f$vehicle_start_depot[v] + 1L
    e <- f$vehicle_end_depot[v] + 1L
    profile <- f$vehicle_profile[v] + 1L
    leave <- max(f$vehicle_tw_early[v], f$depot_tw_early[s])
    closes <- min(f$vehicle_tw_late[v], f$depot_tw_late[e])
    longest <- f$vehicle_max_duration[v] + f$vehicle_max_overtime[v]
    reach <- f$vehicle_max_distance[v]
    cap <- capacity[v, ]
    if (nc > 0L) {
      out <- leg_values(recipe, rep(s, nc), client_loc, profile)
      back <- leg_values(recipe, client_loc, rep(e, nc), profile)
      over <- pmax(amounts$client_delivery, amounts$client_pickup) > rep(cap, each = nc)
      fc$load[, j] <- rowSums(over) > 0
      depart <- pmax(leave, f$client_release_time)
      fc$release[, j] <- depart > f$vehicle_start_late[v]
      arrive <- depart + f$depot_service[s] + out$duration
      fc <- note(fc, "window", j, arrive > f$client_tw_late, arrive - f$client_tw_late,
                 function(i) sprintf("its window closes at %s, reached at %s at the earliest",
                                     at(f$client_tw_late[i]), at(arrive[i])))
      back_at <- pmax(arrive, f$client_tw_early) + f$client_service + back$duration
      fc <- note(fc, "shift", j, back_at > closes, back_at - closes,
                 function(i) sprintf("a round trip to it ends at %s at the earliest, after the shift ends (%s)",
                                     at(back_at[i]), at(closes)))
      lasts <- f$depot_service[s] + out$duration + f$client_service + back$duration
      fc <- note(fc, "duration", j, lasts > longest, lasts - longest,
                 function(i) sprintf("a round trip to it lasts %s, beyond max_duration + max_overtime (%s)",
                                     big(lasts[i]), big(longest)))
      trip <- out$distance + back$distance
      fc <- note(fc, "distance", j, trip > reach, trip - reach,
                 function(i) sprintf("a round trip to it covers %s, beyond max_distance (%s)",
                                     big(trip[i]), big(reach)))
    }
    if (ns > 0L) {
      out <- leg_values(recipe, rep(s, ns), pickup_loc, profile)
      mid <- leg_values(recipe, pickup_loc, delivery_loc, profile)
      back <- leg_values(recipe, delivery_loc, rep(e, ns), profile)
      fs$load[, j] <- rowSums(amounts$shipment > rep(cap, each = ns)) > 0
      at_pickup <- leave + f$depot_service[s] + out$duration
      at_delivery <- pmax(at_pickup, f$shipment_pickup_tw_early) + f$shipment_pickup_service +
        mid$duration
      late_pickup <- at_pickup > f$shipment_pickup_tw_late
      late_delivery <- at_delivery > f$shipment_delivery_tw_late
      fs <- note(fs, "window", j, late_pickup | late_delivery,
                 pmax(at_pickup - f$shipment_pickup_tw_late,
                      at_delivery - f$shipment_delivery_tw_late),
                 function(i) {
                   ifelse(late_pickup[i],
                          sprintf("its pickup window closes at %s, reached at %s at the earliest",
                                  at(f$shipment_pickup_tw_late[i]), at(at_pickup[i])),
                          sprintf("its delivery window closes at %s, reached at %s at the earliest",
                                  at(f$shipment_delivery_tw_late[i]), at(at_delivery[i])))
                 })
      back_at <- pmax(at_delivery, f$shipment_delivery_tw_early) + f$shipment_delivery_service +
        back$duration
      fs <- note(fs, "shift", j, back_at > closes, back_at - closes,
                 function(i) sprintf("a round trip for it ends at %s at the earliest, after the shift ends (%s)",
                                     at(back_at[i]), at(closes)))
      lasts <- f$depot_service[s] + out$duration + f$shipment_pickup_service + mid$duration +
        f$shipment_delivery_service + back$duration
      fs <- note(fs, "duration", j, lasts > longest, lasts - longest,
                 function(i) sprintf("a round trip for it lasts %s, beyond max_duration + max_overtime (%s)",
                                     big(lasts[i]), big(longest)))
      trip <- out$distance + mid$distance + back$distance
      fs <- note(fs, "distance", j, trip > reach, trip - reach,
                 function(i) sprintf("a round trip for it covers %s, beyond max_distance (%s)",
                                     big(trip[i]), big(reach)))
    }
  }
  # Load and release reasons name the amount and the largest bound.
  largest <- apply(capacity[types, , drop = FALSE], 2L, max)
  smallest <- apply(capacity[types, , drop = FALSE], 2L, min)
  load_text <- function(amount, failed) {
    text <- character(nrow(amount))
    for (i in which(rowSums(failed) > 0L)) {
      k <- which(amount[i, ] > largest)
      if (length(k) == 0L) k <- which.max(amount[i, ] - smallest)
      k <- k[1L]
      what <- if (is.null(dims)) "its load" else sprintf("its %s", dims[k])
      text[i] <- sprintf("%s %s is above the capacity (%s at most)", what, big(amount[i, k]),
                         big(largest[k]))
    }
    text
  }
  fc$text$load <- load_text(pmax(amounts$client_delivery, amounts$client_pickup), fc$load)
  fs$text$load <- load_text(amounts$shipment, fs$load)
  released <- which(rowSums(fc$release) > 0L)
  fc$text$release[released] <- sprintf("it is released at %s, after the latest start (%s at most)",
                                       at(f$client_release_time[released]),
                                       at(max(f$vehicle_start_late[types])))
  fs$text$release <- character(ns)
  type_ids <- ids_at(problem, "vehicle_types", types)
  out <- rbind(report_unservable(fc, nc, "client", type_ids),
               report_unservable(fs, ns, "shipment", type_ids), empty)
  out$id <- mixed_ids(problem, ifelse(out$kind == "client", "clients", "shipments"), out$id)
  out
}

categories <- c("load", "release", "window", "distance", "duration", "shift")

# One row per stop that every vehicle type fails: the reasons that hold
# for every type first, else the reason of each type.
report_unservable <- function(fail, n, kind, types) {
  if (n == 0L) return(NULL)
  any_fail <- Reduce(`|`, fail[categories])
  bad <- which(rowSums(any_fail) == length(types))
  if (length(bad) == 0L) return(NULL)
  reason <- vapply(bad, function(i) {
    every <- categories[vapply(categories, function(c) all(fail[[c]][i, ]), logical(1))]
    if (length(every)) return(paste(vapply(every, function(c) fail$text[[c]][i], ""), collapse = "; "))
    some <- categories[vapply(categories, function(c) any(fail[[c]][i, ]), logical(1))]
    paste(vapply(some, function(c) {
      sprintf("%s (vehicle type%s %s)", fail$text[[c]][i], if (sum(fail[[c]][i, ]) > 1L) "s" else "",
              paste(types[fail[[c]][i, ]], collapse = ", "))
    }, ""), collapse = "; ")
  }, "")
  data.frame(id = bad, kind = kind, reason = reason, stringsAsFactors = FALSE)
}

# A time of the problem as its user reads it: a clock time when the problem
# has clock times.
time_text <- function(t, clock) {
  if (is.null(clock)) return(big(t))
  ifelse(is.finite(t), format(.POSIXct(as.double(clock$origin) + t, clock$tz), "%Y-%m-%d %H:%M:%S"),
         big(t))
}

# The warning solve() gives before it searches: the first few stops, then
# how many more.
warn_unservable <- function(problem, call) {
  bad <- tryCatch(unservable_stops(problem), nalto_error = function(e) NULL)
  if (is.null(bad) || nrow(bad) == 0L) return(invisible())
  shown <- utils::head(bad, 3L)
  lines <- cli_escape(sprintf("%s %s: %s.", ifelse(shown$kind == "client", "Client", "Shipment"),
                              shown$id, shown$reason))
  more <- nrow(bad) - nrow(shown)
  cli::cli_warn(c("No vehicle type can serve {nrow(bad)} stop{?s}, even on a route of {?its/their} own:",
                  stats::setNames(lines, rep("*", length(lines))),
                  if (more > 0L) c("*" = "... and {more} more."),
                  i = "{.code check_problem(problem)} lists them all."),
                class = c("nalto_warning_unservable", "nalto_warning"), call = call)
}

cli_escape <- function(x) gsub("}", "}}", gsub("{", "{{", x, fixed = TRUE), fixed = TRUE)

# One row per route of a solution: its vehicle type, stops, distance and
# duration, the most it carries at once per load dimension, and the
# violations the solver measures (excess load summed over trips, time warp
# with what the route lasts beyond its limit, excess distance).
route_table <- function(solution, stops = NULL, fields = NULL) {
  if (is.null(fields)) fields <- problem_fields(solution$problem, matrix = FALSE)
  if (is.null(stops)) stops <- solution_stops_frame(solution, fields)
  capacity <- as.matrix(fields$vehicle_capacity)
  dims <- colnames(capacity)
  load_cols <- if (is.null(dims)) "load" else paste0("load_", dims)
  routes <- native_routes(solution)
  nr <- length(routes)
  out <- data.frame(route = seq_len(nr), vehicle_type = integer(nr), stops = integer(nr),
                    distance = double(nr), duration = double(nr))
  if (nr == 0L) {
    for (col in load_cols) out[[col]] <- double()
    for (col in sub("^load", "excess_load", load_cols)) out[[col]] <- double()
    out$time_warp <- double()
    out$excess_distance <- double()
    out$excess_stops <- double()
    return(out)
  }
  route <- stops$route
  v <- vapply(routes, function(r) r$vehicle_type + 1L, integer(1))
  out$vehicle_type <- ids_at(solution$problem, "vehicle_types", v)
  out$stops <- as.integer(tabulate(route[stops$kind %in% c("client", "pickup", "delivery")], nr))
  out$distance <- vapply(routes, function(r) r$distance, numeric(1))
  out$duration <- vapply(routes, function(r) r$duration, numeric(1))
  trip <- interaction(route, stops$trip, drop = TRUE)
  trip_route <- as.integer(sub("\\..*", "", levels(trip)))
  for (k in seq_along(load_cols)) {
    load <- stops[[load_cols[k]]]
    out[[load_cols[k]]] <- as.double(tapply(load, factor(route, seq_len(nr)), max))
    peak <- as.double(tapply(load, trip, max))
    excess <- pmax(0, peak - capacity[v[trip_route], k])
    out[[sub("^load", "excess_load", load_cols[k])]] <-
      as.double(tapply(excess, factor(trip_route, seq_len(nr)), sum))
  }
  limit <- fields$vehicle_max_duration[v] + fields$vehicle_max_overtime[v]
  span <- vapply(routes, function(r) r$start_time[length(r$start_time)] - r$start_time[1L],
                 numeric(1))
  out$time_warp <- vapply(routes, function(r) sum(r$time_warp), numeric(1)) + pmax(0, span - limit)
  out$excess_distance <- pmax(0, out$distance - fields$vehicle_max_distance[v])
  out$excess_stops <- pmax(0, out$stops - fields$vehicle_max_stops[v])
  if (length(solution$problem$break_rows)) {
    out$breaks <- as.integer(tabulate(route[stops$kind == "break"], nr))
  }
  out
}

# The warning for an infeasible result: the routes at fault and, in each,
# the stops served late or the limits it breaks.
warn_infeasible <- function(solution, call) {
  if (is.null(solution$problem$recipe)) {
    # Without the problem's data no stop can be named.
    cli::cli_warn(c("The best solution found is infeasible.",
                    i = "{.code summary(result)} shows its violations."),
                  class = c("nalto_warning_infeasible", "nalto_warning"), call = call)
    return(invisible())
  }
  fields <- problem_fields(solution$problem, matrix = FALSE)
  stops <- solution_stops_frame(solution, fields)
  table <- route_table(solution, stops, fields)
  stops <- named_stops(stops, solution$problem)
  excess_cols <- grep("^excess_load", names(table), value = TRUE)
  faults <- vapply(seq_len(nrow(table)), function(r) {
    here <- stops[stops$route == r, , drop = FALSE]
    n <- nrow(here)
    late <- here[seq_len(n) > 1L & seq_len(n) < n & here$late > 0, , drop = FALSE]
    parts <- c(
      if (here$late[1L] > 0) sprintf("leaves %s after its latest start", big(here$late[1L])),
      if (nrow(late)) {
        shown <- utils::head(late, 3L)
        paste0(paste(sprintf("%s %s late by %s", shown$kind, shown$id, big(shown$late)),
                     collapse = ", "),
               if (nrow(late) > 3L) sprintf(" and %d more late stops", nrow(late) - 3L) else "")
      },
      if (here$late[n] > 0) sprintf("returns %s after its shift ends", big(here$late[n])),
      if (here$excess_duration[n] > 0) {
        sprintf("lasts %s beyond its allowed duration", big(here$excess_duration[n]))
      },
      vapply(excess_cols[unlist(table[r, excess_cols]) > 0], function(col) {
        sprintf("carries %s over %s", big(table[[col]][r]),
                if (col == "excess_load") "its capacity" else sub("^excess_load_", "its capacity of ", col))
      }, ""),
      if (table$excess_distance[r] > 0) {
        sprintf("runs %s beyond its max_distance", big(table$excess_distance[r]))
      },
      if (table$excess_stops[r] > 0) {
        sprintf("makes %s stops beyond its max_stops", big(table$excess_stops[r]))
      },
      if (table$time_warp[r] > 0 && here$late[1L] == 0 && nrow(late) == 0L &&
          here$late[n] == 0 && here$excess_duration[n] == 0) {
        sprintf("has time warp %s", big(table$time_warp[r]))
      })
    if (length(parts)) sprintf("Route %d: %s.", r, paste(parts, collapse = "; ")) else ""
  }, "")
  faults <- faults[faults != ""]
  left <- unplanned_rows(solution)
  problem <- solution$problem
  left <- c(sprintf("client %s", ids_at(problem, "clients", left$clients[fields$client_required[left$clients]])),
            sprintf("shipment %s", ids_at(problem, "shipments",
                                           left$shipments[fields$shipment_required[left$shipments]])))
  if (length(left)) {
    faults <- c(faults, sprintf("Required but unplanned: %s%s.", paste(utils::head(left, 5L), collapse = ", "),
                                if (length(left) > 5L) sprintf(" and %d more", length(left) - 5L) else ""))
  }
  if (length(faults) == 0L) faults <- "A required group is left out."
  shown <- utils::head(faults, 5L)
  more <- length(faults) - length(shown)
  cli::cli_warn(c("The best solution found is infeasible.",
                  stats::setNames(cli_escape(shown), rep("*", length(shown))),
                  if (more > 0L) c("*" = "... and {more} more route{?s}."),
                  i = "{.code summary(result)$routes} and {.code as.data.frame(result)} show each route and stop."),
                class = c("nalto_warning_infeasible", "nalto_warning"), call = call)
}
