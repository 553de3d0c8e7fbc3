# One solve on several threads: the same seed, thread count and iteration
# limit give the same solution; the arguments are checked.

test_that("threads reproduce under an iteration limit and keep every rule", {
  skip_if(future::availableCores() < 2, "one core")
  set.seed(4)
  clients <- data.frame(x = runif(60, 0, 100), y = runif(60, 0, 100), delivery = sample(1:9, 60, TRUE),
                        tw_early = 0, tw_late = 400)
  shipments <- data.frame(pickup_x = 10, pickup_y = 10, delivery_x = 90, delivery_y = 90, amount = 3)
  problem <- problem_data(data.frame(x = 50, y = 50), clients,
                          data.frame(num_available = 12, capacity = 40), shipments = shipments)
  solve_with <- function(threads) {
    solve(problem, max_iterations = 300, time_limit = Inf, seed = 7, threads = threads,
          progress = FALSE)
  }
  two <- solve_with(2)
  again <- solve_with(2)
  expect_identical(routes(two), routes(again))
  expect_equal(two$iterations, 600)
  expect_identical(two$stop_reason, "iterations")
  # What it reports re-evaluates from the routes alone.
  rebuilt <- solution(problem, routes(two), route_vehicle_types(two))
  expect_equal(penalised_cost(two$cost_evaluator, rebuilt), two$cost)
  expect_setequal(unlist(routes(two))[names(unlist(routes(two))) %in% c("", "client")],
                  seq_len(60))
  withr_options <- options(nalto.threads = 2)
  on.exit(options(withr_options), add = TRUE)
  expect_identical(routes(solve(problem, max_iterations = 300, time_limit = Inf, seed = 7,
                                progress = FALSE)), routes(two))
})

test_that("threads are checked, and never beyond the machine's cores", {
  problem <- problem_data(data.frame(x = 0, y = 0), data.frame(x = 1:3, y = 0))
  for (bad in list(0, 1.5, NA, "2", Inf)) {
    expect_error(solve(problem, threads = bad, time_limit = 0.1), class = "nalto_error_argument")
  }
  expect_error(solve(problem, threads = future::availableCores() + 1, time_limit = 0.1),
               "cores", class = "nalto_error_argument_value")
})
