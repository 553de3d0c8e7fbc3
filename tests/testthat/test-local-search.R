routes_of <- function(sol) nalto:::nalto_solution_routes(sol)

# One vehicle type only, the first of the base instance's two.
one_vehicle_type <- function(args) {
  for (name in grep("^vehicle_", names(args), value = TRUE)) args[[name]] <- args[[name]][1L]
  args
}

test_that("the operators that suit each kind of instance are registered", {
  no_reloads <- list(vehicle_reload_depots = list(integer(), integer()))
  optional_clients <- list(client_required = c(rep(TRUE, 6L), FALSE, FALSE))
  cases <- list(
    # kind of instance, changes to its arguments, unary and binary counts
    list("clients only, no reloads", grid_args(8L), no_reloads, 0L, 6L),
    list("clients only, reloads", grid_args(8L), list(), 1L, 7L),
    list("reloads with a limit of 0", grid_args(8L), list(vehicle_max_reloads = c(Inf, 0)), 0L, 6L),
    list("optional clients", grid_args(8L), c(no_reloads, optional_clients), 1L, 8L),
    list("optional group, shipment, reloads", base_args(), list(), 5L, 10L),
    list("required group", base_args(), list(group_required = TRUE), 4L, 9L),
    list("one vehicle", one_vehicle_type(base_args()),
         list(vehicle_num_available = 1L, vehicle_reload_depots = list(integer())), 4L, 7L),
    list("shipments only", grid_args(0L, n_shipments = 3L), list(), 3L, 4L),
    list("optional shipments only", grid_args(0L, n_shipments = 3L),
         list(shipment_required = rep(FALSE, 3L)), 4L, 6L)
  )
  for (case in cases) {
    args <- case[[2]]
    for (name in names(case[[3]])) args[name] <- list(case[[3]][[name]])
    info <- nalto:::nalto_local_search_info(search_for(create(args), neighbours = 3L))
    expect_identical(info, list(num_unary_operators = case[[4]], num_binary_operators = case[[5]]),
                     info = case[[1]])
  }
})

test_that("parameters are checked, the perturbation bounds first", {
  data <- create(grid_args(5L))
  expect_error_exactly(search_for(data, neighbours = 0L), "num_neighbours == 0 not understood.")
  expect_error_exactly(search_for(data, min_p = 3L, max_p = 2L),
                       "min_perturbations must be <= max_perturbations.")
  expect_error_exactly(search_for(data, neighbours = 0L, min_p = 3L, max_p = 2L),
                       "min_perturbations must be <= max_perturbations.")
  expect_error_exactly(search_for(data, neighbours = 1.5), "Expected single integer value")
  expect_error_exactly(nalto:::nalto_local_search_run(search_for(data), NULL, NULL, 1L, FALSE),
                       "Expected single logical value")
})

test_that("runs improve, are deterministic and leave the input solution unchanged", {
  data <- create(grid_args(30L))
  sol <- nalto:::nalto_solution_random(data, nalto:::nalto_rng_create(7L))
  before <- routes_of(sol)
  ce <- nalto:::nalto_cost_evaluator_create(20, 6, 6)

  a <- search_for(data, neighbours = 10L, seed = 11L)
  b <- search_for(data, neighbours = 10L, seed = 11L)
  for (flags in list(c(TRUE, FALSE), c(FALSE, TRUE), c(FALSE, FALSE), c(TRUE, TRUE))) {
    ra <- nalto:::nalto_local_search_run(a, sol, ce, flags[1], flags[2])
    rb <- nalto:::nalto_local_search_run(b, sol, ce, flags[1], flags[2])
    expect_identical(routes_of(ra), routes_of(rb))
  }
  expect_identical(routes_of(sol), before)

  best <- nalto:::nalto_local_search_run(a, sol, ce, TRUE, FALSE)
  expect_lt(nalto:::nalto_penalised_cost(ce, best), nalto:::nalto_penalised_cost(ce, sol))
  expect_true(nalto:::nalto_solution_summary(best)$is_complete)
  # A local optimum stays put under another exhaustive run.
  again <- nalto:::nalto_local_search_run(a, best, ce, TRUE, FALSE)
  expect_identical(nalto:::nalto_penalised_cost(ce, again), nalto:::nalto_penalised_cost(ce, best))
})

test_that("runs refuse solutions and cost evaluators that do not fit the instance", {
  small <- create(grid_args(5L))
  large <- create(grid_args(20L))
  ls <- search_for(small)
  foreign <- nalto:::nalto_solution_random(large, nalto:::nalto_rng_create(1L))
  ce <- nalto:::nalto_cost_evaluator_create(1, 1, 1)
  expect_error_exactly(nalto:::nalto_local_search_run(ls, foreign, ce, TRUE, FALSE),
                       "Solution does not fit the local search's problem data.")
  sol <- nalto:::nalto_solution_random(small, nalto:::nalto_rng_create(1L))
  expect_error_exactly(
    nalto:::nalto_local_search_run(ls, sol, nalto:::nalto_cost_evaluator_create(c(1, 1), 1, 1), TRUE, FALSE),
    "Number of load penalties (2) does not match the number of load dimensions (1).")
})

test_that("local search routines refuse handles of the wrong kind, in argument order", {
  data <- create(grid_args(5L))
  ls <- search_for(data)
  sol <- nalto:::nalto_solution_random(data, nalto:::nalto_rng_create(1L))
  ce <- nalto:::nalto_cost_evaluator_create(1, 1, 1)
  wrong <- function(kind) sprintf("Expected a %s handle; got a handle of another kind.", kind)
  expect_error_exactly(search_for(sol), wrong("problem data"))
  expect_error_exactly(nalto:::nalto_local_search_info(data), wrong("local search"))
  expect_error_exactly(nalto:::nalto_local_search_run(data, sol, ce, TRUE, FALSE), wrong("local search"))
  expect_error_exactly(nalto:::nalto_local_search_run(ls, sol, sol, TRUE, FALSE), wrong("cost evaluator"))
  expect_error_exactly(nalto:::nalto_local_search_run(ls, ce, ce, TRUE, FALSE), wrong("solution"))
  # The cost evaluator is read before the solution.
  expect_error_exactly(nalto:::nalto_local_search_run(ls, NULL, 1, TRUE, FALSE),
                       "Invalid input type, expected 'externalptr' actual 'double'")
  expect_error_exactly(nalto:::nalto_local_search_info(unserialize(serialize(ls, NULL))), "bad_weak_ptr")
})

test_that("a local search outlives the problem data handle it was made from", {
  ls <- search_for(create(grid_args(6L)))
  gc()
  expect_identical(nalto:::nalto_local_search_info(ls)$num_binary_operators, 7L)
})

test_that("the R-level wrappers build, run and report a local search", {
  depots <- data.frame(x = 0, y = 0)
  clients <- data.frame(x = c(3, 0, 3, 0), y = c(0, 4, 4, 8), delivery = 1)
  xy <- rbind(c(0, 0), as.matrix(clients[, c("x", "y")]))
  problem <- problem_data(depots, clients, data.frame(num_available = 4, capacity = 10),
                          round(as.matrix(dist(xy))))
  ls <- local_search(problem, num_neighbours = 3L, seed = 1L)
  expect_identical(local_search_info(ls)$num_binary_operators, 6L)
  ce <- cost_evaluator()
  sol <- random_solution(problem, rng(1L))
  best <- improve(ls, sol, ce)
  expect_s3_class(best, "nalto_solution")
  expect_lte(penalised_cost(ce, best), penalised_cost(ce, sol))
  expect_true(solution_summary(best)$is_complete)
})
