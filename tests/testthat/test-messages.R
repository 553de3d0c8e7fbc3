depot <- data.frame(x = 0, y = 0)
two <- data.frame(x = c(3, 0), y = c(0, 4))

test_that("missing coordinates name the columns missing and found", {
  # clients, what the message says
  cases <- list(
    list(data.frame(x = 1:2, delivery = 1), c("`clients`", "y is missing", "x and delivery")),
    list(data.frame(delivery = 1:2), c("x and y are missing", "found are delivery")),
    list(data.frame(name = c("a", "b"))[, FALSE, drop = FALSE], c("x and y are missing", "none"))
  )
  for (case in cases) {
    err <- tryCatch(problem_data(depot, case[[1]]), error = identity)
    expect_s3_class(err, "nalto_error_column_missing")
    expect_s3_class(err, "nalto_error_argument")
    for (part in case[[2]]) expect_match(conditionMessage(err), part, fixed = TRUE)
  }
  err <- tryCatch(problem_data(data.frame(y = 0), two), error = identity)
  expect_s3_class(err, "nalto_error_column_missing")
  expect_match(conditionMessage(err), "`depots`", fixed = TRUE)
})

test_that("negative amounts and measures name the data frame, column and row", {
  ship <- data.frame(pickup_x = 1, pickup_y = 1, delivery_x = 2, delivery_y = 2)
  # args, what the message names
  cases <- list(
    list(list(clients = transform(two, delivery = c(1, -2))), c("`clients`", "delivery", "Row 2 is -2")),
    list(list(clients = transform(two, pickup = c(-1, 0))), c("`clients`", "pickup", "Row 1 is -1")),
    list(list(clients = transform(two, service = c(0, -5))), c("`clients`", "service", "Row 2")),
    list(list(clients = two, vehicle_types = data.frame(capacity = c(3, -1))),
         c("`vehicle_types`", "capacity", "Row 2 is -1")),
    list(list(clients = two, vehicle_types = data.frame(fixed_cost = -1)),
         c("`vehicle_types`", "fixed_cost", "Row 1")),
    list(list(clients = two, vehicle_types = data.frame(max_duration = -1)),
         c("`vehicle_types`", "max_duration", "Row 1")),
    list(list(shipments = transform(ship, amount = -3)), c("`shipments`", "amount", "Row 1 is -3")),
    list(list(clients = transform(two, delivery_weight = c(2, -1)), load_dimensions = "weight"),
         c("`clients`", "delivery_weight", "Row 2 is -1")),
    list(list(depots = transform(depot, tw_early = -1)), c("`depots`", "tw_early", "Row 1"))
  )
  for (case in cases) {
    args <- modifyList(list(depots = depot), case[[1]])
    err <- tryCatch(do.call(problem_data, args), error = identity)
    expect_s3_class(err, "nalto_error_column_negative")
    expect_s3_class(err, "nalto_error_column")
    for (part in case[[2]]) expect_match(conditionMessage(err), part, fixed = TRUE)
    expect_match(conditionMessage(err), "at least 0", fixed = TRUE)
  }
})

test_that("no message names the routing core's internals", {
  m <- matrix(c(0, 1.5, 1.5, 0), 2)
  err <- tryCatch(problem_data(depot, two[1, ], distance = m), error = identity)
  expect_s3_class(err, "nalto_error_problem_data")
  expect_match(conditionMessage(err), "whole|integer")
  expect_no_match(conditionMessage(err), "trova", ignore.case = TRUE)
  words <- c("Trova uses integer measures" = "", "service_duration must be >= 0." = "service",
             "max_reloads (vehicle) must be" = "max_reloads must be")
  for (w in names(words)) {
    said <- nalto:::core_message(simpleError(w))
    expect_no_match(said, "trova|service_duration|(vehicle)", ignore.case = TRUE)
    if (nzchar(words[[w]])) expect_match(said, words[[w]], fixed = TRUE)
  }
})

test_that("counts print in the singular and plural", {
  p <- problem_data(depot, two[1, ])
  expect_output(print(p), "1 client, 1 depot, 0 shipments, 0 groups, 1 vehicle>", fixed = TRUE)
  result <- solve(p, max_iterations = 5, time_limit = Inf, progress = FALSE)
  expect_output(print(result), "(feasible), 1 route,", fixed = TRUE)
  expect_output(print(summary(result)), "Missing: 0 clients, 0 groups, 0 shipments", fixed = TRUE)
  expect_output(print(summary(result)), "1 improvement of the best", fixed = TRUE)
})

test_that("a matrix with missing pairs is refused with the pairs named, never taken as 0", {
  d <- matrix(c(0, 1, NA, 1, 0, 1, 1, NaN, 0), 3)
  err <- expect_error(problem_data(data.frame(x = 0, y = 0), data.frame(x = 1:2, y = 0), distance = d),
                      class = "nalto_error_matrix_missing")
  expect_match(conditionMessage(err), "2 pairs")
  expect_match(conditionMessage(err), "2 \u2192 3")
  expect_match(conditionMessage(err), "3 \u2192 1")
  expect_error(problem_data(data.frame(x = 0, y = 0), data.frame(x = 1:2, y = 0),
                            distance = matrix(0, 3, 3) + 1 - diag(3), duration = d),
               class = "nalto_error_matrix_missing")
})
