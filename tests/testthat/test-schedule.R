# Schedules rebuilt from the instance's tables and matrix alone, with the
# driver's arithmetic, and compared with the stop table row by row.
schedule_instance <- function() {
  depots <- data.frame(x = c(0, 5), y = c(0, 5), service = c(2, 1), tw_early = c(0, 30))
  clients <- data.frame(x = c(10, 20, 0, -10, 3, 8), y = c(0, 0, 10, 0, -7, 8),
                        delivery = c(3, 4, 2, 1, 2, 2), service = c(3, 2, 4, 1, 2, 5),
                        tw_early = c(0, 40, 0, 0, 25, 0), tw_late = c(30, 60, 12, Inf, 50, 70))
  shipments <- data.frame(pickup_x = 15, pickup_y = 5, delivery_x = -5, delivery_y = 5,
                          amount = 1, pickup_service = 3, delivery_tw_late = 90)
  vehicles <- data.frame(num_available = c(3, 2), capacity = c(9, 6), tw_late = c(150, 80),
                         max_duration = c(Inf, 60), max_overtime = c(0, 5))
  vehicles$reload_depots <- list(2L, integer())
  xy <- rbind(as.matrix(depots[c("x", "y")]), as.matrix(clients[c("x", "y")]), c(15, 5), c(-5, 5))
  distance <- round(as.matrix(dist(xy)))
  list(depots = depots, clients = clients, shipments = shipments, vehicles = vehicles,
       distance = distance,
       problem = problem_data(depots, clients, vehicles, distance, shipments = shipments))
}

rebuild_schedule <- function(inst, sol, stops) {
  nd <- nrow(inst$depots)
  nc <- nrow(inst$clients)
  out <- list()
  for (r in seq_along(routes(sol))) {
    route <- routes(sol)[[r]]
    v <- route_vehicle_types(sol)[r]
    kinds <- names(route)
    if (is.null(kinds)) kinds <- rep("client", length(route))
    kind <- c("depot", kinds, "depot")
    id <- c(1L, as.integer(route), 1L)
    loc <- ifelse(kind %in% c("depot", "reload"), id,
           ifelse(kind == "client", nd + id,
           ifelse(kind == "pickup", nd + nc + 2L * id - 1L, nd + nc + 2L * id)))
    row <- function(kind, id, what, default) {
      table <- switch(kind, depot = , reload = inst$depots, client = inst$clients,
                      pickup = , delivery = inst$shipments)
      name <- if (kind %in% c("pickup", "delivery")) paste0(kind, "_", what) else what
      if (is.null(table[[name]])) default else table[[name]][id]
    }
    n <- length(kind)
    arrival <- start <- late <- excess <- numeric(n)
    arrival[1] <- start[1] <- stops$service_start[stops$route == r][1]
    for (k in 2:n) {
      arrival[k] <- start[k - 1] + row(kind[k - 1], id[k - 1], "service", 0) +
        inst$distance[loc[k - 1], loc[k]]
      if (k < n) {
        start[k] <- max(arrival[k], row(kind[k], id[k], "tw_early", 0))
        late[k] <- max(0, start[k] - row(kind[k], id[k], "tw_late", Inf))
      } else {
        start[k] <- arrival[k]
        late[k] <- max(0, arrival[k] - inst$vehicles$tw_late[v])
        excess[k] <- max(0, arrival[k] - start[1] - inst$vehicles$max_duration[v] -
                            inst$vehicles$max_overtime[v])
      }
    }
    out[[r]] <- data.frame(route = r, kind = ifelse(seq_len(n) %in% c(1, n), "depot", kind),
                           id = id, arrival = arrival, service_start = start,
                           wait = start - arrival, late = late, excess_duration = excess)
  }
  do.call(rbind, out)
}

test_that("stop tables of feasible and infeasible plans follow the driver's schedule", {
  inst <- schedule_instance()
  plans <- list(
    feasible = list(list(c(3, 1, 2), c(5, 6, pickup = 1, delivery = 1), 4), c(1, 1, 2)),
    late = list(list(c(2, 1, 3), c(6, 5, 4)), c(1, 1)),
    reload = list(list(c(client = 1, client = 2, reload = 2, client = 6, pickup = 1,
                         delivery = 1, client = 3), c(4, 5)), c(1, 2)),
    long = list(list(c(1, 2, 6, pickup = 1, delivery = 1, 4, 5), 3), c(2, 1))
  )
  for (name in names(plans)) {
    sol <- solution(inst$problem, plans[[name]][[1]], plans[[name]][[2]])
    stops <- as.data.frame(sol)
    cols <- c("route", "kind", "id", "arrival", "service_start", "wait", "late",
              "excess_duration")
    expect_equal(stops[cols], rebuild_schedule(inst, sol, stops), info = name,
                 ignore_attr = TRUE)
    expect_true(all(stops$service_start >= stops$arrival), info = name)
    expect_identical(solution_summary(sol)$is_feasible,
                     all(stops$late == 0 & stops$excess_duration == 0) &&
                       solution_summary(sol)$excess_load == 0, info = name)
  }
  expect_true(solution_summary(solution(inst$problem, plans$feasible[[1]],
                                        plans$feasible[[2]]))$is_feasible)
  late <- as.data.frame(solution(inst$problem, plans$late[[1]], plans$late[[2]]))
  expect_gt(sum(late$late), 0)
  long <- as.data.frame(solution(inst$problem, plans$long[[1]], plans$long[[2]]))
  expect_gt(long$excess_duration[long$route == 1][sum(long$route == 1)], 0)
})

test_that("the summary's route table adds up to the solver's totals", {
  inst <- schedule_instance()
  plans <- list(list(list(c(3, 1, 2), c(5, 6, pickup = 1, delivery = 1), 4), c(1, 1, 2)),
                list(list(c(1, 2, 6, pickup = 1, delivery = 1, 4, 5), 3), c(2, 1)),
                list(list(c(client = 1, client = 2, reload = 2, client = 6, pickup = 1,
                            delivery = 1, client = 3), c(4, 5)), c(1, 2)))
  for (plan in plans) {
    sol <- solution(inst$problem, plan[[1]], plan[[2]])
    s <- solution_summary(sol)
    table <- summary(sol)$routes
    expect_s3_class(table, "data.frame")
    expect_named(table, c("route", "vehicle_type", "stops", "distance", "duration", "load",
                          "excess_load", "time_warp", "excess_distance", "excess_stops"))
    expect_identical(table$vehicle_type, as.integer(plan[[2]]))
    # Stops and peak loads from the plan itself: every client's delivery
    # and the shipment's amount are aboard at once on the first trip.
    expect_identical(table$stops, lengths(plan[[1]]) - vapply(plan[[1]], function(r) sum(names(r) %in% "reload"), 0L))
    expect_equal(c(sum(table$distance), sum(table$duration), sum(table$excess_load),
                   sum(table$time_warp), sum(table$excess_distance)),
                 c(s$distance, s$duration, s$excess_load, s$time_warp, s$excess_distance))
    expect_equal(table$excess_load, pmax(0, table$load - inst$vehicles$capacity[plan[[2]]]))
  }
})

test_that("printed results name the objective apart from the cost and its parts", {
  inst <- schedule_instance()
  late <- solution(inst$problem, list(c(2, 1, 3), c(6, 5, 4)), c(1, 1))
  out <- capture.output(print(summary(late)))
  expect_match(out[1], "^Cost [0-9,]+ \\(distance cost [0-9,]+\\), infeasible, incomplete$")
  expect_true(any(grepl("^Routes:$", out)))
  expect_true(any(grepl("time_warp", out)))
  problem <- problem_data(data.frame(x = 0, y = 0), data.frame(x = c(10, 20), y = 0, tw_late = c(100, 5)),
                          data.frame(num_available = 1, fixed_cost = 7))
  result <- suppressWarnings(solve(problem, time_limit = Inf, max_iterations = 5, seed = 1))
  cost <- summary(result$solution)$cost
  out <- capture.output(print(result))
  expect_match(out[1], sprintf("cost %s, objective %s with penalties \\(infeasible\\)", cost,
                               format(result$cost, big.mark = ",")))
  expect_match(out[2], sprintf("^Cost %s \\(distance cost 40, fixed costs 7\\); distance 40, duration 40$", cost))
  out <- capture.output(print(summary(result)))
  expect_match(out[1], sprintf("^Objective %s: the cost %s plus penalties", format(result$cost, big.mark = ","), cost))
})
