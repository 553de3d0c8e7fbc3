runs_problem <- function() {
  xy <- cbind(c(50, 10, 90, 30, 70, 20, 80, 60, 40, 55, 15, 85),
              c(50, 20, 80, 60, 10, 90, 40, 30, 70, 95, 45, 65))
  problem_data(data.frame(x = xy[1, 1], y = xy[1, 2]),
               data.frame(x = xy[-1, 1], y = xy[-1, 2], delivery = 3),
               data.frame(num_available = 6, capacity = 10),
               distance = round(as.matrix(dist(xy))))
}

test_that("sequential runs say once that they go one after another, and print as the best of k", {
  skip_if_not_installed("future")
  old <- future::plan(future::sequential)
  on.exit(future::plan(old), add = TRUE)
  old_verbosity <- options(rlib_message_verbosity = "verbose")
  on.exit(options(old_verbosity), add = TRUE)
  problem <- runs_problem()
  expect_message(result <- solve(problem, runs = 3, max_iterations = 30, time_limit = Inf),
                 class = "nalto_message_sequential_runs")
  expect_identical(result$runs$seed, 1:3)
  expect_true(all(result$runs$stop_reason == "iterations"))
  expect_output(print(result), "Best of 3 runs \\(cost")
})

test_that("runs that fail or do not finish are marked, and the best of the others is kept", {
  results <- lapply(1:2, function(seed) {
    solve(runs_problem(), seed = seed, max_iterations = 20, time_limit = Inf)
  })
  state <- new.env()
  state$results <- list(results[[1]], NULL, results[[2]], NULL)
  state$failures <- c(NA, "the worker died", NA, NA)
  state$interrupted <- TRUE
  expect_warning(expect_warning(best <- nalto:::runs_outcome(state, 11:14, NULL),
                                class = "nalto_warning_runs_failed"),
                 class = "nalto_warning_interrupted")
  expect_identical(best$runs$stop_reason, c("iterations", "failed", "iterations", "not finished"))
  expect_identical(best$cost, min(results[[1]]$cost, results[[2]]$cost))
  expect_output(print(best), "Best of 4 runs .*, 2 without a result")

  state$results <- list(NULL, NULL)
  state$failures <- c("the worker died", "out of memory")
  state$interrupted <- FALSE
  expect_error(nalto:::runs_outcome(state, 1:2, NULL), class = "nalto_error_runs_failed")
})

test_that("an interrupt under a multisession plan returns the best of the runs that finished", {
  skip_if_not_installed("callr")
  skip_if_not_installed("future")
  skip_on_cran()
  skip_on_os("windows")
  child <- callr::r_bg(function(lib, problem_code) {
    library(nalto, lib.loc = lib)
    future::plan(future::multisession, workers = 2)
    # Workers started before the clock starts.
    invisible(lapply(1:2, function(i) future::value(future::future(i))))
    problem <- eval(problem_code)
    cat("go\n")
    flush(stdout())
    warned <- NULL
    result <- withCallingHandlers(
      solve(problem, runs = 3, time_limit = 2, progress = FALSE),
      warning = function(w) {
        warned <<- c(warned, class(w))
        invokeRestart("muffleWarning")
      })
    list(runs = result$runs, cost = result$cost, warned = warned)
  }, args = list(lib = dirname(find.package("nalto")), problem_code = body(runs_problem)))
  on.exit(child$kill(), add = TRUE)
  deadline <- Sys.time() + 120
  repeat {
    child$poll_io(1000)
    if (any(grepl("go", child$read_output_lines()))) break
    if (!child$is_alive() || Sys.time() > deadline) {
      fail(paste("the child did not start:", child$read_error()))
      return()
    }
  }
  # Runs 1 and 2 end at 2 s; run 3 is then under way until 4 s.
  Sys.sleep(3)
  tools::pskill(child$get_pid(), tools::SIGINT)
  child$wait(60000)
  out <- child$get_result()
  expect_true("nalto_warning_interrupted" %in% out$warned)
  expect_identical(out$runs$stop_reason[1:2], c("time", "time"))
  expect_identical(out$runs$stop_reason[3], "not finished")
  expect_identical(out$cost, min(out$runs$cost, na.rm = TRUE))
})
