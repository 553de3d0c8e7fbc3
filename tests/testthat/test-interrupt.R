# Ctrl-C during a long native run: the run stops within a poll interval, R
# is interrupted as usual, and every object stays usable.
test_that("an interrupt ends an exhaustive run at once and leaves the objects usable", {
  skip_if_not_installed("callr")
  skip_on_os("windows")

  child <- callr::r_bg(function(lib) {
    library(nalto, lib.loc = lib)
    set.seed(1)
    n <- 3000L
    xy <- matrix(runif(2L * (n + 1L), 0, 1000), ncol = 2L)
    problem <- problem_data(data.frame(x = xy[1, 1], y = xy[1, 2]),
                            data.frame(x = xy[-1, 1], y = xy[-1, 2], delivery = 1),
                            data.frame(num_available = n, capacity = 30),
                            distance = round(as.matrix(dist(xy))))
    search <- local_search(problem, num_neighbours = 400L)
    ce <- cost_evaluator(20, 6, 6)
    start <- random_solution(problem, rng(1L))

    answered <- numeric()
    outcomes <- character()
    for (k in 1:2) {
      cat("running", k, "\n")
      flush(stdout())
      outcome <- tryCatch({
        improve(search, start, ce)
        "finished"
      }, interrupt = function(e) "interrupted")
      answered[k] <- as.numeric(Sys.time())
      outcomes[k] <- outcome
    }
    list(outcomes = outcomes, answered = answered,
         info = local_search_info(search),
         num_clients = solution_summary(start)$num_clients,
         cost = penalised_cost(ce, start))
  }, args = list(lib = dirname(find.package("nalto"))))
  on.exit(child$kill(), add = TRUE)

  signalled <- numeric()
  for (k in 1:2) {
    # Wait (generously) until the child has started run k, give the run time
    # to be well under way, then interrupt it.
    deadline <- Sys.time() + 120
    repeat {
      child$poll_io(1000)
      lines <- child$read_output_lines()
      if (any(grepl(paste("running", k), lines))) break
      if (!child$is_alive() || Sys.time() > deadline) {
        fail(paste("run", k, "did not start:", child$read_error()))
        return()
      }
    }
    Sys.sleep(0.5)
    signalled[k] <- as.numeric(Sys.time())
    tools::pskill(child$get_pid(), tools::SIGINT)
  }
  child$wait(60000)
  result <- child$get_result()

  # Both runs were interrupted (an exhaustive run of 3000 random clients
  # with 400 neighbours each takes many seconds), each within a second of
  # the signal.
  expect_identical(result$outcomes, c("interrupted", "interrupted"))
  latency <- result$answered - signalled
  expect_true(all(latency < 1), info = format(latency))
  expect_identical(result$num_clients, 3000L)
  expect_true(is.finite(result$cost))
  expect_true(result$info$num_binary_operators > 0L)
})

# In a child R process, runs body(setup(), k) for k = 1, 2, ..., each after
# a line "start k"; interrupts run k `moments[k]` seconds after that line.
# Returns what each run recorded, with the seconds from the signal until
# the child answered.
interrupt_runs <- function(setup, body, moments) {
  child <- callr::r_bg(function(lib, setup, body, runs) {
    library(nalto, lib.loc = lib)
    state <- setup()
    lapply(seq_len(runs), function(k) {
      cat("start", k, "\n")
      flush(stdout())
      outcome <- tryCatch(body(state, k), interrupt = function(e) list(outcome = "interrupt"))
      c(outcome, answered = as.numeric(Sys.time()))
    })
  }, args = list(lib = dirname(find.package("nalto")), setup = setup, body = body,
                 runs = length(moments)))
  on.exit(child$kill(), add = TRUE)

  signalled <- numeric()
  for (k in seq_along(moments)) {
    deadline <- Sys.time() + 120
    repeat {
      child$poll_io(1000)
      if (any(grepl(paste("start", k), child$read_output_lines()))) break
      if (!child$is_alive() || Sys.time() > deadline) {
        stop("run ", k, " did not start: ", child$read_error())
      }
    }
    Sys.sleep(moments[k])
    signalled[k] <- as.numeric(Sys.time())
    tools::pskill(child$get_pid(), tools::SIGINT)
  }
  child$wait(120000)
  runs <- child$get_result()
  for (k in seq_along(runs)) runs[[k]]$latency <- runs[[k]]$answered - signalled[k]
  runs
}

# Large instances in child processes: not on CRAN, but in CI.
skip_unless_timed <- function() {
  if (!identical(Sys.getenv("CI"), "true")) skip_on_cran()
  skip_if_not_installed("callr")
  skip_on_os("windows")
  skip_if(nzchar(Sys.getenv("NALTO_SANITIZED")), "latency means nothing under the sanitizers")
}

test_that("an interrupt at any moment of a large solve's preparation is answered at once", {
  skip_unless_timed()
  setup <- function() {
    set.seed(1)
    n <- 10000L
    xy <- matrix(runif(2L * (n + 1L), 0, 10000), ncol = 2L)
    # One vehicle holds every client: the sweep inserts along one long
    # route, the slowest part of the preparation.
    problem <- problem_data(data.frame(x = xy[1, 1], y = xy[1, 2]),
                            data.frame(x = xy[-1, 1], y = xy[-1, 2], delivery = 1),
                            data.frame(num_available = 20L, capacity = n))
    suppressWarnings(solve(problem, time_limit = 0, start = "sweep"))  # warm up
    problem
  }
  body <- function(problem, k) {
    warned <- character()
    result <- withCallingHandlers(
      solve(problem, time_limit = 60, start = "sweep", seed = 1),
      warning = function(w) {
        warned <<- c(warned, class(w)[1L])
        invokeRestart("muffleWarning")
      })
    list(outcome = result$stop_reason, warned = warned,
         missing = solution_summary(result$solution)$num_missing_clients,
         routes = solution_summary(result$solution)$num_routes)
  }
  runs <- interrupt_runs(setup, body, c(0.05, 0.2, 0.5, 0.8))
  for (run in runs) {
    expect_lt(run$latency, 0.5)
    expect_identical(run$outcome, "interrupted")
    expect_identical(run$warned, "nalto_warning_interrupted")
    expect_identical(run$missing, 0L)
    expect_lte(run$routes, 20L)
  }
})

test_that("an interrupt while problem_data() makes or reads matrices returns no problem", {
  skip_unless_timed()
  setup <- function() {
    set.seed(2)
    n <- 8000L
    xy <- matrix(runif(2L * (n + 1L), 0, 10000), ncol = 2L)
    list(xy = xy, distance = round(as.matrix(stats::dist(xy))))
  }
  body <- function(state, k) {
    xy <- state$xy
    returned <- FALSE
    tryCatch({
      if (k == 1L) {
        # Great-circle distances, computed pair by pair in native code, for
        # three profiles: long enough that the interrupt lands inside.
        problem_data(data.frame(x = 0, y = 45),
                     data.frame(x = xy[-1, 1] / 500, y = 40 + xy[-1, 2] / 1000, delivery = 1),
                     metric = "great_circle", scale = c(1, 10, 100))
      } else {
        problem_data(data.frame(x = xy[1, 1], y = xy[1, 2]),
                     data.frame(x = xy[-1, 1], y = xy[-1, 2], delivery = 1),
                     distance = rep(list(state$distance), 3L))
      }
      returned <- TRUE
      Sys.sleep(5)  # where an ignored interrupt lands, late
      list(outcome = "ignored")
    }, interrupt = function(e) list(outcome = if (returned) "late" else "interrupt"))
  }
  runs <- interrupt_runs(setup, body, c(0.1, 0.1))
  for (run in runs) {
    expect_identical(run$outcome, "interrupt")
    # Within a second, as the other interrupts here: a loaded CI machine
    # measured 0.54 s once, where quiet runs take a tenth of that.
    expect_lt(run$latency, 1)
  }
})

test_that("memory that runs out is a classed error that says what it was for", {
  if (!identical(Sys.getenv("CI"), "true")) skip_on_cran()
  skip_on_os("windows")
  skip_if_not(file.exists("/proc/self/status") && nzchar(Sys.which("prlimit")) &&
                nzchar(Sys.which("bash")))
  skip_if(nzchar(Sys.getenv("NALTO_SANITIZED")), "the sanitizers reserve the address space")
  script <- tempfile(fileext = ".R")
  on.exit(unlink(script), add = TRUE)
  writeLines(c(
    sprintf("library(nalto, lib.loc = '%s')", dirname(find.package("nalto"))),
    # What raising a classed error loads, loaded before memory is capped.
    "invisible(lapply(c('cli', 'rlang'), loadNamespace))",
    "set.seed(1)",
    "n <- 5000L",
    "problem <- problem_data(data.frame(x = 0, y = 0),",
    "                        data.frame(x = runif(n, 0, 1000), y = runif(n, 0, 1000), delivery = 1))",
    "size <- function() as.numeric(gsub('[^0-9]', '', grep('^VmSize:', readLines('/proc/self/status'), value = TRUE))) * 1024",
    # The stack the error's making needs is mapped before the cap: after a
    # failed run the allocator may keep what it freed, and a stack that
    # cannot grow then ends the process instead of raising the error.
    "deep <- function(k) if (k > 0) deep(k - 1) + 0 else 0",
    "invisible(deep(300))",
    "system2('prlimit', c('--pid', Sys.getpid(), sprintf('--as=%.0f', size() + 100 * 2^20)))",
    "report <- function(e) cat(class(e)[1L], '|', conditionMessage(e), '\\n')",
    # Lists of every other stop: 5000 by 4999 neighbours take more than is left.
    "tryCatch(solve(problem, num_neighbours = n - 1L, time_limit = 1), error = report)",
    "tryCatch(problem_data(data.frame(x = 0, y = 0),",
    "                      data.frame(x = runif(30000L), y = runif(30000L), delivery = 1),",
    "                      matrix = 'dense'),",
    "         error = report)"
  ), script)
  out <- system2(file.path(R.home("bin"), "Rscript"), c("--vanilla", script), stdout = TRUE,
                 stderr = TRUE)
  out <- gsub("\\s+", " ", paste(out, collapse = " "))
  # The class, then the message after cli's bullet (a symbol or a letter).
  expect_match(out, paste("nalto_error_out_of_memory \\| Out of memory\\. \\S+ Memory ran out",
                          "while making the \\w+( \\w+)* of 5000 stops: there is no solution to return"))
  expect_match(out, paste("nalto_error_out_of_memory \\| Out of memory\\. \\S+ Not enough memory",
                          "for the distance matrix of 30001 locations: it needs 6\\.7 GiB\\."))
})

test_that("Ctrl-C during a solve on two threads returns the best so far from both", {
  skip_unless_timed()
  runs <- interrupt_runs(
    setup = function() {
      set.seed(2)
      xy <- matrix(runif(2 * 301, 0, 1000), ncol = 2)
      problem_data(data.frame(x = xy[1, 1], y = xy[1, 2]),
                   data.frame(x = xy[-1, 1], y = xy[-1, 2], delivery = 1),
                   data.frame(num_available = 300, capacity = 12))
    },
    body = function(problem, k) {
      r <- withCallingHandlers(
        solve(problem, time_limit = 60, threads = 2, seed = k, progress = FALSE),
        warning = function(w) invokeRestart("muffleWarning"))
      list(outcome = r$stop_reason, elapsed = r$elapsed, feasible = r$is_feasible)
    },
    moments = c(1, 2))
  for (run in runs) {
    expect_identical(run$outcome, "interrupted")
    expect_true(run$latency < 1, info = format(run$latency))
    expect_true(run$feasible)
  }
})
