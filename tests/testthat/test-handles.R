# Exported functions read handles only through handle_of(): a lost object is
# made again or refused with a classed error naming its kind, an object of
# the wrong kind is refused naming both kinds; never the native bad_weak_ptr.

small_problem <- function() {
  problem_data(data.frame(x = 0, y = 0), data.frame(x = c(1, 2), y = c(1, 0), delivery = 1),
               data.frame(num_available = 2, capacity = 5),
               distance = matrix(c(0, 2, 2, 2, 0, 1, 2, 1, 0), 3))
}

reloaded <- function(x) unserialize(serialize(x, NULL))

# Runs expr; returns its error (or NULL), failing on a native message.
error_of <- function(expr) {
  err <- tryCatch({
    expr
    NULL
  }, error = identity)
  if (!is.null(err)) expect_false(grepl("bad_weak_ptr", conditionMessage(err)))
  err
}

test_that("every exported function works with, or names, objects from another session", {
  problem <- small_problem()
  generator <- rng(1L)
  solution <- random_solution(problem, generator)
  ce <- cost_evaluator(10, 1, 1)
  search <- local_search(problem, num_neighbours = 2L)

  lost <- list(problem = reloaded(problem), solution = reloaded(solution),
               ce = reloaded(ce), generator = reloaded(generator), search = reloaded(search))
  # Problems, solutions and cost evaluators are made again.
  expect_null(error_of(problem_summary(lost$problem)))
  expect_null(error_of(print(lost$problem)))
  expect_null(error_of(solution_summary(lost$solution)))
  expect_null(error_of(solution_routes(lost$solution)))
  expect_null(error_of(solution_unplanned(lost$solution)))
  expect_null(error_of(penalised_cost(lost$ce, lost$solution)))
  expect_null(error_of(solution_from_routes(lost$problem, list())))
  expect_null(error_of(local_search(lost$problem, num_neighbours = 2L)))
  expect_null(error_of(improve(search, lost$solution, lost$ce)))
  expect_null(error_of(solve(lost$problem, lost$solution, max_iterations = 2, progress = FALSE)))

  # Generators and searches hold state that is not saved.
  refusals <- list(
    list(quote(random_solution(problem, lost$generator)), "`rng`: this generator.*no longer valid"),
    list(quote(improve(lost$search, solution, ce)), "`search`: this local search.*no longer valid"),
    list(quote(local_search_info(lost$search)), "local search.*no longer valid")
  )
  for (case in refusals) {
    err <- error_of(eval(case[[1]]))
    expect_s3_class(err, "nalto_lost_handle")
    expect_match(conditionMessage(err), case[[2]])
  }

  # An object without its handle and without a recipe cannot be made again.
  stripped <- reloaded(problem)
  stripped$recipe <- NULL
  err <- error_of(problem_summary(stripped))
  expect_s3_class(err, "nalto_lost_handle")
  expect_match(conditionMessage(err), "nalto problem is no longer valid")
  broken <- solution
  broken$handle <- NULL
  expect_s3_class(error_of(solution_summary(broken)), "nalto_lost_handle")
})

test_that("an object of the wrong kind is refused with both kinds named", {
  problem <- small_problem()
  generator <- rng(1L)
  solution <- random_solution(problem, generator)
  ce <- cost_evaluator(10, 1, 1)
  search <- local_search(problem, num_neighbours = 2L)

  cases <- list(
    list(quote(problem_summary(solution)), "`problem` must be a nalto problem.*not a nalto solution"),
    list(quote(random_solution(problem, problem)), "`rng` must be a nalto generator.*not a nalto problem"),
    list(quote(solution_from_routes(ce, list())), "`problem` must be a nalto problem.*not a nalto cost evaluator"),
    list(quote(penalised_cost(solution, ce)), "`cost_evaluator` must be a nalto cost evaluator.*not a nalto solution"),
    list(quote(solution_summary(search)), "`solution` must be a nalto solution.*not a nalto local search"),
    list(quote(solution_routes(problem$handle)), "`solution` must be a nalto solution.*not a value of type externalptr"),
    list(quote(solution_unplanned(NULL)), "`solution` must be a nalto solution.*not NULL"),
    list(quote(local_search(generator)), "`problem` must be a nalto problem.*not a nalto generator"),
    list(quote(improve(search, ce, solution)), "`solution` must be a nalto solution.*not a nalto cost evaluator"),
    list(quote(local_search_info(data.frame())), "`search` must be a nalto local search.*not a <data.frame> object"),
    list(quote(solve(problem, ce, progress = FALSE)), "`b` must be a nalto solution.*not a nalto cost evaluator")
  )
  for (case in cases) {
    err <- error_of(eval(case[[1]]))
    expect_s3_class(err, "nalto_wrong_handle")
    expect_match(conditionMessage(err), case[[2]])
  }
})
