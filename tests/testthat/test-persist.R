# Objects saved with saveRDS() and read back in a new R process.
test_that("problems, solutions and cost evaluators work again in a new session", {
  skip_if_not_installed("callr")
  depots <- data.frame(x = c(0, 10), y = 0)
  clients <- data.frame(x = c(3, 4, 0, -2, 8, 9), y = c(4, 0, 5, -3, 2, -1),
                        delivery = c(2, 3, 2, 4, 1, 2), prize = c(0, 0, 0, 0, 30, 30),
                        required = c(TRUE, TRUE, TRUE, TRUE, FALSE, FALSE))
  # Matrices computed from the coordinates: the object keeps the
  # coordinates and the rule, not the matrices, and is rebuilt from them.
  problem <- problem_data(depots, clients,
                          data.frame(num_available = c(2, 1), capacity = c(6, 8),
                                     start_depot = c(1, 2), end_depot = c(1, 2),
                                     reload_depots = I(list(integer(), 2L))),
                          scale = 10)
  expect_false(any(vapply(problem$recipe, is.matrix, logical(1))))
  expect_lt(as.numeric(object.size(problem$recipe)), 10000)
  ce <- cost_evaluator(50, 10, 10)
  solution <- solve(problem, max_iterations = 50, time_limit = Inf, progress = FALSE)$solution
  path <- tempfile(fileext = ".rds")
  saveRDS(list(problem = problem, solution = solution, ce = ce), path)
  on.exit(unlink(path))

  before <- list(problem = problem_summary(problem), solution = solution_summary(solution),
                 routes = solution_routes(solution), cost = penalised_cost(ce, solution))
  after <- callr::r(function(path, lib) {
    library(nalto, lib.loc = lib)
    saved <- readRDS(path)
    again <- improve(local_search(saved$problem, num_neighbours = 5L), saved$solution, saved$ce)
    solved <- solve(saved$problem, saved$solution, max_iterations = 20, time_limit = Inf,
                    progress = FALSE)
    list(problem = problem_summary(saved$problem), solution = solution_summary(saved$solution),
         routes = solution_routes(saved$solution), cost = penalised_cost(saved$ce, saved$solution),
         improved = penalised_cost(saved$ce, again), solved = solved$cost)
  }, args = list(path = path, lib = dirname(find.package("nalto"))))

  expect_identical(after$problem, before$problem)
  expect_identical(after$solution, before$solution)
  expect_identical(after$routes, before$routes)
  expect_identical(after$cost, before$cost)
  expect_lte(after$improved, before$cost)
  expect_lte(after$solved, penalised_cost(cost_evaluator(20, 6, 6), solution))
})

test_that("a saved local search or generator says that it must be created again", {
  problem <- problem_data(data.frame(x = 0, y = 0), data.frame(x = 1, y = 1),
                          data.frame(num_available = 1, capacity = 1),
                          distance = matrix(c(0, 1, 1, 0), 2))
  ls <- unserialize(serialize(local_search(problem, num_neighbours = 1L), NULL))
  expect_error(local_search_info(ls), "create it again", class = "nalto_lost_handle")
  generator <- unserialize(serialize(rng(1L), NULL))
  expect_error(random_solution(problem, generator), "create it again",
               class = "nalto_lost_handle")
  # A restored object makes its native object once and keeps it.
  restored <- unserialize(serialize(problem, NULL))
  first <- nalto:::handle_of(restored, "nalto_problem_data")
  expect_identical(nalto:::handle_of(restored, "nalto_problem_data"), first)
})
