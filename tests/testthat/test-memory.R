rss_kib <- function() {
  status <- readLines("/proc/self/status")
  as.numeric(gsub("[^0-9]", "", grep("^VmRSS:", status, value = TRUE)))
}

test_that("many runs of one local search keep memory flat", {
  skip_if_not(file.exists("/proc/self/status"))
  data <- create(grid_args(200L, seed = 5L))
  ls <- search_for(data, neighbours = 20L, seed = 1L, min_p = 1L, max_p = 25L)
  ce <- nalto:::nalto_cost_evaluator_create(20, 6, 6)
  best <- nalto:::nalto_local_search_run(ls, nalto:::nalto_solution_random(data, nalto:::nalto_rng_create(2L)),
                                         ce, TRUE, FALSE)
  # R does not see the native size of the solutions it holds, so collect
  # every few hundred runs: what is measured is what survives a collection.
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
})
