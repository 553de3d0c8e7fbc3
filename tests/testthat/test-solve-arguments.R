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
