# Two depots, five clients (client 3 optional, prize 50), one shipment, two
# vehicle types; distances and durations are Manhattan distances:
#   depots D1 (0, 0), D2 (-10, 0); clients C1 (10, 0), C2 (10, 10), C3 (0, 10),
#   C4 (-10, 10), C5 (0, -10); shipment S1 from (20, 0) to (20, 10).
# The first type may reload at depot 1.
hand_problem <- function() {
  depots <- data.frame(x = c(0, -10), y = c(0, 0))
  clients <- data.frame(x = c(10, 10, 0, -10, 0), y = c(0, 10, 10, 10, -10),
                        delivery = c(3, 2, 0, 4, 1), pickup = c(0, 1, 0, 0, 0), service = 5,
                        tw_early = c(0, 60, 0, 0, 0), tw_late = c(10, Inf, Inf, 50, Inf),
                        prize = c(0, 0, 50, 0, 0), required = c(TRUE, TRUE, FALSE, TRUE, TRUE))
  shipments <- data.frame(pickup_x = 20, pickup_y = 0, delivery_x = 20, delivery_y = 10,
                          amount = 2)
  vehicles <- data.frame(num_available = c(2, 1), capacity = c(5, 10), fixed_cost = c(0, 7))
  vehicles$reload_depots <- list(1L, integer())
  xy <- rbind(as.matrix(depots), as.matrix(clients[, c("x", "y")]), c(20, 0), c(20, 10))
  problem_data(depots, clients, vehicles, as.matrix(dist(xy, method = "manhattan")),
               shipments = shipments)
}

# Route 1 (type 1): D1 C1 P1 U1 C2 | D1 C4 D1; route 2 (type 2): D1 C5 D1.
hand_solution <- function(problem = hand_problem()) {
  solution(problem, list(c(1, pickup = 1, delivery = 1, 2, reload = 1, 4), 5),
           vehicle_types = c(1, 2))
}

test_that("a hand-built solution reads back stop by stop", {
  df <- as.data.frame(hand_solution())
  # C1 closes at 10 and lies 10 away, so route 1 starts at 0. Legs of route 1:
  # 10, 10, 10, 10, 20 (C2 -> D1), 20, 20: distances so far 0 ... 100.
  # C2 opens at 60 but is reached at 45: wait 15. After C2 (service 5, ends at
  # 65) the reload is reached at 85; C4 at 105, past its close at 50: the
  # driver serves it 55 late, from 105 to 110, and is back at 130. The
  # solver books it as starting at 50 with time warp 55.
  # Loads: trip 1 leaves with C1's 3 and C2's 2 = 5; C1 drops 3 (2), the
  # shipment adds 2 (4) and removes it (2), C2 drops 2 and picks up 1 (1);
  # the reload loads C4's 4, which C4 takes (0). Route 2 carries C5's 1.
  expected <- data.frame(
    route = rep(1:2, c(8L, 3L)),
    vehicle_type = rep(1:2, c(8L, 3L)),
    trip = c(1L, 1L, 1L, 1L, 1L, 2L, 2L, 2L, 1L, 1L, 1L),
    stop = c(1:8, 1:3),
    kind = c("depot", "client", "pickup", "delivery", "client", "reload", "client", "depot",
             "depot", "client", "depot"),
    id = c(1L, 1L, 1L, 1L, 2L, 1L, 4L, 1L, 1L, 5L, 1L),
    arrival = c(0, 10, 25, 35, 45, 85, 105, 130, 0, 10, 25),
    service_start = c(0, 10, 25, 35, 60, 85, 105, 130, 0, 10, 25),
    wait = c(0, 0, 0, 0, 15, 0, 0, 0, 0, 0, 0),
    late = c(0, 0, 0, 0, 0, 0, 55, 0, 0, 0, 0),
    excess_duration = 0,
    time_warp = c(0, 0, 0, 0, 0, 0, 55, 0, 0, 0, 0),
    load = c(5, 2, 4, 2, 1, 4, 0, 0, 1, 0, 0),
    distance = c(0, 10, 20, 30, 40, 60, 80, 100, 0, 10, 20),
    stringsAsFactors = FALSE
  )
  expect_identical(df, expected)
})

test_that("the summary splits the cost and lists the unplanned work", {
  sol <- hand_solution()
  s <- summary(sol)
  # Distance 100 + 20 at unit cost 1, type 2's fixed cost 7, C3's prize 50.
  expect_identical(s$cost, 177)
  expect_identical(s$cost_parts, c(distance = 120, duration = 0, fixed = 7,
                                   uncollected_prizes = 50))
  expect_identical(s$violations, c(excess_load = 0, time_warp = 55, excess_distance = 0,
                                    excess_stops = 0))
  # Route 1 lasts 100 travel + 15 service + 15 wait; route 2 20 + 5.
  expect_identical(c(s$distance, s$duration), c(120, 155))
  expect_false(s$is_feasible)
  expect_true(s$is_complete)
  expect_identical(c(s$num_routes, s$num_trips, s$num_clients, s$num_shipments),
                   c(2L, 3L, 4L, 1L))
  expect_identical(s$vehicles, data.frame(vehicle_type = 1:2, available = 2:1, used = c(1L, 1L)))
  expect_identical(s$unplanned, list(clients = 3L, shipments = integer()))
  expect_identical(solution_unplanned(sol), s$unplanned)
  expect_output(print(s), "Cost 177 \\(distance cost 120, fixed costs 7, uncollected prizes 50\\), infeasible")
  expect_output(print(s), "Violations: time_warp 55")
  expect_output(print(s), "Vehicles used per type: 1: 1 of 2, 2: 1 of 1")
  expect_output(print(s), "Unplanned clients: 3")
})

test_that("print and format show one line and then the routes", {
  sol <- hand_solution()
  expect_identical(format(sol), c(
    "<nalto solution: 2 routes, 4 clients, 1 shipment, distance 120, cost 177, infeasible>",
    "Route 1 (type 1): 1 p1 d1 2 |1 4",  # two depots: the reload names its depot
    "Route 2 (type 2): 5"
  ))
  expect_identical(format(sol, max_routes = 1)[3], "... and 1 more route")
  expect_output(print(sol), "Route 2 \\(type 2\\): 5")

  empty <- solution(hand_problem(), list())
  expect_identical(format(empty),
                   "<nalto solution: 0 routes, 0 clients, distance 0, cost 50, infeasible>")
  expect_identical(nrow(as.data.frame(empty)), 0L)
  expect_identical(names(as.data.frame(empty)), names(as.data.frame(sol)))
  expect_identical(routes(empty), list())
  expect_identical(solution_unplanned(empty), list(clients = 1:5, shipments = 1L))
})

test_that("routes are id vectors, plain when a route only visits clients", {
  sol <- hand_solution()
  expect_identical(routes(sol), list(
    c(client = 1L, pickup = 1L, delivery = 1L, client = 2L, reload = 1L, client = 4L),
    5L
  ))
  expect_identical(route_vehicle_types(sol), 1:2)
  expect_identical(solution_routes(sol), routes(sol))

  # One depot, delivery-only clients: a plain CVRP, as VRPLIB writes it.
  depots <- data.frame(x = 0, y = 0)
  clients <- data.frame(x = c(3, 0, -3), y = c(0, 4, 0), delivery = 1)
  xy <- rbind(c(0, 0), as.matrix(clients[, c("x", "y")]))
  cvrp <- problem_data(depots, clients, data.frame(num_available = 2, capacity = 5),
                       round(as.matrix(dist(xy))))
  plain <- solution(cvrp, list(c(2, 1), 3))
  expect_identical(routes(plain), list(c(2L, 1L), 3L))
  expect_identical(format(plain)[2], "Route 1 (type 1): 2 1")
})

test_that("routes and data frames build the same solution again", {
  check_round_trip <- function(problem, sol) {
    again <- solution(problem, routes(sol), route_vehicle_types(sol))
    expect_identical(routes(again), routes(sol))
    expect_identical(solution_summary(again), solution_summary(sol))
    expect_identical(penalised_cost(cost_evaluator(), again), penalised_cost(cost_evaluator(), sol))
    from_frame <- solution(problem, as.data.frame(sol))
    expect_identical(as.data.frame(from_frame), as.data.frame(sol))
  }
  problem <- hand_problem()
  check_round_trip(problem, hand_solution(problem))

  # Random solutions of an instance with shipments, optional clients and a
  # second vehicle type; stops of a shuffled data frame are put back in order.
  set.seed(4)
  n <- 12L
  clients <- data.frame(x = runif(n, 0, 50), y = runif(n, 0, 50), delivery = 1,
                        required = rep(c(TRUE, FALSE), c(8L, 4L)), prize = 10)
  shipments <- data.frame(pickup_x = runif(3, 0, 50), pickup_y = runif(3, 0, 50),
                          delivery_x = runif(3, 0, 50), delivery_y = runif(3, 0, 50), amount = 2)
  xy <- rbind(c(25, 25), as.matrix(clients[, 1:2]),
              cbind(c(rbind(shipments$pickup_x, shipments$delivery_x)),
                    c(rbind(shipments$pickup_y, shipments$delivery_y))))
  problem <- problem_data(data.frame(x = 25, y = 25), clients,
                          data.frame(num_available = c(3, 2), capacity = c(4, 8)),
                          round(as.matrix(dist(xy))), shipments = shipments)
  gen <- rng(7)
  for (i in 1:5) {
    sol <- random_solution(problem, gen)
    check_round_trip(problem, sol)
    df <- as.data.frame(sol)
    shuffled <- df[sample(nrow(df)), ]
    expect_identical(routes(solution(problem, shuffled)), routes(sol))
  }
})

test_that("bad routes are refused naming the argument, route and position", {
  problem <- hand_problem()
  cases <- list(
    list(list(c(1, 9)), "client id 9, not a whole number from 1 to 5", "route 1, position 2"),
    list(list(2, c(1, reload = 3)), "reload id 3, not a whole number from 1 to 2",
         "route 2, position 2"),
    list(list(c(1, NA)), "client id NA", "route 1, position 2"),
    list(list(1.5), "client id 1.5", "route 1, position 1"),
    list(list(c(1, foo = 2)), "Unknown stop kind \"foo\"", "route 1, position 2"),
    list(list(1, c(2, 1)), "Client 1 is visited more than once", "route 2, position 2"),
    list(list(c(delivery = 1, pickup = 1)), "Delivery of shipment 1 must follow its pickup",
         "route 1, position 1"),
    list(list(c(pickup = 1, reload = 1, delivery = 1)), "same route and trip",
         "route 1, position 3"),
    list(list(c(pickup = 1, 1)), "Pickup of shipment 1 has no delivery", "route 1, position 1")
  )
  for (case in cases) {
    err <- expect_error(solution(problem, case[[1]]), class = "nalto_error_routes")
    text <- conditionMessage(err)
    expect_match(text, "`routes`|route", info = text)
    expect_match(text, case[[2]], fixed = TRUE, info = case[[2]])
    expect_match(text, case[[3]], ignore.case = TRUE, fixed = FALSE, info = case[[3]])
  }
  expect_error(solution(problem, list(integer())), "Route 1 of `routes` must be a non-empty",
               class = "nalto_error_routes")
  expect_error(solution(problem, "1 2"), class = "nalto_error_routes")
  expect_error(solution(problem, data.frame(route = 1, id = 1)), "lacks the column kind",
               class = "nalto_error_routes")
  expect_error(solution(problem, list(1), vehicle_types = 3), "Route 1 has vehicle type 3",
               class = "nalto_error_vehicle_types")
  expect_error(solution(problem, list(1, 2), vehicle_types = c(1, 1, 2)),
               "one vehicle type per route", class = "nalto_error_vehicle_types")
  expect_error(solution(problem, list(1, 2), vehicle_types = 2),
               "use 2 vehicles of type 2, which has 1", class = "nalto_error_vehicle_types")
  grouped <- problem_data(data.frame(x = 0, y = 0),
                          data.frame(x = c(3, 0, 1), y = c(0, 4, 1), group = c(NA, 1, 1)))
  expect_error(solution(grouped, list(c(1, 2), 3)),
               "Client 3 is a second client of group 1 in `routes`", class = "nalto_error_routes")
  # The native check still speaks where R has nothing to add, about the routes.
  err <- expect_error(solution(problem, list(c(1, reload = 1, 2)), vehicle_types = 2),
                      "Vehicle cannot perform this many trips.", class = "nalto_error_routes")
  expect_match(conditionMessage(err), "`routes` was refused", fixed = TRUE)
  expect_s3_class(err, "nalto_error_argument")
})

test_that("solutions of a solve read the same way", {
  problem <- hand_problem()
  result <- solve(problem, max_iterations = 20, time_limit = Inf, progress = FALSE)
  expect_identical(routes(result), routes(result$solution))
  expect_s3_class(as.data.frame(result$solution), "data.frame")
})

test_that("costs stop at one bound, so a penalised cost is never below the real one", {
  # A duration cost per unit of 2^52 over durations of thousands: each
  # figure saturates, the summary's and the penalised cost's alike.
  problem <- problem_data(data.frame(x = 0, y = 0),
                          data.frame(x = c(3000, 4000), y = c(4000, 0), delivery = c(2, 3),
                                     tw_late = c(1, 1)),
                          data.frame(num_available = 2, capacity = 5, unit_duration_cost = 2^52))
  sol <- solution(problem, list(c(1, 2)))
  penalised <- penalised_cost(cost_evaluator(1, 1, 1), sol)
  expect_equal(summary(sol)$cost, 2^60)
  expect_gte(penalised, summary(sol)$cost)
  expect_warning(expect_warning(result <- solve(problem, time_limit = 0.1, seed = 1),
                                class = "nalto_warning_unservable"),
                 class = "nalto_warning_infeasible")
  expect_equal(result$cost, penalised_cost(cost_evaluator(1, 1, 1), result$solution))
  expect_gte(result$cost, summary(result$solution)$cost)
})
