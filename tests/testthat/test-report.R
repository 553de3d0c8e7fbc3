# The stop table reads every leg from the instance; the oracle is the pair
# of matrices the instance was built from, asymmetric and different from
# each other, so a swapped leg or a mixed-up matrix shows.
report_args <- function(seed = 5L) {
  args <- rich_args(20L, 4L, seed = seed)
  n <- nrow(args$distance)
  set.seed(seed)
  args$distance <- matrix(sample(1:60, n * n, TRUE), n, n)
  args$duration <- matrix(sample(100:160, n * n, TRUE), n, n)
  diag(args$distance) <- 0
  diag(args$duration) <- 0
  storage.mode(args$distance) <- "double"
  storage.mode(args$duration) <- "double"
  args
}

first_or_last <- function(route) {
  change <- diff(route) != 0L
  c(TRUE, change) | c(change, TRUE)
}

stops_of <- function(data, sol) nalto:::nalto_solution_stops(data, sol)

test_that("stops carry the schedule and the legs of the instance's matrices", {
  args <- report_args()
  data <- create(args)
  # A hand-built route with a reload and a shipment, and random solutions.
  reload <- nalto:::nalto_solution_from_routes(
    data, list(list(type = c(1L, 2L, 3L, 0L, 1L), idx = c(0L, 0L, 0L, 0L, 1L)), list(type = 1L, idx = 2L)),
    c(0L, 1L))
  gen <- nalto:::nalto_rng_create(3L)
  sols <- c(list(reload), lapply(1:3, function(i) nalto:::nalto_solution_random(data, gen)))
  nd <- length(args$depot_x)
  nc <- length(args$client_x)
  for (sol in sols) {
    s <- stops_of(data, sol)
    routes <- nalto:::nalto_solution_routes(sol)
    flat <- function(name) unlist(lapply(routes, `[[`, name))
    size <- lengths(lapply(routes, `[[`, "type"))
    expect_identical(s$route, rep(seq_along(routes) - 1L, size))
    expect_identical(s$vehicle_type, rep(vapply(routes, `[[`, 0L, "vehicle_type"), size))
    for (name in c("type", "idx", "trip", "start_time", "wait", "time_warp")) {
      expect_identical(s[[name]], flat(name), info = name)
    }
    # Locations: depots, clients, then each shipment's pickup and delivery.
    loc <- c(s$idx, nd + s$idx, nd + nc + 2L * s$idx, nd + nc + 2L * s$idx + 1L)[
      s$type * length(s$idx) + seq_along(s$idx)]
    expect_identical(s$location, loc)
    expect_identical(s$window, integer(length(loc)))  # one window per stop
    first <- c(TRUE, diff(s$route) != 0L)
    from <- c(NA, loc[-length(loc)]) + 1L
    leg <- function(m) ifelse(first, 0, m[cbind(from, loc + 1L)])
    expect_identical(s$distance, leg(args$distance))
    expect_identical(s$duration, leg(args$duration))
    expect_identical(as.vector(tapply(s$distance, s$route, sum)), flat("distance"))
  }
  inner <- stops_of(data, reload)
  expect_true(any(inner$type == 0L & !first_or_last(inner$route)))  # the reload was read

  empty <- stops_of(data, nalto:::nalto_solution_from_routes(data, list(), integer()))
  expect_identical(lengths(empty, use.names = FALSE), rep(0L, 12L))
})

test_that("stops are refused for the wrong handles and another problem's solution", {
  data <- create(report_args())
  sol <- nalto:::nalto_solution_random(data, nalto:::nalto_rng_create(1L))
  # Same sizes, other matrices: the legs no longer add up to the routes.
  other <- create(report_args(seed = 6L))
  # Fewer clients: a routed client may not exist there; more clients: the
  # routed and unplanned work falls short of the problem's.
  small <- create(base_args())
  large <- create(rich_args(30L, 4L))
  empty <- nalto:::nalto_solution_from_routes(data, list(), integer())
  foreign <- "Solution does not belong to this problem data."
  cases <- list(
    list(sol, data, "Expected a problem data handle; got a handle of another kind."),
    list(data, data, "Expected a solution handle; got a handle of another kind."),
    list(1, sol, "Invalid input type, expected 'externalptr' actual 'double'"),
    list(data, NULL, "Invalid input type, expected 'externalptr' actual 'NULL'"),
    list(new("externalptr"), sol, "bad_weak_ptr"),
    list(other, sol, foreign),
    list(small, sol, foreign),
    list(large, sol, foreign),
    list(large, empty, foreign)
  )
  for (case in cases) expect_error_exactly(stops_of(case[[1]], case[[2]]), case[[3]])
  expect_identical(lengths(stops_of(data, empty), use.names = FALSE), rep(0L, 12L))
})

# Reporting must never compute a problem's matrices again: the matrix
# builder is made to fail while the code runs.
without_matrix_builder <- function(code) {
  ns <- asNamespace("nalto")
  suppressMessages(trace("nalto_coordinate_matrix", where = ns, print = FALSE,
                         tracer = quote(stop("the distance matrix was built again"))))
  on.exit(suppressMessages(untrace("nalto_coordinate_matrix", where = ns)))
  code
}

test_that("reports of a problem built from coordinates read no matrix", {
  set.seed(2)
  clients <- data.frame(x = runif(30, 0, 100), y = runif(30, 0, 100), delivery = 1)
  shipments <- data.frame(pickup_x = 10, pickup_y = 80, delivery_x = 90, delivery_y = 20,
                          amount = 1)
  vehicles <- data.frame(num_available = 5, capacity = 9, reload_depots = 1)
  problem <- problem_data(data.frame(x = 50, y = 50), clients, vehicles, shipments = shipments,
                          scale = 10, speed = 3)
  result <- solve(problem, max_iterations = 50, time_limit = Inf, progress = FALSE)
  sol <- result$solution
  png <- tempfile(fileext = ".png")
  on.exit(unlink(png))
  reports <- without_matrix_builder({
    grDevices::png(png)
    plot(problem)
    plot(sol)
    plot(result)
    grDevices::dev.off()
    capture.output(print(sol), print(summary(sol)), print(result), print(summary(result)),
                   print(problem))
    list(df = as.data.frame(sol), summary = summary(sol), format = format(sol))
  })
  # The trap works: asking for the matrix trips it.
  expect_error(without_matrix_builder(nalto:::problem_fields(problem)$distance),
               "built again")

  # The distances so far are those of the matrix computed from the coordinates.
  d <- nalto:::problem_fields(problem)$distance
  df <- reports$df
  # Locations: the depot, clients 2 to 31, the shipment's pickup and delivery.
  loc <- ifelse(df$kind %in% c("depot", "reload"), df$id,
                ifelse(df$kind == "client", 1L + df$id, ifelse(df$kind == "pickup", 32L, 33L)))
  first <- df$stop == 1L
  legs <- ifelse(first, 0, d[cbind(c(NA, loc[-length(loc)]), loc)])
  expect_identical(df$distance, as.vector(ave(legs, df$route, FUN = cumsum)))
  expect_identical(reports$summary$vehicles$available, 5L)
  expect_identical(sum(df$distance[df$kind == "depot" & !first]), solution_summary(sol)$distance)
})

test_that("autoplot reads no matrix either", {
  skip_if_not_installed("ggplot2")
  problem <- problem_data(data.frame(x = 0, y = 0), data.frame(x = c(3, 0, -3), y = c(0, 4, 0)))
  sol <- solution(problem, list(c(1, 2), 3))
  plots <- without_matrix_builder(list(ggplot2::autoplot(problem), ggplot2::autoplot(sol)))
  for (p in plots) expect_s3_class(p, "ggplot")
})

test_that("the builder takes several windows per stop, and the stops name the window", {
  problem <- problem_data(data.frame(x = 0, y = 0), data.frame(x = c(10, 20), y = 0))
  args <- problem$recipe
  build <- function(windows) {
    args$client_windows <- windows
    do.call(nalto:::nalto_problem_data_build, args)
  }
  # Client 1, 10 away, opens 0-5 and 40-100: served in its second window.
  data <- build(list(c(0, 5, 40, 100), double()))
  sol <- nalto:::nalto_solution_from_routes(data, list(list(type = c(1L, 1L), idx = c(0L, 1L))), 0L)
  s <- stops_of(data, sol)
  expect_identical(s$window, c(0L, 1L, 0L, 0L))
  expect_identical(s$wait, c(0, 0, 0, 0))  # the route leaves late instead
  expect_identical(s$start_time[2], 40)

  expect_error(build(list(c(0, 5, 40), double())), "odd number")
  expect_error(build(list(c(0, 50, 40, 100), double())), "starts before the previous one ends")
  expect_error(build(list(c(0, 5))), "client_windows")
})
