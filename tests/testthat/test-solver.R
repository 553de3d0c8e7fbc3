small_problem <- function(n = 30L, seed = 1L) {
  args <- grid_args(n, seed = seed)
  wrap <- get("wrap", envir = asNamespace("nalto"))
  wrap(create(args), "nalto_problem_data")
}

routes_text <- function(result) {
  paste(vapply(routes(result$solution), function(r) {
    paste(names(r), r, collapse = " ")
  }, ""), collapse = " | ")
}

test_that("each stopping criterion stops the solve, alone and combined", {
  problem <- small_problem()
  by_iterations <- solve(problem, max_iterations = 40, time_limit = Inf, progress = FALSE)
  expect_identical(by_iterations$stop_reason, "iterations")
  expect_identical(by_iterations$iterations, 40)

  by_time <- solve(problem, time_limit = 0.05, progress = FALSE)
  expect_identical(by_time$stop_reason, "time")

  stalled <- solve(problem, max_no_improvement = 20, max_iterations = 1e6, time_limit = Inf,
                   progress = FALSE)
  expect_identical(stalled$stop_reason, "no_improvement")
  expect_lt(stalled$iterations, 1e6)

  target <- solve(problem, target_cost = 1e9, time_limit = Inf, max_iterations = 1e6,
                  progress = FALSE)
  expect_identical(target$stop_reason, "target")
  expect_true(target$is_feasible)

  first <- solve(problem, max_iterations = 5, time_limit = 30, max_no_improvement = 1e6,
                 progress = FALSE)
  expect_identical(first$stop_reason, "iterations")
})

test_that("the same seed and iteration limit give the same solution whatever the time limit", {
  problem <- small_problem(40L, seed = 3L)
  a <- solve(problem, max_iterations = 200, time_limit = Inf, seed = 7L, progress = FALSE)
  b <- solve(problem, max_iterations = 200, time_limit = 1e4, seed = 7L, progress = FALSE)
  expect_identical(routes_text(a), routes_text(b))
  expect_identical(a$cost, b$cost)
  c <- solve(problem, max_iterations = 200, time_limit = Inf, seed = 8L, progress = FALSE)
  expect_s3_class(c, "nalto_result")
})

test_that("the reported cost and feasibility hold when the solution is evaluated again", {
  problem <- small_problem(40L, seed = 4L)
  result <- solve(problem, max_iterations = 300, time_limit = Inf, progress = FALSE)
  s <- solution_summary(result$solution)
  expect_identical(s$is_feasible, result$is_feasible)
  expect_true(result$is_feasible)
  expect_identical(penalised_cost(cost_evaluator(1, 1, 1), result$solution), result$cost)
  # Each row improves on the one before: feasible rows follow infeasible
  # ones, and costs fall within each kind.
  h <- result$history
  expect_false(is.unsorted(h$feasible))
  for (kind in c(FALSE, TRUE)) expect_true(all(diff(h$cost[h$feasible == kind]) < 0))
})

test_that("a solve from an initial solution never returns a worse one", {
  problem <- small_problem(40L, seed = 5L)
  good <- solve(problem, max_iterations = 500, time_limit = Inf, progress = FALSE)
  again <- solve(problem, good$solution, max_iterations = 3, time_limit = Inf, seed = 99L,
                 progress = FALSE)
  expect_lte(again$cost, good$cost)
})

test_that("the result prints, summarises and plots", {
  problem <- small_problem(10L)
  result <- solve(problem, max_iterations = 20, time_limit = Inf, progress = FALSE)
  expect_output(print(result), "nalto result: cost")
  expect_output(print(summary(result)), "iterations in")
  pdf(NULL)
  on.exit(grDevices::dev.off())
  expect_identical(plot(result), result)
})

test_that("as.data.frame() of a result is the stop table of its solution", {
  problem <- problem_data(data.frame(x = 0, y = 0), data.frame(x = c(3, 4, 0), y = c(4, 0, 5)))
  result <- solve(problem, max_iterations = 20, time_limit = Inf, progress = FALSE)
  stops <- as.data.frame(result)
  expect_s3_class(stops, "data.frame")
  expect_identical(stops, as.data.frame(result$solution))
  expect_setequal(stops$id[stops$kind == "client"], 1:3)
})

test_that("?solve and ?nalto_result reach the package's pages", {
  for (topic in c("solve", "nalto_result", "as.data.frame.nalto_result", "print.nalto_result")) {
    expect_length(utils::help(topic, package = "nalto", help_type = "text"), 1L)
  }
})

test_that("bad parameters are refused with the parameter's name", {
  problem <- small_problem(5L)
  expect_error(solve(problem, time_limit = -1, progress = FALSE), "time_limit")
  expect_error(solve(problem, max_iterations = 1.5, progress = FALSE), "max_iterations")
  expect_error(solve(problem, num_neighbours = 0, progress = FALSE), "num_neighbours")
})

test_that("an interrupt returns the best solution found so far with a warning", {
  skip_on_os("windows")
  skip_if_not_installed("callr")
  session <- callr::r_session$new()
  on.exit(session$close())
  session$call(function(lib) {
    library(nalto, lib.loc = lib)
    n <- 400
    set.seed(1)
    xy <- cbind(runif(n + 1, 0, 1000), runif(n + 1, 0, 1000))
    d <- round(as.matrix(dist(xy)))
    problem <- problem_data(data.frame(x = xy[1, 1], y = xy[1, 2]),
                            data.frame(x = xy[-1, 1], y = xy[-1, 2], delivery = 1),
                            data.frame(num_available = n, capacity = 20), distance = d)
    withCallingHandlers(solve(problem, time_limit = 60, progress = FALSE),
                        warning = function(w) {
                          message("WARNING: ", conditionMessage(w))
                          invokeRestart("muffleWarning")
                        })
  }, args = list(lib = dirname(find.package("nalto"))))
  Sys.sleep(2)
  session$interrupt()
  expect_identical(session$poll_process(10000), "ready")
  answer <- session$read()
  expect_null(answer$error)
  expect_identical(answer$result$stop_reason, "interrupted")
  expect_lt(answer$result$elapsed, 30)
  expect_match(answer$stderr, "Interrupted: returning the best solution found so far.",
               fixed = TRUE, all = FALSE)
})

test_that("several runs keep the best, whatever the future plan", {
  skip_if_not_installed("future")
  xy <- cbind(c(50, 10, 90, 30, 70, 20, 80, 60, 40, 55, 15, 85),
              c(50, 20, 80, 60, 10, 90, 40, 30, 70, 95, 45, 65))
  problem <- problem_data(data.frame(x = xy[1, 1], y = xy[1, 2]),
                          data.frame(x = xy[-1, 1], y = xy[-1, 2], delivery = 3),
                          data.frame(num_available = 6, capacity = 10),
                          distance = round(as.matrix(dist(xy))))
  old <- future::plan(future::sequential)
  on.exit(future::plan(old), add = TRUE)
  solve_twice <- function() {
    solve(problem, runs = 2, seed = 5L, max_iterations = 60, time_limit = Inf, progress = FALSE)
  }
  sequential <- solve_twice()
  future::plan(future::multisession, workers = 2)
  parallel <- solve_twice()

  expect_identical(routes_text(parallel), routes_text(sequential))
  expect_identical(parallel$cost, sequential$cost)
  keep <- c("seed", "cost", "is_feasible", "iterations")
  expect_identical(parallel$runs[keep], sequential$runs[keep])
  expect_identical(sequential$runs$seed, 5:6)

  # The same as the better of the two single runs.
  single <- lapply(5:6, function(s) {
    solve(problem, seed = s, max_iterations = 60, time_limit = Inf, progress = FALSE)
  })
  expect_identical(sequential$cost, min(vapply(single, `[[`, 0, "cost")))
  expect_error(solve(problem, runs = 0, progress = FALSE), "runs")
})

test_that("every start gives a valid solution, and a constructed start is feasible at once", {
  problem <- small_problem(40L, seed = 5L)
  for (start in c("construct", "savings", "sweep", "regret", "random")) {
    result <- solve(problem, max_iterations = 0, time_limit = Inf, start = start,
                    progress = FALSE)
    expect_identical(solution_summary(result$solution)$num_missing_clients, 0L, info = start)
    if (start != "random") expect_true(result$history$feasible[1], info = start)
  }
  expect_error(solve(problem, start = "best"), class = "nalto_error_argument_value")
})

test_that("progress reports preparation before the search", {
  problem <- small_problem(30L)
  params <- nalto:::solver_params(max_iterations = 5, time_limit = Inf, progress_interval = 0)
  phases <- character()
  nalto:::nalto_solve(nalto:::handle_of(problem, "nalto_problem_data", "a"), NULL, params, 1L,
                      function(iteration, elapsed, current, best, feasible, phase) {
                        phases <<- c(phases, phase)
                        FALSE
                      })
  expect_identical(phases[1], "preparing")
  expect_true(all(phases[-1] == "search"))
  expect_gt(length(phases), 1L)
})

test_that("solves on groups return a valid solution whatever moment the time limit ends them", {
  # 80 clients with windows, 8 groups of 3 (half of them required), 25
  # vehicles: limits that end during the construction or the first descent
  # once stopped the repair with two members of a group routed.
  set.seed(7)
  n <- 80
  clients <- data.frame(x = runif(n, 0, 100), y = runif(n, 0, 100),
                        delivery = sample(1:10, n, TRUE), service = 5,
                        tw_early = round(runif(n, 0, 400)))
  clients$tw_late <- clients$tw_early + round(runif(n, 30, 200))
  clients$group <- c(rep(1:8, each = 3), rep(NA, n - 24))
  clients$required <- is.na(clients$group)
  clients$prize <- ifelse(is.na(clients$group), 0, 50)
  problem <- problem_data(data.frame(x = 50, y = 50, tw_late = 1000), clients,
                          data.frame(num_available = 25, capacity = 40),
                          groups = data.frame(required = rep(c(TRUE, FALSE), 4)))
  for (time_limit in c(0.001, 0.003, 0.005, 0.01, 0.03)) {
    for (seed in 1:6) {
      for (start in c("construct", "random")) {
        # Stopped at any moment, a solve may still be infeasible.
        result <- suppressWarnings(solve(problem, time_limit = time_limit, seed = seed,
                                         start = start), classes = "nalto_warning_infeasible")
        visited <- unlist(solution_routes(result$solution))
        per_group <- table(factor(clients$group[visited], levels = 1:8))
        expect_true(all(per_group <= 1), label = paste(time_limit, seed, start))
      }
    }
  }
})

test_that("regret construction with reload depots keeps its anchors valid", {
  # Inserting a reload depot once moved a route's depot nodes while the
  # construction still pointed at them (read as freed memory under the
  # sanitizer job). 125 clients with windows, three loads, shipments, shifts.
  problem <- do.call(problem_data, readRDS(test_path("fixtures", "regret-reload-125.rds")))
  for (seed in c(45L, 1:4)) {
    # Without a search some of these starts break a shift: not what is tested.
    result <- suppressWarnings(solve(problem, time_limit = Inf, max_iterations = 0, seed = seed,
                                     start = "regret"), classes = "nalto_warning_infeasible")
    summary <- solution_summary(result$solution)
    expect_equal(summary$num_missing_clients, 0)
    expect_equal(result$is_feasible, summary$is_feasible)
  }
})

test_that("an infeasible result's cost is its penalised cost at the weights it reports", {
  # One vehicle, a fixed cost far above any trip and windows it cannot all
  # keep: vehicles come first, so the solver raises its starting weights.
  clients <- data.frame(x = c(10, 20, 30, 40, 50), y = 0, tw_late = c(5, 5, 5, 5, 5))
  problem <- problem_data(data.frame(x = 0, y = 0), clients,
                          data.frame(num_available = 1, fixed_cost = 649))
  expect_warning(expect_warning(
    result <- solve(problem, time_limit = Inf, max_iterations = 20, seed = 1),
    class = "nalto_warning_unservable"), class = "nalto_warning_infeasible")
  expect_false(result$is_feasible)
  expect_s3_class(result$cost_evaluator, "nalto_cost_evaluator")
  expect_identical(penalised_cost(result$cost_evaluator, result$solution), result$cost)
})

test_that("an initial solution of another problem of the same shape is priced in this one", {
  depots <- data.frame(x = 0, y = 0)
  clients <- data.frame(x = c(10, 20, 30, 40), y = 0, delivery = 1)
  a <- problem_data(depots, clients, data.frame(num_available = 4, capacity = 10, fixed_cost = 1000))
  other <- problem_data(depots, transform(clients, x = x * 3), data.frame(num_available = 4, capacity = 10))
  b <- solution(other, list(1, 2, 3, 4))
  result <- solve(a, b, time_limit = Inf, max_iterations = 0)
  again <- solution(a, routes(result), route_vehicle_types(result))
  expect_identical(result$cost, penalised_cost(result$cost_evaluator, again))
  # A problem with another number of load dimensions takes b's routes too.
  two <- problem_data(depots, transform(clients, delivery = NULL, delivery_w = 1, delivery_v = 2),
                      data.frame(num_available = 4, capacity_w = 10, capacity_v = 10),
                      load_dimensions = c("w", "v"))
  expect_length(solution_summary(solve(two, b, time_limit = Inf, max_iterations = 5)$solution)$excess_load, 2L)
})

test_that("a run stopped in its repair never makes an incomplete best of a complete one", {
  # Client 3 can be served by no vehicle, so no solution is feasible; a
  # stopped run that left required clients out cost less, and won.
  problem <- problem_data(data.frame(x = 0, y = 0),
                          data.frame(x = c(3, 4, 50), y = c(4, 0, 1), delivery = c(2, 3, 9),
                                     tw_late = c(100, 100, 5)),
                          data.frame(num_available = 2, capacity = 5))
  for (seed in 1:20) {
    result <- suppressWarnings(solve(problem, time_limit = 0.05, seed = seed))
    expect_identical(solution_summary(result$solution)$num_missing_clients, 0L, label = seed)
  }
})
