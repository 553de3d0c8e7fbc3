depot <- data.frame(x = 0, y = 0)
two <- data.frame(x = c(3, 0), y = c(0, 4))

test_that("a column close to a known one is refused naming both", {
  # args, the unknown column, the known one it is close to
  cases <- list(
    list(list(clients = transform(two, demand = 1)), "demand", "delivery"),
    list(list(clients = transform(two, Delivery = 1)), "Delivery", "delivery"),
    list(list(clients = transform(two, servce = 1)), "servce", "service"),
    list(list(clients = transform(two, tw_erly = 0)), "tw_erly", "tw_early"),
    list(list(clients = data.frame(lon = 1:2, y = 0)), "lon", "x"),
    list(list(clients = data.frame(x = 1:2, latitude = 0)), "latitude", "y"),
    list(list(clients = transform(two, ready_time = 0)), "ready_time", "tw_early"),
    list(list(clients = transform(two, due_date = 9)), "due_date", "tw_late"),
    list(list(clients = transform(two, service_time = 1)), "service_time", "service"),
    list(list(clients = two, vehicle_types = data.frame(capacty = 5)), "capacty", "capacity"),
    list(list(clients = two, vehicle_types = data.frame(vehicles = 2)), "vehicles", "num_available"),
    list(list(clients = two, vehicle_types = data.frame(count = 2)), "count", "num_available"),
    list(list(clients = transform(two, delivery = 1), load_dimensions = c("w", "v")), "delivery",
         "delivery_w"),
    list(list(clients = transform(two, delivery_wieght = 1), load_dimensions = "weight"),
         "delivery_wieght", "delivery_weight"),
    list(list(shipments = data.frame(pickup_lat = 1, pickup_x = 1, delivery_x = 2, delivery_y = 2)),
         "pickup_lat", "pickup_y")
  )
  for (case in cases) {
    args <- modifyList(list(depots = depot), case[[1]])
    err <- tryCatch(do.call(problem_data, args), error = identity)
    expect_s3_class(err, "nalto_error_column_unknown")
    expect_s3_class(err, "nalto_error_column")
    for (part in case[2:3]) expect_match(conditionMessage(err), part, fixed = TRUE, info = case[[2]])
  }
})

test_that("other unknown columns are kept quietly with the problem", {
  clients <- transform(two, name = c("Ann", "Bo"), street = c("Elm", "Oak"), id = c("a", "b"),
                       X = 1:2)
  expect_no_warning(p <- problem_data(transform(depot, label = "hub"), clients,
                                      data.frame(capacity = 9, plate = "AB-1")))
  expect_s3_class(p, "nalto_problem_data")
  expect_named(p$columns, c("depots", "clients", "vehicle_types"))
  expect_s3_class(p$columns$clients, "data.frame")
  expect_identical(p$columns$clients, data.frame(name = c("Ann", "Bo"), street = c("Elm", "Oak"),
                                                 X = 1:2))
  # The ids are read, not kept as the user's own.
  expect_identical(p$ids$clients, c("a", "b"))
  expect_identical(p$columns$vehicle_types$plate, "AB-1")
  p2 <- unserialize(serialize(p, NULL))
  expect_identical(p2$columns, p$columns)
  # A known name the frame already has is not suggested: X beside x is the
  # user's own; a price beside no prize is a likely typo.
  expect_error(problem_data(depot, transform(clients, price = 1)), "price.*prize",
               class = "nalto_error_column_unknown")
  expect_no_error(problem_data(depot, transform(clients, price = 1, prize = 0)))
})

test_that("distances that all round to 0 name metric and scale and the fix", {
  # Longitudes and latitudes of Paris taken as planar coordinates.
  paris <- data.frame(x = c(2.2945, 2.3376, 2.3499), y = c(48.8584, 48.8606, 48.8530))
  err <- tryCatch(problem_data(data.frame(x = 2.3522, y = 48.8566), paris), error = identity)
  expect_s3_class(err, "nalto_error_argument_value")
  for (part in c("`scale`", "metric = \"euclidean\"", "great_circle", "larger `scale`")) {
    expect_match(conditionMessage(err), part, fixed = TRUE)
  }
  expect_s3_class(problem_data(data.frame(x = 2.3522, y = 48.8566), paris, metric = "great_circle"),
                  "nalto_problem_data")
  expect_s3_class(problem_data(data.frame(x = 2.3522, y = 48.8566), paris, scale = 1e5),
                  "nalto_problem_data")
  # Far from degrees, only the scale is to blame.
  err <- tryCatch(problem_data(data.frame(x = 1000, y = 1000), transform(two, x = x + 1000, y = y + 1000),
                               scale = 1e-3), error = identity)
  expect_match(conditionMessage(err), "larger `scale`", fixed = TRUE)
  expect_no_match(conditionMessage(err), "great_circle", fixed = TRUE)
})

test_that("given matrices must match the locations in size and names", {
  m <- matrix(c(0, 3, 4, 3, 0, 5, 4, 5, 0), 3)
  named <- function(rows, cols = rows) `dimnames<-`(m, list(rows, cols))
  # args, class, what the message names
  cases <- list(
    list(list(distance = m[1:2, 1:2]), "nalto_error_matrix_size",
         c("`distance` must be 3 \u00d7 3", "1 depot + 2 clients", "It is 2 \u00d7 2")),
    list(list(distance = m, shipments = data.frame(pickup_x = 1, pickup_y = 1, delivery_x = 2,
                                                    delivery_y = 2)),
         "nalto_error_matrix_size", c("5 \u00d7 5", "+ 2 \u00d7 1 shipment", "It is 3 \u00d7 3")),
    list(list(distance = list(m, m), duration = list(m, m[1:2, ])), "nalto_error_matrix_size",
         "`duration` (profile 2)"),
    list(list(distance = named(c("d", "a", "b"), c("d", "b", "a"))), "nalto_error_matrix_names",
         "Row 2 is named \"a\" and column 2 \"b\""),
    list(list(distance = named(c(1, 3, 2))), "nalto_error_matrix_names",
         "location 2 is named \"3\""),
    list(list(depots = transform(depot, id = "hub"), clients = transform(two, id = c("a", "b")),
              distance = named(c("hub", "b", "a"))), "nalto_error_matrix_names",
         "Location 2 (client 1) has id \"a\"; the matrix names it \"b\"")
  )
  for (case in cases) {
    args <- modifyList(list(depots = depot, clients = two), case[[1]])
    err <- tryCatch(do.call(problem_data, args), error = identity)
    expect_s3_class(err, case[[2]])
    expect_s3_class(err, "nalto_error_argument")
    for (part in case[[3]]) expect_match(conditionMessage(err), part, fixed = TRUE)
  }
  for (ok in list(named(c("d", "a", "b")), named(0:2), named(NULL, 1:3))) {
    expect_s3_class(problem_data(depot, two, distance = ok), "nalto_problem_data")
  }
  expect_s3_class(problem_data(transform(depot, id = 9), transform(two, id = c(7, 8)),
                               distance = named(c(9, 7, 8))), "nalto_problem_data")
})

test_that("beside clock times plain numbers in duration columns are said to be seconds", {
  at <- function(hhmm) as.POSIXct(paste("2024-03-01", hhmm), tz = "UTC")
  clients <- transform(two, tw_early = at(c("08:00", "09:00")))
  expect_message(problem_data(depot, transform(clients, service = 10),
                              data.frame(max_duration = 3600)),
                 "clients\\$service.*vehicle_types\\$max_duration.*seconds",
                 class = "nalto_message_seconds")
  quiet <- list(transform(clients, service = as.difftime(c(10, 5), units = "mins")), clients,
                transform(clients, service = 0))
  if (requireNamespace("hms", quietly = TRUE)) {
    quiet <- c(quiet, list(transform(clients, service = hms::hms(minutes = c(10, 5)))))
  }
  for (df in quiet) expect_no_message(problem_data(depot, df))
  # Without clock times numbers are in the user's units: nothing to say.
  expect_no_message(problem_data(depot, transform(two, service = 10)))
})

test_that("tibbles and data.tables go in and out without warnings", {
  kinds <- list(tibble = function(df) tibble::as_tibble(df),
                data.table = function(df) data.table::as.data.table(df))
  for (kind in names(kinds)) {
    if (!requireNamespace(kind, quietly = TRUE)) next
    as_kind <- kinds[[kind]]
    depots <- as_kind(data.frame(x = c(0, 5), y = 0, name = c("north", "south")))
    clients <- as_kind(data.frame(x = c(3, 0, -3, 4), y = c(0, 4, 0, 1), delivery = c(2, 3, 2, 1),
                                  group = c(1, 1, NA, NA), street = letters[1:4],
                                  id = c("w", "x", "y", "z")))
    fleet <- as_kind(data.frame(num_available = 2, capacity = 5, reload_depots = 2))
    groups <- as_kind(data.frame(required = TRUE))
    expect_no_warning(p <- problem_data(depots, clients, fleet, groups = groups), message = kind)
    # Absent columns are where `$` warns on a tibble.
    expect_no_warning(problem_data(depots[1, c("x", "y")], clients[, c("x", "y")],
                                   as_kind(data.frame(capacity = 9))), message = kind)
    expect_s3_class(p, "nalto_problem_data")
    expect_identical(p$columns$clients$street, letters[1:4])
    expect_no_warning({
      result <- solve(p, time_limit = 1, max_iterations = 50, seed = 1)
      stops <- as.data.frame(result$solution)
      again <- solution(p, as_kind(stops))
    })
    expect_s3_class(stops, "data.frame")
    expect_identical(routes(again), routes(result$solution))
    expect_true(all(stops$id[stops$kind == "client"] %in% c("w", "x", "y", "z")))
  }
  skip_if_not_installed("tibble")
})
