# problem_data(): 1-based ids, checks by column and row, matrices computed
# from coordinates.
depots2 <- data.frame(x = c(0, 100), y = c(0, 0))
clients3 <- data.frame(x = c(3, 100, 97), y = c(4, 4, 0), delivery = c(1, 2, 3))

expect_column_error <- function(expr, class, pattern) {
  err <- tryCatch({
    expr
    NULL
  }, error = identity)
  expect_s3_class(err, class)
  expect_s3_class(err, "nalto_error_column")
  expect_match(conditionMessage(err), pattern)
}

test_that("malformed data frames name the argument, the column and the first offending row", {
  vt <- function(...) data.frame(num_available = c(1, 1), ...)
  cases <- list(
    list(list(clients = transform(clients3, delivery = c("1", "2", "3"))), "column_type",
         "delivery.*clients.*numeric, not character"),
    list(list(clients = transform(clients3, tw_late = c(Inf, NA, 5))), "column_na",
         "tw_late.*clients.*not hold NA.*Row 2 is NA"),
    list(list(clients = transform(clients3, service = c(0, 0, 2.5))), "column_not_whole",
         "service.*clients.*whole numbers.*Row 3 is 2.5"),
    list(list(clients = transform(clients3, service = c(0, Inf, 0))), "column_not_finite",
         "service.*clients.*finite.*Row 2 is Inf"),
    list(list(clients = transform(clients3, x = c(1, NA, 2))), "column_na",
         "x.*clients.*Row 2 is NA"),
    list(list(clients = transform(clients3, required = c(TRUE, NA, TRUE))), "column_na",
         "required.*clients.*TRUE or FALSE.*Row 2 is NA"),
    list(list(clients = transform(clients3, group = c(NA, 1.5, 1))), "id_out_of_range",
         "group.*clients.*group ids from 1 to 1.*Row 2 is 1.5"),
    list(list(depots = transform(depots2, tw_early = c(0, -Inf))), "column_not_finite",
         "tw_early.*depots.*Row 2 is -Inf"),
    list(list(vehicle_types = vt(start_depot = c(1, 3))), "id_out_of_range",
         "start_depot.*vehicle_types.*depot ids from 1 to 2.*Row 2 is 3"),
    list(list(vehicle_types = vt(end_depot = c(0, 1))), "id_out_of_range",
         "end_depot.*vehicle_types.*Row 1 is 0"),
    list(list(vehicle_types = vt(end_depot = c(1, NA))), "column_na", "end_depot.*Row 2 is NA"),
    list(list(vehicle_types = vt(reload_depots = I(list(2, c(1, 5))))), "id_out_of_range",
         "reload_depots.*vehicle_types.*Row 2 is 1 and 5"),
    list(list(vehicle_types = vt(capacity = c(5, 2.5))), "column_not_whole",
         "capacity.*vehicle_types.*Row 2 is 2.5"),
    list(list(vehicle_types = vt(max_reloads = c(Inf, -Inf))), "column_not_finite",
         "max_reloads.*finite or Inf.*Row 2 is -Inf"),
    list(list(vehicle_types = data.frame(num_available = c(1, 0))), "invalid_fleet_size",
         "num_available.*vehicle_types.*at least 1.*Row 2 is 0"),
    list(list(shipments = data.frame(pickup_x = 1, pickup_y = 1, delivery_x = NA, delivery_y = 2)),
         "column_na", "delivery_x.*shipments.*Row 1 is NA"),
    list(list(groups = data.frame(required = 1), clients = transform(clients3, group = 1)),
         "column_type", "required.*groups.*TRUE or FALSE"),
    list(list(depots = data.frame(x = c(0, 1), y = c(0, 91)), metric = "great_circle"),
         "column_range", "y.*depots.*latitudes.*Row 2 is 91")
  )
  for (case in cases) {
    args <- modifyList(list(depots = depots2, clients = clients3), case[[1]])
    cls <- if (case[[2]] == "invalid_fleet_size") "nalto_invalid_fleet_size" else paste0("nalto_error_", case[[2]])
    expect_column_error(do.call(problem_data, args), cls, case[[3]])
  }
})

test_that("wrong arguments and native refusals are classed errors", {
  expect_error(problem_data(list(x = 1, y = 1)), "must be a data frame",
               class = "nalto_error_argument")
  expect_error(problem_data(depots2[0, ]), "at least one row", class = "nalto_error_argument")
  expect_error(problem_data(depots2, clients3, metric = "manhattan"), "metric",
               class = "nalto_error_argument")
  expect_error(problem_data(depots2, clients3, scale = 0), "scale", class = "nalto_error_argument")
  expect_error(problem_data(depots2, clients3, speed = NA), "speed", class = "nalto_error_argument")
  expect_error(problem_data(depots2, clients3, duration = diag(5)), "needs .*distance",
               class = "nalto_error_argument")
  expect_error(problem_data(depots2, transform(clients3, group = c(1, 1, 3))), "Group 2 has no clients",
               class = "nalto_error_empty_group")
  expect_error(problem_data(depots2, transform(clients3[c("x", "y")], demand = 1)), "demand.*delivery",
               class = "nalto_error_column_unknown")

  # The core's message reaches the user, with the argument and row at fault.
  err <- tryCatch(problem_data(depots2, transform(clients3, tw_early = c(0, 9, 0), tw_late = c(5, 5, 5))),
                  error = identity)
  expect_s3_class(err, "nalto_error_problem_data")
  expect_match(conditionMessage(err), "tw_early must be <= tw_late.", fixed = TRUE)
  expect_match(conditionMessage(err), "In `clients`, row 2 has tw_early 9 > tw_late 5.", fixed = TRUE)

  # and the native checks of computed matrices name the locations by row
  err <- tryCatch(problem_data(depots2, clients3, rounding = "none"), error = identity)
  expect_s3_class(err, "nalto_error_problem_data")
  expect_match(conditionMessage(err), "from depot 1 to client 2 is not a whole number", fixed = TRUE)
  expect_match(conditionMessage(tryCatch(problem_data(depots2, clients3, scale = 1e14),
                                         error = identity)),
               "from depot 1 to depot 2 exceeds 2^53", fixed = TRUE)
})

test_that("defaults: one vehicle type at depot 1 whose capacity never binds, groups from clients", {
  problem <- problem_data(depots2, transform(clients3, group = c(NA, 1, 1)))
  s <- problem_summary(problem)
  expect_identical(s[c("num_vehicle_types", "num_vehicles", "num_groups")],
                   list(num_vehicle_types = 1L, num_vehicles = 3L, num_groups = 1L))
  r <- problem$recipe
  expect_identical(r$vehicle_capacity, 6)
  expect_identical(r$client_required, c(TRUE, FALSE, FALSE))
  expect_identical(r$vehicle_start_depot, 0L)
  expect_identical(r$group_clients, list(c(1L, 2L)))
  expect_identical(r$group_required, FALSE)
})

test_that("1-based depot ids: a vehicle type given depot 2 starts and ends there", {
  vehicles <- data.frame(num_available = c(1, 1), capacity = 10, start_depot = c(1, 2),
                         end_depot = c(1, 2), reload_depots = c(NA, 2))
  problem <- problem_data(depots2, clients3, vehicles)
  expect_identical(problem$recipe$vehicle_reload_depots, list(integer(), 1L))
  # Client 2 (100, 4) and client 3 (97, 0) from depot 2 (100, 0): 4 + 5 + 3.
  sol <- solution_from_routes(problem, list(c(2, 3)), vehicle_types = 2)
  route <- solution_routes(sol)
  expect_identical(solution_summary(sol)$distance, 12)
  frame <- as.data.frame(sol)
  expect_identical(frame$id[frame$kind == "depot"], c(2L, 2L))
  expect_identical(frame$distance, c(0, 4, 9, 12))
})

test_that("computed matrices equal hand-computed entries for each rounding rule and metric", {
  # depot (0, 0); clients (3, 4), (1, 2), (0, 0.25): 5, sqrt 5 = 2.236, 0.25
  depot <- data.frame(x = 0, y = 0)
  cl <- data.frame(x = c(3, 1, 0), y = c(4, 2, 0.25))
  first_row <- function(...) nalto:::problem_fields(problem_data(depot, cl, ...))$distance[1, ]
  expect_identical(first_row(), c(0, 5, 2, 0))
  expect_identical(first_row(scale = 2), c(0, 10, 4, 1))  # 0.5 rounds up
  expect_identical(first_row(scale = 10, rounding = "truncate"), c(0, 50, 22, 2))
  whole <- data.frame(x = c(3, 6), y = c(4, 8))
  expect_identical(nalto:::problem_fields(problem_data(depot, whole, rounding = "none"))$distance,
                   matrix(c(0, 5, 10, 5, 0, 5, 10, 5, 0), 3))

  # Durations are the distances over speed, with the same rule: a route's
  # duration 0 -> (3, 4) -> 0 is 2 * floor(50 / 4) = 24 at speed 4, scale 10.
  p <- problem_data(depot, cl, scale = 10, rounding = "truncate", speed = 4)
  s <- solution_summary(solution_from_routes(p, list(1)))
  expect_identical(c(s$distance, s$duration), c(100, 24))

  # Great circle: longitude, latitude; the equator to the pole is pi / 2 R.
  gc <- problem_data(data.frame(x = 0, y = 0), data.frame(x = c(0, 180, -0.1276), y = c(90, 0, 51.5072)),
                     metric = "great_circle")
  expect_identical(nalto:::problem_fields(gc)$distance[1, 1:3], c(0, 10007557, 20015114))
  km <- problem_data(data.frame(x = 2.3522, y = 48.8566), data.frame(x = -0.1276, y = 51.5072),
                     metric = "great_circle", scale = 0.001)
  expect_equal(nalto:::problem_fields(km)$distance[1, 2], 344, tolerance = 1 / 344)
})

test_that("given matrices are still used as they are, and duration defaults to distance", {
  d <- matrix(c(0, 7, 7, 0), 2)
  p <- problem_data(data.frame(x = 0, y = 0), data.frame(x = 1, y = 1), distance = d)
  s <- solution_summary(solution_from_routes(p, list(1)))
  expect_identical(c(s$distance, s$duration), c(14, 14))
  expect_identical(nalto:::problem_fields(p)$distance, d)
  # Coordinates may be missing when the matrices are given.
  expect_s3_class(problem_data(data.frame(x = NA, y = NA), data.frame(x = NA, y = NA), distance = d),
                  "nalto_problem_data")
})

test_that("durations equal to the distances are held once, natively", {
  shared <- function(p) nalto:::nalto_problem_data_shared_matrices(nalto:::handle_of(p, "nalto_problem_data"))
  depot <- data.frame(x = 0, y = 0)
  cl <- data.frame(x = c(3, 1, 0), y = c(4, 2, 0.25))
  d <- nalto:::problem_fields(problem_data(depot, cl))$distance
  cases <- list(
    list("coordinates at speed 1", list(), TRUE),
    list("coordinates at speed 2", list(speed = 2), FALSE),
    list("distance only", list(distance = d), TRUE),
    list("one matrix twice", list(distance = d, duration = d), TRUE),
    list("an equal integer copy", list(distance = d, duration = matrix(as.integer(d), 4)), TRUE),
    list("other durations", list(distance = d, duration = replace(d, 2, 9)), FALSE)
  )
  for (case in cases) {
    p <- do.call(problem_data, c(list(depot, cl), case[[2]]))
    expect_identical(shared(p), case[[3]], info = case[[1]])
  }

  # Readers and a rebuild from the recipe (which no longer holds one object
  # twice) share too.
  p <- problem_data(depot, cl, distance = d)
  expect_true(shared(unserialize(serialize(p, NULL))))
  extdata <- function(file) system.file("extdata", file, package = "nalto")
  expect_true(shared(read_vrplib(extdata("tiny-n6.vrp"))))
  expect_true(shared(read_vrplib(extdata("tiny-explicit.vrp"))))
  expect_true(shared(read_li_lim(extdata("tiny-lilim.txt"))))  # speed 1
})

test_that("a problem built from coordinates keeps a small recipe and is rebuilt from it", {
  set.seed(3)
  cl <- data.frame(x = runif(200, 0, 100), y = runif(200, 0, 100), delivery = 1)
  problem <- problem_data(data.frame(x = 50, y = 50), cl, data.frame(num_available = 20, capacity = 10))
  expect_lt(as.numeric(object.size(problem$recipe)), 30000)
  sol <- solution_from_routes(problem, list(1:10, 11:20))
  before <- solution_summary(sol)$distance

  again <- unserialize(serialize(problem, NULL))
  expect_identical(problem_summary(again), problem_summary(problem))
  expect_identical(solution_summary(solution_from_routes(again, list(1:10, 11:20)))$distance, before)
})

test_that("problem_summary() and summary() of a problem print readably", {
  problem <- problem_data(data.frame(x = 0, y = 0),
                          data.frame(x = c(1, 2), y = 0, delivery = 1, name = c("a", "b")),
                          data.frame(num_available = 1, capacity = 5), scale = 10)
  s <- problem_summary(problem)
  expect_s3_class(s, "nalto_problem_summary")
  expect_identical(s$num_clients, 2L)
  expect_output(print(s), "Problem: 2 clients, 1 depot, 0 shipments, 0 groups\nFleet: 1 vehicle of 1 vehicle type",
                fixed = TRUE)
  full <- summary(problem)
  expect_s3_class(full, "nalto_problem_summary")
  expect_identical(full$columns, list(clients = "name"))
  out <- capture.output(print(full))
  expect_match(out, "scale 10", fixed = TRUE, all = FALSE)
  expect_match(out, "Own columns of clients: name", fixed = TRUE, all = FALSE)
  # No internal fields: every line is one of the readable ones.
  expect_false(any(grepl("handle|recipe|externalptr", out)))
  matrices <- problem_data(data.frame(x = 0, y = 0), data.frame(x = 1, y = 0),
                           distance = matrix(c(0, 1, 1, 0), 2))
  expect_output(print(summary(matrices)), "Distances: given as matrices", fixed = TRUE)
})
