# Several load dimensions, several profiles, latest starts, initial loads and
# overtime, each on a small instance whose answer is worked out by hand.

quick_solve <- function(problem, ...) {
  solve(problem, time_limit = Inf, max_iterations = 200, progress = FALSE, seed = 1L, ...)
}

# The clients of each route as sets, in a canonical order.
route_sets <- function(sol) sort(vapply(routes(sol), function(r) paste(sort(r), collapse = " "), ""))

test_that("a second load dimension stops the cheapest one-dimension answer from overloading it", {
  depot <- data.frame(x = 0, y = 0)
  # Two clusters of two: east (A, B) bulky, north (C, D) compact. Each
  # vehicle carries weight 10 and volume 10.
  clients <- data.frame(x = c(10, 11, 0, 0), y = c(0, 0, 10, 11),
                        delivery_weight = 5, delivery_volume = c(8, 8, 1, 1))
  fleet <- data.frame(num_available = 2, capacity_weight = 10, capacity_volume = 10)
  two <- problem_data(depot, clients, fleet, load_dimensions = c("weight", "volume"))
  one <- problem_data(depot, data.frame(x = clients$x, y = clients$y, delivery = 5),
                      data.frame(num_available = 2, capacity = 10))
  expect_identical(problem_summary(two)$num_load_dimensions, 2L)
  expect_identical(problem_summary(one)$num_load_dimensions, 1L)
  expect_output(print(two), "2 load dimensions \\(weight, volume\\)")

  # By weight alone the clusters make the routes: 0-A-B-0 is 10 + 1 + 11
  # and 0-C-D-0 the same, 44 in all.
  cheap <- quick_solve(one)$solution
  expect_identical(solution_summary(cheap)$distance, 44)
  expect_identical(route_sets(cheap), c("1 2", "3 4"))

  # The same routes carry volume 16 east: 6 over.
  over <- summary(solution(two, routes(cheap)))
  expect_identical(over$excess_load, c(weight = 0, volume = 6))
  expect_identical(over$violations[["excess_load"]], 6)
  expect_false(over$is_feasible)
  expect_output(print(over), "Excess load per dimension: weight 0, volume 6")

  # A and B may no longer share a vehicle. Pairing each with a northern
  # client: A-C 14 (sqrt 200), B-D 16 (sqrt 242), so 10+14+10 + 11+16+11 =
  # 72; or A-D and B-C, both 15 (sqrt 221): 10+15+11 + 11+15+10 = 72.
  best <- quick_solve(two)$solution
  s <- summary(best)
  expect_true(s$is_feasible)
  expect_identical(s$distance, 72)
  expect_identical(s$excess_load, c(weight = 0, volume = 0))
  expect_false(any(vapply(routes(best), function(r) all(1:2 %in% r), logical(1))))

  # One load column per dimension: each route leaves with weight 10 and
  # volume 8 + 1.
  df <- as.data.frame(best)
  expect_false("load" %in% names(df))
  starts <- df[df$stop == 1L, ]
  expect_identical(starts$load_weight, c(10, 10))
  expect_identical(starts$load_volume, c(9, 9))
  expect_identical(routes(solution(two, df)), routes(best))
})

test_that("a cargo bike's routes take the bike's times, from coordinates or from matrices", {
  depot <- data.frame(x = 0, y = 0)
  # C1 is 5 from the depot, C2 15, and 20 apart. The van (profile 1) covers
  # a unit of distance per time unit, the bike (profile 2) half of one.
  clients <- data.frame(x = c(3, -9), y = c(4, -12), delivery = 1)
  fleet <- data.frame(capacity = 1, unit_duration_cost = 1, profile = c(1, 2))
  d <- matrix(c(0, 5, 15, 5, 0, 20, 15, 20, 0), 3)
  problems <- list(
    coordinates = problem_data(depot, clients, fleet, speed = c(1, 0.5)),
    matrices = problem_data(depot, clients, fleet, distance = list(d, d), duration = list(d, 2 * d))
  )
  for (name in names(problems)) {
    p <- problems[[name]]
    expect_identical(problem_summary(p)$num_profiles, 2L, info = name)
    # Bike to C1 (10 there, 10 back) and van to C2 (15 and 15): distance
    # 40, duration 50, cost 90. The other way round would take 10 + 60.
    sol <- quick_solve(p)$solution
    expect_identical(summary(sol)$cost, 90, info = name)
    df <- as.data.frame(sol)
    bike <- df[df$vehicle_type == 2L, ]
    van <- df[df$vehicle_type == 1L, ]
    expect_identical(bike$id[bike$kind == "client"], 1L, info = name)
    expect_identical(bike$arrival, c(0, 10, 20), info = name)
    expect_identical(bike$distance, c(0, 5, 10), info = name)
    expect_identical(van$arrival, c(0, 15, 30), info = name)

    # Rebuilt after a round trip through serialisation.
    again <- unserialize(serialize(p, NULL))
    expect_identical(problem_summary(again), problem_summary(p), info = name)
    rebuilt <- solution(again, routes(sol), route_vehicle_types(sol))
    expect_identical(solution_summary(rebuilt), solution_summary(sol), info = name)
  }
  # From coordinates the van's durations are its distances, held once.
  shared <- nalto:::nalto_problem_data_shared_matrices(
    nalto:::handle_of(problems$coordinates, "nalto_problem_data"))
  expect_identical(shared, c(TRUE, FALSE))
})

test_that("overtime is priced per unit and capped by max_overtime", {
  depot <- data.frame(x = 0, y = 0)
  # 0-C1 6, C1-C2 8, C2-0 10: one route of 24, or two of 12 and 20.
  clients <- data.frame(x = c(6, 6), y = c(0, 8))
  fleet <- function(unit_overtime_cost, max_overtime) {
    data.frame(num_available = 2, fixed_cost = 10, max_duration = 20, unit_duration_cost = 1,
               max_overtime = max_overtime, unit_overtime_cost = unit_overtime_cost)
  }
  # One route: 10 + 24 + 24 + 4 overtime at the unit cost. Two routes: 20 +
  # 32 + 32 = 84, without overtime.
  cases <- list(
    list(cost = 3, max = 5, routes = 1L, total = 70),   # 58 + 12
    list(cost = 10, max = 5, routes = 2L, total = 84),  # 58 + 40 = 98 loses
    list(cost = 3, max = 2, routes = 2L, total = 84)    # 24 > 20 + 2: not allowed
  )
  for (case in cases) {
    info <- sprintf("unit cost %g, max overtime %g", case$cost, case$max)
    p <- problem_data(depot, clients, fleet(case$cost, case$max))
    s <- summary(quick_solve(p)$solution)
    expect_true(s$is_feasible, info = info)
    expect_identical(c(s$num_routes, s$cost), c(case$routes, case$total), info = info)
  }
  # The one route past the cap: all 4 units of overtime are paid, and the 2
  # beyond 20 + 2 are time warp.
  p <- problem_data(depot, clients, fleet(3, 2))
  s <- solution_summary(solution(p, list(1:2)))
  expect_identical(c(s$overtime, s$duration_cost, s$time_warp), c(4, 36, 2))
  # Unlimited overtime is paid and never warps.
  s <- solution_summary(solution(problem_data(depot, clients, fleet(3, Inf)), list(1:2)))
  expect_identical(c(s$overtime, s$time_warp), c(4, 0))
})

test_that("a latest start makes the vehicle wait at the client instead of at the depot", {
  depot <- data.frame(x = 0, y = 0)
  client <- data.frame(x = 5, y = 0, tw_early = 30)
  # Free to start late, the route leaves at 25 and arrives as the window
  # opens; made to leave by 10 it arrives at 15 and waits 15: duration 25.
  schedule <- function(vehicles) {
    df <- as.data.frame(solution(problem_data(depot, client, vehicles), list(1)))
    df[c("arrival", "service_start", "wait")]
  }
  free <- schedule(data.frame(unit_duration_cost = 1))
  early <- schedule(data.frame(unit_duration_cost = 1, start_late = 10))
  expect_identical(free$service_start, c(25, 30, 35))
  expect_identical(early$service_start, c(10, 30, 35))
  expect_identical(early$arrival[2], 15)
  expect_identical(early$wait[2], 15)

  # Given the choice, the solver takes the type that may leave late (type
  # 2: 10 + 10) over the one that must leave by 10 (10 + 25).
  p <- problem_data(depot, client, data.frame(unit_duration_cost = 1, start_late = c(10, Inf)))
  expect_true(problem_summary(p)$has_time_windows)
  sol <- quick_solve(p)$solution
  expect_identical(route_vehicle_types(sol), 2L)
  expect_identical(summary(sol)$cost, 20)

  # A latest start before the earliest is refused, naming the row.
  expect_error(problem_data(depot, client, data.frame(tw_early = c(0, 8), start_late = c(5, 5))),
               "row 2 has tw_early 8 > start_late 5", class = "nalto_error_problem_data")
})

test_that("an initial load stays on board for the first trip and takes up capacity", {
  depot <- data.frame(x = 0, y = 0)
  # C1 at 3 and C2 at 4 along a line, 3 units each.
  clients <- data.frame(x = c(3, 4), y = 0, delivery = 3)
  fleet <- function(initial) data.frame(num_available = 2, capacity = 10, fixed_cost = 100,
                                        initial_load = initial)
  # Empty, one vehicle serves both: 100 + 3 + 1 + 4.
  s <- summary(quick_solve(problem_data(depot, clients, fleet(0)))$solution)
  expect_identical(c(s$num_routes, s$cost), c(1, 108))

  # With 6 on board, 6 + 3 + 3 exceeds 10: two vehicles, 200 + 6 + 8.
  p <- problem_data(depot, clients, fleet(6))
  sol <- quick_solve(p)$solution
  s <- summary(sol)
  expect_true(s$is_feasible)
  expect_identical(c(s$num_routes, s$cost), c(2, 214))
  df <- as.data.frame(sol)
  expect_identical(df$load, c(9, 6, 0, 9, 6, 0))
  # The routes of one vehicle are one over.
  expect_identical(solution_summary(solution(p, list(1:2)))$excess_load, 2)
})

test_that("per-dimension columns and profiles are checked, naming the column and row", {
  depot <- data.frame(x = 0, y = 0)
  clients <- data.frame(x = c(1, 2), y = 0, delivery_weight = c(1, 2), delivery_volume = c(1, 1))
  dims <- c("weight", "volume")
  build <- function(...) problem_data(depot, ..., load_dimensions = dims)
  cases <- list(
    list(list(transform(clients, delivery_volume = c(1, 2.5))), "delivery_volume.*Row 2 is 2.5",
         "nalto_error_column_not_whole"),
    list(list(clients, data.frame(capacity_weight = 5, initial_load_weight = c(1, 6))),
         "initial_load_weight.*not exceed capacity_weight.*Row 2 is 6", "nalto_error_column_range"),
    list(list(clients, data.frame(capacity_weight = 5, capacity_volume = c(3, NA))),
         "capacity_volume.*Row 2", "nalto_error_column_na"),
    list(list(clients, data.frame(profile = c(1, 3)), speed = c(1, 2)),
         "profile.*profile ids from 1 to 2.*Row 2 is 3", "nalto_error_id_out_of_range"),
    list(list(clients, data.frame(profile = 2)), "profile ids from 1 to 1",
         "nalto_error_id_out_of_range"),
    list(list(clients, speed = c(1, -2)), "speed.*one per profile.*Element 2 is -2",
         "nalto_error_argument_value"),
    list(list(clients, scale = c(1, 2), speed = c(1, 2, 3)), "one value each, or one per profile",
         "nalto_error_argument_value"),
    list(list(clients, distance = list(diag(0, 3), diag(0, 3)), duration = list(diag(0, 3))),
         "one matrix per profile", "nalto_error_argument_value")
  )
  for (case in cases) {
    expect_error(do.call(build, case[[1]]), case[[2]], class = case[[3]], info = case[[2]])
  }
  expect_error(problem_data(depot, clients, load_dimensions = c("a", "a")),
               class = "nalto_error_argument_value")

  # A missing dimension's column takes its default; the unsuffixed column is
  # not read in any dimension, and refused as a likely mistake.
  expect_error(build(transform(clients, delivery = 4)), "delivery.*delivery_",
               class = "nalto_error_column_unknown")
  p <- build(clients)
  s <- solution_summary(solution(p, list(1:2)))
  expect_identical(s$excess_load, c(0, 0))
  tight <- build(clients[c("x", "y", "delivery_weight")], data.frame(capacity_weight = 2))
  expect_identical(solution_summary(solution(tight, list(1:2)))$excess_load, c(1, 0))
})

test_that("a route cannot wait past its start_late, for its depot or for a release time", {
  clients <- data.frame(x = 3, y = 4, release_time = 100)
  late <- problem_data(data.frame(x = 0, y = 0), clients,
                       data.frame(start_late = 50, tw_late = 1000))
  summary <- solution_summary(solution(late, list(1)))
  expect_false(summary$is_feasible)
  expect_equal(summary$time_warp, 50)

  expect_error(problem_data(data.frame(x = 0, y = 0, tw_early = 100), data.frame(x = 3, y = 4),
                            data.frame(start_late = 50, tw_late = 1000)),
               class = "nalto_error_column_range", regexp = "start_late")
  opens <- problem_data(data.frame(x = 0, y = 0, tw_early = 100), data.frame(x = 3, y = 4),
                        data.frame(start_late = 100, tw_late = 1000))
  expect_true(solution_summary(solution(opens, list(1)))$is_feasible)
})
