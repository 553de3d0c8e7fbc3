# solve() is base R's generic: its `...` would take a misspelt argument and
# solve with the default, so anything there is refused.
tiny_problem <- function() {
  problem_data(data.frame(x = 0, y = 0), data.frame(x = c(3, 0), y = c(0, 4), delivery = 1),
               data.frame(num_available = 2, capacity = 1))
}

test_that("an unknown argument is named, with the known one it resembles", {
  problem <- tiny_problem()
  cases <- list(
    list(args = list(timelimit = 5), name = "timelimit", near = "time_limit"),
    list(args = list(time = 5), name = "time", near = "time_limit"),
    list(args = list(Max.Iterations = 5), name = "Max.Iterations", near = "max_iterations"),
    list(args = list(iterations = 5), name = "iterations", near = "max_iterations"),
    list(args = list(seeds = 2), name = "seeds", near = "seed"),
    list(args = list(num_neighbors = 5), name = "num_neighbors", near = "num_neighbours"),
    # Known arguments before and after the unknown one change nothing.
    list(args = list(seed = 1, tme_limit = 1, runs = 1), name = "tme_limit", near = "time_limit")
  )
  for (case in cases) {
    err <- expect_error(do.call(solve, c(list(problem), case$args)),
                        class = "nalto_error_unknown_argument")
    expect_match(conditionMessage(err), sprintf("`%s` is not an argument of `solve()`", case$name),
                 fixed = TRUE)
    expect_match(conditionMessage(err), sprintf("Did you mean `%s`?", case$near), fixed = TRUE)
  }
  # Nothing close: the known arguments are listed instead.
  err <- expect_error(solve(problem, verbose = TRUE), class = "nalto_error_argument")
  expect_no_match(conditionMessage(err), "Did you mean")
  expect_match(conditionMessage(err), "`time_limit`", fixed = TRUE)
  # A third positional argument has no name to suggest from.
  expect_error(solve(problem, NULL, 5), "1 more argument", class = "nalto_error_unknown_argument")
  # The generic still inverts matrices.
  expect_equal(solve(matrix(2)), matrix(0.5))
})

test_that("seed must be a whole number that an R integer holds", {
  problem <- tiny_problem()
  for (seed in list(NA, NA_real_, 2^40, -2^31, 1.5, Inf, "1", c(1, 2), integer(), TRUE)) {
    expect_error(solve(problem, seed = seed, max_iterations = 1, time_limit = Inf),
                 "`seed` must be a whole number", class = "nalto_error_argument_value")
  }
  # The last run's seed must fit too.
  expect_error(solve(problem, seed = .Machine$integer.max, runs = 2),
               "at most 2147483646", class = "nalto_error_argument")
  # The extremes and a whole double are accepted.
  for (seed in list(.Machine$integer.max, -.Machine$integer.max, 3)) {
    expect_s3_class(solve(problem, seed = seed, max_iterations = 1, time_limit = Inf,
                          progress = FALSE), "nalto_result")
  }
})

# One row per bad argument: the call, the argument its message must name.
expect_argument_error <- function(expr, arg, class = "nalto_error_argument") {
  err <- tryCatch({
    expr
    NULL
  }, error = identity)
  expect_s3_class(err, class)
  expect_s3_class(err, "nalto_error_argument")
  expect_s3_class(err, "nalto_error")
  expect_match(conditionMessage(err), sprintf("`%s`", arg), fixed = TRUE)
  invisible(err)
}

test_that("bad arguments of solve() are refused in R, naming them", {
  problem <- tiny_problem()
  other <- problem_data(data.frame(x = 0, y = 0), data.frame(x = 1:3, y = 0, delivery = 1),
                        data.frame(num_available = 3, capacity = 1))
  cases <- list(
    list(list(b = random_solution(other, rng(1))), "b", "nalto_error_argument_mismatch"),
    list(list(min_perturbations = 5, max_perturbations = 2), "min_perturbations"),
    list(list(num_neighbours = 0), "num_neighbours"),
    list(list(num_neighbours = 1.5), "num_neighbours"),
    list(list(num_neighbours = "a"), "num_neighbours"),
    list(list(min_perturbations = -1), "min_perturbations"),
    list(list(max_perturbations = NA), "max_perturbations"),
    list(list(target_cost = Inf), "target_cost"),
    list(list(target_cost = 1.5), "target_cost"),
    list(list(target_cost = 2^60), "target_cost"),
    list(list(target_cost = "a"), "target_cost"),
    list(list(target_cost = NaN), "target_cost"),
    list(list(max_iterations = -1), "max_iterations"),
    list(list(max_iterations = NA), "max_iterations"),
    list(list(max_iterations = 2.5), "max_iterations"),
    list(list(max_iterations = "1"), "max_iterations"),
    list(list(max_no_improvement = -3), "max_no_improvement"),
    list(list(max_no_improvement = "3"), "max_no_improvement"),
    list(list(time_limit = NA), "time_limit"),
    list(list(time_limit = -1), "time_limit"),
    list(list(time_limit = NaN), "time_limit"),
    list(list(time_limit = "0.05"), "time_limit"),
    list(list(time_limit = c(1, 2)), "time_limit"),
    list(list(runs = 0), "runs"),
    list(list(runs = "a"), "runs"),
    list(list(runs = NA), "runs"),
    list(list(runs = Inf), "runs"),
    list(list(runs = 1.5), "runs"),
    list(list(progress = NA), "progress"),
    list(list(progress = "yes"), "progress"),
    list(list(b = 1), "b", "nalto_wrong_handle"),
    list(list(start = "best"), "start")
  )
  for (case in cases) {
    args <- modifyList(list(problem, max_iterations = 1, time_limit = Inf), case[[1]])
    expect_argument_error(expect_no_warning(do.call(solve, args)), case[[2]],
                          if (length(case) > 2) case[[3]] else "nalto_error_argument_value")
  }
})

test_that("limits and targets at their bounds are accepted", {
  problem <- tiny_problem()
  ok <- list(list(time_limit = 0), list(max_iterations = 0), list(max_iterations = 1e300),
             list(max_no_improvement = 0), list(target_cost = NA), list(target_cost = -5),
             list(num_neighbours = Inf), list(min_perturbations = 0, max_perturbations = 0))
  for (args in ok) {
    args <- modifyList(list(problem, max_iterations = 2, progress = FALSE), args)
    result <- do.call(solve, args)
    expect_s3_class(result, "nalto_result")
  }
  # A solution of an equal problem built again fits.
  start <- random_solution(tiny_problem(), rng(1))
  expect_s3_class(solve(problem, start, max_iterations = 1, progress = FALSE), "nalto_result")
})

test_that("bad arguments of the local search, evaluators and generators are refused in R", {
  problem <- tiny_problem()
  other <- problem_data(data.frame(x = 0, y = 0), data.frame(x = 1:3, y = 0, delivery = 1),
                        data.frame(num_available = 3, capacity = 1))
  search <- local_search(problem)
  start <- random_solution(problem, rng(1))
  weights <- cost_evaluator()
  cases <- list(
    list(quote(local_search(problem, num_neighbours = 0)), "num_neighbours"),
    list(quote(local_search(problem, num_neighbours = 1.5)), "num_neighbours"),
    list(quote(local_search(problem, num_neighbours = NA)), "num_neighbours"),
    list(quote(local_search(problem, seed = 1.5)), "seed"),
    list(quote(local_search(problem, seed = NA)), "seed"),
    list(quote(local_search(problem, min_perturbations = 3, max_perturbations = 2)), "min_perturbations"),
    list(quote(local_search(problem, min_perturbations = -1)), "min_perturbations"),
    list(quote(local_search(problem, max_perturbations = 2^40)), "max_perturbations"),
    list(quote(improve(search, random_solution(other, rng(1)), weights)), "solution",
         "nalto_error_argument_mismatch"),
    list(quote(improve(search, start, cost_evaluator(c(1, 2)))), "cost_evaluator",
         "nalto_error_argument_mismatch"),
    list(quote(improve(search, start, weights, exhaustive = NA)), "exhaustive"),
    list(quote(improve(search, start, weights, shuffle = c(TRUE, FALSE))), "shuffle"),
    list(quote(penalised_cost(cost_evaluator(c(1, 2)), start)), "cost_evaluator",
         "nalto_error_argument_mismatch"),
    list(quote(cost_evaluator(load_penalties = -1)), "load_penalties"),
    list(quote(cost_evaluator(load_penalties = c(1, NA))), "load_penalties"),
    list(quote(cost_evaluator(load_penalties = "a")), "load_penalties"),
    list(quote(cost_evaluator(load_penalties = numeric())), "load_penalties"),
    list(quote(cost_evaluator(tw_penalty = Inf)), "tw_penalty"),
    list(quote(cost_evaluator(tw_penalty = "a")), "tw_penalty"),
    list(quote(cost_evaluator(dist_penalty = c(1, 2))), "dist_penalty"),
    list(quote(rng(NA)), "seed"),
    list(quote(rng(1.5)), "seed"),
    list(quote(rng("a")), "seed"),
    list(quote(rng(2^40)), "seed"),
    list(quote(random_solution(problem, 1)), "rng", "nalto_wrong_handle")
  )
  for (case in cases) {
    expect_argument_error(expect_no_warning(eval(case[[1]])), case[[2]],
                          if (length(case) > 2) case[[3]] else "nalto_error_argument_value")
  }
  # Inf neighbours are lists of every other stop.
  expect_s3_class(local_search(problem, num_neighbours = Inf), "nalto_local_search")
})
