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
