rss_kib <- function() {
  status <- readLines("/proc/self/status")
  as.numeric(gsub("[^0-9]", "", grep("^VmRSS:", status, value = TRUE)))
}

# 10,000 perturbation runs from a local optimum keep R's heap and the
# process flat. R does not see the native size of the solutions it holds, so
# collect every few hundred runs: what is measured is what survives a
# collection.
expect_flat_memory <- function(data, ls) {
  ce <- nalto:::nalto_cost_evaluator_create(20, 6, 6)
  start <- nalto:::nalto_solution_random(data, nalto:::nalto_rng_create(2L))
  best <- nalto:::nalto_local_search_run(ls, start, ce, TRUE, FALSE)
  run <- function(times) {
    for (i in seq_len(times)) {
      nalto:::nalto_local_search_run(ls, best, ce, FALSE, TRUE)
      if (i %% 250 == 0) gc()
    }
    invisible(gc())
  }
  run(1000)  # warm up: buffers and the allocator reach their working size
  r_before <- sum(gc()[, 2])
  rss_before <- rss_kib()
  run(10000)
  r_after <- sum(gc()[, 2])
  rss_after <- rss_kib()
  expect_lt(r_after - r_before, 1)          # R heap, in MB
  expect_lt(rss_after - rss_before, 4096)   # process, in KiB
}

test_that("many runs of one local search keep memory flat", {
  skip_if_not(file.exists("/proc/self/status"))
  data <- create(grid_args(200L, seed = 5L))
  expect_flat_memory(data, search_for(data, neighbours = 20L, seed = 1L, min_p = 1L, max_p = 25L))
})

test_that("many runs on a rich instance keep memory flat", {
  skip_if_not(file.exists("/proc/self/status"))
  data <- create(rich_args(120L, 20L, seed = 9L))
  ls <- search_for(data, neighbours = 20L, seed = 4L, min_p = 1L, max_p = 25L)
  # Every operator is registered: the runs exercise all of them.
  expect_identical(nalto:::nalto_local_search_info(ls),
                   list(num_unary_operators = 6L, num_binary_operators = 13L))
  expect_flat_memory(data, ls)
})
