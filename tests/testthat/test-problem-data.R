summary_of <- function(args) nalto:::nalto_problem_data_summary(create(args))

test_that("a small instance reports its sizes", {
  s <- summary_of(base_args())
  expect_identical(names(s), c("num_clients", "num_depots", "num_groups", "num_shipments",
                               "num_locations", "num_vehicle_types", "num_vehicles",
                               "num_load_dimensions", "num_profiles", "has_time_windows"))
  expect_identical(s[1:9], list(num_clients = 5L, num_depots = 2L, num_groups = 1L,
                                num_shipments = 1L, num_locations = 9L,
                                num_vehicle_types = 2L, num_vehicles = 3L,
                                num_load_dimensions = 1L, num_profiles = 1L))
  expect_false(s$has_time_windows)
})

test_that("an instance of depots and vehicle types only is accepted", {
  args <- base_args(n_clients = 0L, n_shipments = 0L)
  s <- summary_of(args)
  expect_identical(c(s$num_clients, s$num_shipments, s$num_locations), c(0L, 0L, 2L))
})

test_that("any constraining time window sets has_time_windows; release times do not", {
  cases <- list(
    list(change = list(client_release_time = c(0, 0, 50, 0, 0)), expected = FALSE),
    list(change = list(vehicle_max_duration = c(100, Inf)), expected = FALSE),
    list(change = list(depot_tw_late = c(Inf, 500)), expected = TRUE),
    list(change = list(client_tw_early = c(0, 0, 1, 0, 0)), expected = TRUE),
    list(change = list(shipment_delivery_tw_late = 900), expected = TRUE),
    list(change = list(vehicle_tw_late = c(Inf, 1000)), expected = TRUE),
    list(change = list(vehicle_tw_early = c(0, 3)), expected = TRUE),
    # -Inf and NA ends are unconstrained as well
    list(change = list(client_tw_late = c(-Inf, NA, NaN, Inf, Inf)), expected = FALSE)
  )
  for (case in cases) {
    s <- summary_of(do.call(with_args, case$change))
    expect_identical(s$has_time_windows, case$expected, info = names(case$change))
  }
})

test_that("measures must be finite, integral and at most 2^53 in magnitude", {
  finite <- "must be finite; use the 'unconstrained' value (Inf) only where allowed."
  integral <- function(label, value) {
    sprintf("%s must be an integer (Trova uses integer measures); got %s. Rescale the data if necessary.",
            label, value)
  }
  big <- "exceeds 2^53 and is not exactly representable as a double."
  cases <- list(
    list(list(depot_service = c(Inf, 0)), paste("service (depot)", finite)),
    list(list(client_service = c(2.5, 5, 5, 5, 5)), integral("service (client)", "2.5")),
    list(list(client_prize = c(9007199254740994, 0, 0, 0, 0)), paste("prize (client)", big)),
    list(list(client_prize = c(1e20, 0, 0, 0, 0)), paste("prize (client)", big)),
    list(list(client_prize = c(-9007199254740994, 0, 0, 0, 0)), paste("prize (client)", big)),
    list(list(client_tw_early = c(NA, 0, 0, 0, 0)), paste("tw_early (client)", finite)),
    list(list(client_release_time = c(NaN, 0, 0, 0, 0)), paste("release_time (client)", finite)),
    list(list(client_delivery = c(0.25, 1, 1, 1, 1)), integral("demand (client)", "0.25")),
    list(list(client_pickup = c(-Inf, 0, 0, 0, 0)), paste("pickup (client)", finite)),
    list(list(depot_tw_early = c(0, 1.5)), integral("tw_early (depot)", "1.5")),
    list(list(shipment_amount = 1.5), integral("amount (shipment)", "1.5")),
    list(list(shipment_prize = Inf), paste("prize (shipment)", finite)),
    list(list(shipment_pickup_tw_early = 0.5), integral("pickup_tw_early (shipment)", "0.5")),
    list(list(shipment_pickup_tw_late = 0.5), integral("pickup_tw_late (shipment)", "0.5")),
    list(list(shipment_pickup_service = NA_real_), paste("pickup_service (shipment)", finite)),
    list(list(shipment_delivery_tw_early = 0.5), integral("delivery_tw_early (shipment)", "0.5")),
    list(list(shipment_delivery_tw_late = 0.5), integral("delivery_tw_late (shipment)", "0.5")),
    list(list(shipment_delivery_service = 0.5), integral("delivery_service (shipment)", "0.5")),
    list(list(vehicle_capacity = c(Inf, 5)), paste("capacity (vehicle)", finite)),
    list(list(vehicle_fixed_cost = c(0.5, 0)), integral("fixed_cost (vehicle)", "0.5")),
    list(list(vehicle_tw_early = c(Inf, 0)), paste("tw_early (vehicle)", finite)),
    list(list(vehicle_tw_late = c(0.5, Inf)), integral("tw_late (vehicle)", "0.5")),
    list(list(vehicle_max_duration = c(0.5, Inf)), integral("max_duration (vehicle)", "0.5")),
    list(list(vehicle_max_distance = c(0.5, Inf)), integral("max_distance (vehicle)", "0.5")),
    list(list(vehicle_unit_distance_cost = c(0.5, 1)), integral("unit_distance_cost (vehicle)", "0.5")),
    list(list(vehicle_unit_duration_cost = c(NA, 0)), paste("unit_duration_cost (vehicle)", finite)),
    list(list(depot_tw_late = c(0.5, Inf)), integral("tw_late (depot)", "0.5")),
    list(list(client_tw_late = c(0.5, Inf, Inf, Inf, Inf)), integral("tw_late (client)", "0.5"))
  )
  for (case in cases) {
    expect_error_exactly(create(do.call(with_args, case[[1]])), case[[2]])
  }
  # 2^53 itself and negative numbers pass the conversion.
  expect_silent(create(with_args(client_prize = c(9007199254740992, 0, 0, 0, 0))))
  expect_error_exactly(create(with_args(client_service = c(-3, 5, 5, 5, 5))),
                       "service_duration must be >= 0.")
})

test_that("matrices are square, finite and integral", {
  d <- base_args()$distance
  cases <- list(
    list(list(distance = d[1:3, 1:4]), "distance matrix must be square."),
    list(list(duration = d[, 1:8]), "duration matrix must be square."),
    list(list(duration = replace(d, 5, Inf)), paste("duration matrix must be finite;",
                                                     "use the 'unconstrained' value (Inf) only where allowed.")),
    list(list(distance = replace(d, 2, 0.5)), paste("distance matrix must be an integer (Trova uses",
                                                     "integer measures); got 0.5. Rescale the data if necessary.")),
    list(list(distance = d[1:8, 1:8]), "Distance matrix shape does not match the problem size."),
    list(list(duration = d[1:8, 1:8]), "Duration matrix shape does not match the problem size."),
    list(list(distance = replace(d, 1, 1), duration = replace(d, 1, 1)),
         "Distance matrix diagonals must be all zero."),
    list(list(duration = replace(d, 11, 1)), "Duration matrix diagonals must be all zero.")
  )
  for (case in cases) {
    expect_error_exactly(create(do.call(with_args, case[[1]])), case[[2]])
  }
})

test_that("the record and instance checks reach R with their own messages", {
  cases <- list(
    # depots
    list(list(depot_service = c(-1, 0)), "service_duration must be >= 0."),
    list(list(depot_tw_early = c(10, 0), depot_tw_late = c(5, Inf)), "tw_early must be <= tw_late."),
    list(list(depot_tw_early = c(-1, 0)), "tw_early must be >= 0."),
    # clients
    list(list(client_delivery = c(-1, 1, 1, 1, 1)), "delivery amounts must be >= 0."),
    list(list(client_pickup = c(-1, 0, 0, 0, 0)), "pickup amounts must be >= 0."),
    list(list(client_service = c(-1, 5, 5, 5, 5)), "service_duration must be >= 0."),
    list(list(client_tw_early = c(10, 0, 0, 0, 0), client_tw_late = c(5, Inf, Inf, Inf, Inf)),
         "tw_early must be <= tw_late."),
    list(list(client_tw_early = c(-5, 0, 0, 0, 0)), "tw_early must be >= 0."),
    list(list(client_release_time = c(10, 0, 0, 0, 0), client_tw_late = c(5, Inf, Inf, Inf, Inf)),
         "release_time must be <= tw_late"),
    list(list(client_release_time = c(-1, 0, 0, 0, 0)), "release_time must be >= 0."),
    list(list(client_prize = c(-1, 0, 0, 0, 0)), "prize must be >= 0."),
    # groups
    list(list(group_clients = list(c(4L, 4L))), "Client already in group."),
    list(list(group_clients = list(c(4L, 9L))), "Group references invalid client."),
    list(list(group_clients = list(c(4L, 3L))), "Group references client not in group."),
    list(list(group_clients = list(integer()), client_group = rep(-1L, 5)),
         "Empty client group not understood."),
    list(list(client_group = c(3L, -1L, -1L, -1L, 0L)), "Client references invalid group."),
    list(list(client_group = c(0L, -1L, -1L, -1L, 0L)), "Client not in the group it references."),
    list(list(client_required = rep(TRUE, 5)), "Required client in mutually exclusive group."),
    # shipments
    list(list(shipment_pickup_service = -1), "service_duration must be >= 0."),
    list(list(shipment_delivery_tw_early = 10, shipment_delivery_tw_late = 5),
         "tw_early must be <= tw_late."),
    list(list(shipment_pickup_tw_early = 10, shipment_delivery_tw_late = 5),
         "delivery_tw_late must be >= pickup_tw_early."),
    list(list(shipment_amount = -2), "shipment amounts must be >= 0."),
    list(list(shipment_prize = -2), "prize must be >= 0."),
    # vehicle types
    list(list(vehicle_num_available = c(0L, 1L)), "num_available must be > 0."),
    # a negative or NA fleet size would wrap to a huge one
    list(list(vehicle_num_available = c(1L, -1L)), "num_available (vehicle) must be >= 0; got -1."),
    list(list(vehicle_num_available = c(NA, 1L)), "num_available (vehicle) must not be NA."),
    list(list(vehicle_capacity = c(-1, 5)), "capacity amounts must be >= 0."),
    list(list(vehicle_tw_early = c(10, 0), vehicle_tw_late = c(5, Inf)), "tw_early must be <= start_late."),
    list(list(vehicle_tw_early = c(-1, 0)), "tw_early must be >= 0."),
    list(list(vehicle_max_duration = c(-1, Inf)), "shift_duration must be >= 0."),
    list(list(vehicle_max_distance = c(-1, Inf)), "max_distance must be >= 0."),
    list(list(vehicle_unit_distance_cost = c(-1, 1)), "unit_distance_cost must be >= 0."),
    list(list(vehicle_unit_duration_cost = c(-1, 0)), "unit_duration_cost must be >= 0."),
    list(list(vehicle_num_available = integer()), "Expected at least one vehicle type."),
    list(list(vehicle_start_depot = c(0L, 2L)), "Vehicle type has invalid start depot."),
    list(list(vehicle_start_depot = c(NA, 0L)), "Vehicle type has invalid start depot."),
    list(list(vehicle_end_depot = c(-1L, 0L)), "Vehicle type has invalid end depot."),
    list(list(depot_tw_early = c(100, 0), depot_tw_late = c(200, Inf), vehicle_tw_late = c(50, Inf)),
         "Vehicle and its start depot have no overlapping time windows."),
    list(list(depot_tw_early = c(0, 100), depot_tw_late = c(Inf, 200), vehicle_end_depot = c(1L, 1L),
              vehicle_tw_late = c(50, Inf)),
         "Vehicle and its end depot have no overlapping time windows."),
    list(list(vehicle_reload_depots = list(integer(), 2L)), "Vehicle has invalid reload depot.")
  )
  for (case in cases) {
    expect_error_exactly(create(do.call(with_args, case[[1]])), case[[2]])
  }
})

test_that("an instance without depots is refused", {
  args <- base_args(n_depots = 0L)
  expect_error_exactly(create(args), "Expected at least one depot.")
})

test_that("the first failure in build order is the one reported", {
  cases <- list(
    # depots before clients, clients before groups, shipments and vehicles
    list(list(depot_service = c(0.5, 0), client_service = rep(0.5, 5)),
         "service (depot) must be an integer"),
    list(list(client_prize = c(0.5, 0, 0, 0, 0), client_tw_early = c(0.5, 0, 0, 0, 0)),
         "prize (client) must be an integer"),
    list(list(client_tw_late = c(0.5, Inf, Inf, Inf, Inf), client_service = c(0.5, 5, 5, 5, 5)),
         "tw_late (client) must be an integer"),
    list(list(client_service = c(5, 5, 5, 5, 0.5), group_clients = list(c(4L, 4L))),
         "service (client) must be an integer"),
    list(list(group_clients = list(c(4L, 4L)), shipment_amount = 0.5), "Client already in group."),
    list(list(shipment_amount = 0.5, vehicle_capacity = c(0.5, 5)), "amount (shipment) must be an integer"),
    list(list(shipment_delivery_service = 0.5, shipment_pickup_tw_early = 0.5),
         "delivery_service (shipment) must be an integer"),
    list(list(vehicle_capacity = c(0.5, 5), distance = replace(base_args()$distance, 2, 0.5)),
         "capacity (vehicle) must be an integer"),
    list(list(vehicle_fixed_cost = c(0.5, 0), vehicle_num_available = c(0L, 1L)),
         "fixed_cost (vehicle) must be an integer"),
    list(list(vehicle_start_depot = c(0L, 2L), vehicle_num_available = c(-1L, 1L)),
         "num_available (vehicle) must be >= 0"),
    list(list(vehicle_unit_duration_cost = c(0.5, 0), vehicle_max_distance = c(0.5, Inf)),
         "unit_duration_cost (vehicle) must be an integer"),
    list(list(distance = replace(base_args()$distance, 2, 0.5),
              duration = replace(base_args()$distance, 2, 0.5)),
         "distance matrix must be an integer"),
    # record checks run before the instance checks
    list(list(client_group = c(3L, -1L, -1L, -1L, 0L), vehicle_num_available = c(0L, 1L)),
         "num_available must be > 0.")
  )
  for (case in cases) {
    err <- tryCatch(create(do.call(with_args, case[[1]])), error = conditionMessage)
    expect_true(startsWith(err, case[[2]]), info = err)
  }
})

test_that("open measures map every non-finite value to the unconstrained value", {
  for (value in list(Inf, -Inf, NA_real_, NaN)) {
    args <- with_args(vehicle_max_distance = c(value, value), vehicle_max_duration = c(value, value),
                      depot_tw_late = c(value, value))
    expect_false(summary_of(args)$has_time_windows)
  }
})

test_that("reload limits take Inf as no limit and refuse NaN, NA and negative values", {
  for (value in list(Inf, 0, 2.7, 1e30)) {
    expect_silent(create(with_args(vehicle_max_reloads = c(1, value))))
  }
  for (value in list(NaN, NA_real_, -1, -Inf + 0 * NA)) {
    err <- tryCatch(create(with_args(vehicle_max_reloads = c(1, value))), error = conditionMessage)
    expect_match(err, "^max_reloads \\(vehicle\\) must be >= 0 or Inf; got ")
  }
})

test_that("index lists must hold integer vectors", {
  cases <- list(
    list(list(vehicle_reload_depots = list(integer(), NULL)),
         "Invalid input type, expected 'integer' actual 'NULL'"),
    list(list(vehicle_reload_depots = list(integer(), 0)),
         "Invalid input type, expected 'integer' actual 'double'"),
    list(list(group_clients = list(4)), "Invalid input type, expected 'integer' actual 'double'")
  )
  for (case in cases) {
    expect_error_exactly(create(do.call(with_args, case[[1]])), case[[2]])
  }
})

test_that("clients with a negative or NA group belong to no group", {
  args <- with_args(client_group = c(-1L, NA, -5L, -1L, 0L))
  expect_identical(summary_of(args)$num_groups, 1L)
})

test_that("columns shorter than their entity's count are refused, naming the column", {
  cases <- list(
    list(list(client_prize = c(0, 0, 0, 0)), "prize (client) has 4 elements; expected one per client (5)."),
    list(list(depot_y = 0), "depot y coordinate has 1 elements; expected one per depot (2)."),
    list(list(client_group = integer()), "group (client) has 0 elements; expected one per client (5)."),
    list(list(group_required = logical()), "required (group) has 0 elements; expected one per group (1)."),
    list(list(shipment_required = logical()), "required (shipment) has 0 elements; expected one per shipment (1)."),
    list(list(vehicle_reload_depots = list(integer())),
         "reload_depots (vehicle) has 1 elements; expected one per vehicle type (2)."),
    list(list(vehicle_max_reloads = Inf), "max_reloads (vehicle) has 1 elements; expected one per vehicle type (2).")
  )
  for (case in cases) {
    expect_error_exactly(create(do.call(with_args, case[[1]])), case[[2]])
  }
  # Longer columns are fine: the extra elements are ignored.
  expect_silent(create(with_args(client_prize = c(0, 0, 0, 0, 0, 0))))
})

test_that("the R-level constructor fills defaults and summarises", {
  depots <- data.frame(x = 0, y = 0)
  clients <- data.frame(x = c(1, 2), y = c(0, 1), delivery = c(3, 4))
  xy <- rbind(c(0, 0), as.matrix(clients[, c("x", "y")]))
  problem <- problem_data(depots, clients, data.frame(num_available = 2, capacity = 5),
                          round(as.matrix(dist(xy))))
  expect_s3_class(problem, "nalto_problem_data")
  expect_identical(problem_summary(problem)$num_locations, 3L)
  expect_output(print(problem), "2 clients, 1 depot,")
  expect_error(problem_summary(list()), "must be a nalto problem", class = "nalto_wrong_handle")
})

test_that("fleet sizes must be whole numbers of at least 1", {
  depots <- data.frame(x = 0, y = 0)
  clients <- data.frame(x = 1, y = 1)
  d <- matrix(c(0, 1, 1, 0), 2)
  cases <- list(
    list(c(2, -1), "Row 2 is -1"),
    list(c(NA, 1), "Row 1 is NA"),
    list(c(1, 2.5), "Row 2 is 2.5"),
    list(c(Inf, 1), "Row 1 is Inf"),
    list(c(1, 0), "Row 2 is 0"),
    list(c(1, 3e9), "Row 2 is 3e\\+09"),
    list(c(1L, NA), "Row 2 is NA"),
    list(c("1", "2"), "Row 1 is \"1\"")
  )
  for (case in cases) {
    err <- tryCatch(problem_data(depots, clients, data.frame(num_available = case[[1]]), d),
                    error = identity)
    expect_s3_class(err, "nalto_invalid_fleet_size")
    expect_match(conditionMessage(err), "num_available.*vehicle_types.*whole numbers of at least 1")
    expect_match(conditionMessage(err), case[[2]])
  }
  expect_identical(problem_summary(problem_data(depots, clients,
                                                data.frame(num_available = c(2, 3L)), d))$num_vehicles,
                   5L)
})
