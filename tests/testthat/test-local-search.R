routes_of <- function(sol) nalto:::nalto_solution_routes(sol)

test_that("the exchange operators suit the instance", {
  clients_only <- create(grid_args(8L))
  expect_identical(nalto:::nalto_local_search_info(search_for(clients_only)),
                   list(num_unary_operators = 0L, num_binary_operators = 5L))

  shipments_only <- create(grid_args(0L, n_shipments = 3L))
  expect_identical(nalto:::nalto_local_search_info(search_for(shipments_only, neighbours = 3L)),
                   list(num_unary_operators = 0L, num_binary_operators = 2L))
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
  expect_identical(nalto:::nalto_local_search_info(ls)$num_binary_operators, 5L)
})

test_that("the R-level wrappers build, run and report a local search", {
  depots <- data.frame(x = 0, y = 0)
  clients <- data.frame(x = c(3, 0, 3, 0), y = c(0, 4, 4, 8), delivery = 1)
  xy <- rbind(c(0, 0), as.matrix(clients[, c("x", "y")]))
  problem <- problem_data(depots, clients, data.frame(num_available = 4, capacity = 10),
                          round(as.matrix(dist(xy))))
  ls <- local_search(problem, num_neighbours = 3L, seed = 1L)
  expect_identical(local_search_info(ls)$num_binary_operators, 5L)
  ce <- cost_evaluator()
  sol <- random_solution(problem, rng(1L))
  best <- improve(ls, sol, ce)
  expect_s3_class(best, "nalto_solution")
  expect_lte(penalised_cost(ce, best), penalised_cost(ce, sol))
  expect_true(solution_summary(best)$is_complete)
})
