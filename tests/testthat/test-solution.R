route_of <- function(type, idx) list(type = as.integer(type), idx = as.integer(idx))

from_routes <- function(routes, types = rep(0L, length(routes)), args = base_args()) {
  nalto:::nalto_solution_from_routes(create(args), routes, as.integer(types))
}

summary_names <- c("num_routes", "num_trips", "num_clients", "num_shipments",
                   "num_missing_clients", "num_missing_groups", "num_missing_shipments",
                   "is_feasible", "is_complete", "has_excess_load", "has_excess_distance",
                   "has_time_warp", "distance", "duration", "overtime", "distance_cost",
                   "duration_cost", "fixed_vehicle_cost", "excess_distance", "excess_load",
                   "prizes", "uncollected_prizes", "time_warp")
route_names <- c("type", "idx", "trip", "start_time", "end_time", "wait", "time_warp",
                 "vehicle_type", "start_depot", "end_depot", "distance", "duration",
                 "delivery", "is_feasible")

test_that("a solution without routes leaves everything unplanned", {
  sol <- from_routes(list())
  s <- nalto:::nalto_solution_summary(sol)
  expect_identical(names(s), summary_names)
  types <- vapply(s, typeof, character(1))
  expect_identical(unname(types), c(rep("integer", 7), rep("logical", 5), rep("double", 11)))
  expect_true(all(lengths(s) == 1L))
  expect_identical(s$num_routes, 0L)
  expect_identical(s$num_missing_clients, 4L)  # client 4 is optional
  expect_identical(s$num_missing_shipments, 1L)
  expect_false(s$is_complete)
  expect_identical(s$excess_load, 0)
  expect_identical(nalto:::nalto_solution_routes(sol), list())
  expect_identical(nalto:::nalto_solution_unplanned(sol),
                   list(type = c(1L, 1L, 1L, 1L, 1L, 2L, 3L), idx = c(0:4, 0L, 0L)))
})

test_that("routes are reported with their full schedules", {
  sol <- from_routes(list(route_of(c(1, 1), c(4, 2)), route_of(c(1, 0, 1, 2, 3), c(0, 0, 1, 0, 0))),
                     types = c(0L, 1L))
  routes <- nalto:::nalto_solution_routes(sol)
  expect_length(routes, 2L)
  for (route in routes) {
    expect_identical(names(route), route_names)
    expect_identical(unname(vapply(route, typeof, character(1))),
                     c(rep("integer", 3), rep("double", 4), rep("integer", 3), rep("double", 3), "logical"))
    n <- length(route$type)
    expect_true(all(lengths(route)[1:7] == n))
    expect_true(all(lengths(route)[8:14] == 1L))
  }

  first <- routes[[1]]
  expect_identical(first$type, c(0L, 1L, 1L, 0L))
  expect_identical(first$idx, c(0L, 4L, 2L, 0L))
  expect_identical(first$trip, c(0L, 0L, 0L, 1L))
  # locations 0 -> 6 -> 4 -> 0, ten per step; five service at each client
  expect_identical(first$distance, 120)
  expect_identical(first$start_time, c(0, 60, 85, 130))
  expect_identical(first$end_time, c(0, 65, 90, 130))
  expect_identical(first$duration, 130)
  expect_identical(first$delivery, 2)
  expect_identical(c(first$vehicle_type, first$start_depot, first$end_depot), c(0L, 0L, 0L))
  expect_true(first$is_feasible)

  second <- routes[[2]]  # vehicle type 1 starts and ends at depot 1, reloads at depot 0
  expect_identical(second$type, c(0L, 1L, 0L, 1L, 2L, 3L, 0L))
  expect_identical(second$idx, c(1L, 0L, 0L, 1L, 0L, 0L, 1L))
  expect_identical(second$trip, c(0L, 0L, 1L, 1L, 1L, 1L, 2L))
  expect_identical(c(second$vehicle_type, second$start_depot, second$end_depot), c(1L, 1L, 1L))

  s <- nalto:::nalto_solution_summary(sol)
  expect_identical(c(s$num_routes, s$num_trips, s$num_clients, s$num_shipments), c(2L, 3L, 4L, 1L))
  expect_identical(s$distance, first$distance + second$distance)
  expect_identical(nalto:::nalto_solution_unplanned(sol), list(type = 1L, idx = 3L))
})

test_that("route descriptions may be data frames with integer columns in any order", {
  as_list <- nalto:::nalto_solution_routes(from_routes(list(route_of(c(1, 1), c(4, 2)))))
  df <- data.frame(idx = c(4L, 2L), type = c(1L, 1L), note = c("a", "b"))
  as_df <- nalto:::nalto_solution_routes(from_routes(list(df)))
  expect_identical(as_df, as_list)
})

test_that("bad route descriptions are refused before any solution is made", {
  cases <- list(
    list(list(1:2), "Invalid input type, expected 'list' actual 'integer'"),
    list(list(list(type = c(1, 1), idx = 1:2)), "Invalid input type, expected 'integer' actual 'double'"),
    list(list(list(idx = 1:2)), "Invalid input type, expected 'integer' actual 'NULL'"),
    list(list(list(type = 1:2)), "Invalid input type, expected 'integer' actual 'NULL'"),
    list(list(route_of(c(1, 4), c(0, 0))), "Unknown activity type 4 (0=depot, 1=client, 2=pickup, 3=delivery)."),
    list(list(route_of(-1, 0)), "Unknown activity type -1 (0=depot, 1=client, 2=pickup, 3=delivery)."),
    list(list(route_of(NA, 0)), "Unknown activity type -2147483648 (0=depot, 1=client, 2=pickup, 3=delivery)."),
    list(list(route_of(integer(), integer())), "Solution should not have empty routes."),
    list(list(route_of(c(1, 1), 0)), "\"idx\" of route 0 has 1 elements; expected one per \"type\" (2)."),
    list(list(route_of(1, 9)), "Client C9 is not understood."),
    list(list(route_of(1, NA)), "Client C18446744071562067968 is not understood."),
    list(list(route_of(3, 0)), "Delivery U0 must follow after pickup."),
    list(list(route_of(c(1, 0, 1), c(0, 0, 1))), "Vehicle cannot perform this many trips."),
    list(list(route_of(1, 0), route_of(1, 0)), "Client 0 is visited more than once.")
  )
  for (case in cases) {
    expect_error_exactly(from_routes(case[[1]], rep(0L, length(case[[1]]))), case[[2]])
  }
})

test_that("vehicle types must cover every route and be in range", {
  r <- list(route_of(1, 0))
  expect_error_exactly(from_routes(r, integer()), "vehicle types has 0 elements; expected one per route (1).")
  expect_error_exactly(from_routes(r, 2L), "Vehicle type 2 of route 0 is out of range (0 to 1).")
  expect_error_exactly(from_routes(r, -1L), "Vehicle type -1 of route 0 is out of range (0 to 1).")
  expect_error_exactly(from_routes(r, NA_integer_), "Vehicle type of route 0 is NA.")
  expect_error_exactly(nalto:::nalto_solution_from_routes(create(base_args()), r, 0),
                       "Invalid input type, expected 'integer' actual 'double'")
})

test_that("random solutions are reproducible from the seed and advance the generator", {
  data <- create(base_args())
  routes_of <- function(sol) nalto:::nalto_solution_routes(sol)
  a <- nalto:::nalto_rng_create(-1L)
  b <- nalto:::nalto_rng_create(-1)
  first <- routes_of(nalto:::nalto_solution_random(data, a))
  expect_identical(routes_of(nalto:::nalto_solution_random(data, b)), first)
  seconds <- lapply(1:5, function(i) routes_of(nalto:::nalto_solution_random(data, a)))
  expect_false(all(vapply(seconds, identical, logical(1), first)))
  c <- nalto:::nalto_rng_create(-1L)
  nalto:::nalto_solution_random(data, c)
  expect_identical(routes_of(nalto:::nalto_solution_random(data, c)), seconds[[1]])
})

test_that("cost evaluators check their weights and price solutions", {
  cases <- list(
    list(list(-1, -1, -1), "load_penalties must be >= 0."),
    list(list(1, -1, -1), "tw_penalty must be >= 0."),
    list(list(1, 1, -0.5), "dist_penalty must be >= 0.")
  )
  for (case in cases) {
    expect_error_exactly(do.call(nalto:::nalto_cost_evaluator_create, case[[1]]), case[[2]])
  expect_error_exactly(nalto:::nalto_cost_evaluator_build(1, 1, 1, -1),
                       "stops_penalty must be finite and >= 0.")
  }
  expect_error_exactly(nalto:::nalto_cost_evaluator_create(1L, 1, 1),
                       "Invalid input type, expected 'double' actual 'integer'")
  expect_error_exactly(nalto:::nalto_cost_evaluator_create(1, TRUE, 1), "Expected single double value")

  args <- base_args()
  args$client_prize <- c(0, 0, 0, 0, 7)
  args$shipment_prize <- 11
  sol <- from_routes(list(route_of(c(1, 1), c(0, 1))), args = args)
  free <- nalto:::nalto_cost_evaluator_create(0, 0, 0)
  # distance cost plus the uncollected prizes of client 4 and the shipment
  expect_identical(nalto:::nalto_penalised_cost(free, sol), 60 + 7 + 11)

  two <- nalto:::nalto_cost_evaluator_create(c(1, 1), 0, 0)
  expect_error_exactly(nalto:::nalto_penalised_cost(two, sol),
                       "Number of load penalties (2) does not match the number of load dimensions (1).")
})

test_that("penalties price excess load and time warp", {
  args <- base_args()
  args$vehicle_capacity <- c(1, 5)        # deliveries of 1 each: two clients exceed by 1
  args$client_tw_late <- c(10, Inf, Inf, Inf, Inf)
  sol <- from_routes(list(route_of(c(1, 1), c(1, 0))), args = args)
  s <- nalto:::nalto_solution_summary(sol)
  expect_identical(s$excess_load, 1)
  expect_true(s$has_excess_load)
  expect_true(s$has_time_warp)
  expect_false(s$is_feasible)
  ce <- nalto:::nalto_cost_evaluator_create(10, 0.5, 0)
  base <- s$distance_cost + s$duration_cost + s$fixed_vehicle_cost + s$uncollected_prizes
  expect_identical(nalto:::nalto_penalised_cost(ce, sol), base + 10 + trunc(s$time_warp * 0.5))
})

test_that("measures beyond 2^53 are rounded to the nearest double", {
  args <- base_args(n_clients = 1L, n_shipments = 0L)
  n <- 3L
  d <- matrix(0, n, n)
  d[1, 3] <- 4503599627370497  # 2^52 + 1
  d[3, 1] <- 4503599627370496  # 2^52
  args$distance <- d
  args$duration <- matrix(0, n, n)
  args$client_required <- TRUE
  args$client_group <- -1L
  args$group_clients <- list()
  args$group_required <- logical()
  sol <- from_routes(list(route_of(1, 0)), args = args)
  expect_identical(nalto:::nalto_solution_summary(sol)$distance, 2^53)
  ce <- nalto:::nalto_cost_evaluator_create(0, 0, 0)
  expect_identical(nalto:::nalto_penalised_cost(ce, sol), 2^53)
})

test_that("the distance matrix keeps R's orientation: row is from, column is to", {
  args <- base_args(n_clients = 2L, n_shipments = 0L)
  n <- 4L
  d <- matrix(100, n, n)
  diag(d) <- 0
  d[1, 3] <- 1  # depot 0 -> client 0
  d[3, 4] <- 1  # client 0 -> client 1
  d[4, 1] <- 1  # client 1 -> depot 0
  args$distance <- d
  args$client_required <- c(TRUE, TRUE)
  args$client_group <- c(-1L, -1L)
  args$group_clients <- list()
  args$group_required <- logical()
  routes <- nalto:::nalto_solution_routes(from_routes(list(route_of(c(1, 1), c(0, 1))), args = args))
  expect_identical(routes[[1]]$distance, 3)
})

test_that("solution routines refuse handles of the wrong kind", {
  data <- create(base_args())
  gen <- nalto:::nalto_rng_create(1L)
  sol <- nalto:::nalto_solution_random(data, gen)
  ce <- nalto:::nalto_cost_evaluator_create(1, 1, 1)
  wrong <- function(kind) sprintf("Expected a %s handle; got a handle of another kind.", kind)
  expect_error_exactly(nalto:::nalto_solution_random(gen, gen), wrong("problem data"))
  expect_error_exactly(nalto:::nalto_solution_random(data, data), wrong("generator"))
  expect_error_exactly(nalto:::nalto_solution_from_routes(sol, list(), integer()), wrong("problem data"))
  expect_error_exactly(nalto:::nalto_penalised_cost(sol, sol), wrong("cost evaluator"))
  expect_error_exactly(nalto:::nalto_penalised_cost(ce, ce), wrong("solution"))
  for (f in list(nalto:::nalto_solution_summary, nalto:::nalto_solution_routes,
                 nalto:::nalto_solution_unplanned)) {
    expect_error_exactly(f(data), wrong("solution"))
    expect_error_exactly(f(NULL), "Invalid input type, expected 'externalptr' actual 'NULL'")
    expect_error_exactly(f(unserialize(serialize(sol, NULL))), "bad_weak_ptr")
  }
  # Arguments are read in a fixed order: the generator before the data.
  expect_error_exactly(nalto:::nalto_solution_random(NULL, 1),
                       "Invalid input type, expected 'externalptr' actual 'double'")
  expect_error_exactly(nalto:::nalto_penalised_cost(1, NULL),
                       "Invalid input type, expected 'externalptr' actual 'double'")
})

test_that("a solution outlives the problem data it was built from", {
  sol <- from_routes(list(route_of(1, 0)))
  gc()
  expect_identical(nalto:::nalto_solution_summary(sol)$num_clients, 1L)
})

test_that("the R-level wrappers create, price and read solutions", {
  depots <- data.frame(x = 0, y = 0)
  clients <- data.frame(x = c(3, 0), y = c(0, 4), delivery = c(2, 3))
  xy <- rbind(c(0, 0), as.matrix(clients[, c("x", "y")]))
  problem <- problem_data(depots, clients, data.frame(num_available = 2, capacity = 5),
                          round(as.matrix(dist(xy))))
  sol <- solution_from_routes(problem, list(c(1, 2)))
  expect_identical(solution_summary(sol)$distance, 12)
  expect_identical(penalised_cost(cost_evaluator(), sol), 12)
  expect_length(solution_routes(random_solution(problem, rng(42))), 2L)
  expect_identical(solution_unplanned(sol), list(clients = integer(), shipments = integer()))
  expect_output(print(sol), "1 route, 2 clients, distance 12, cost 12, feasible")
})
