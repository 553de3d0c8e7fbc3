# Building a random 5,000-client instance from coordinates: seconds, and the
# process's peak resident memory against the native matrices themselves
# (n^2 8-byte entries each, n the number of locations). With one profile
# durations equal distances, so one buffer serves both; with two, a van at
# speed 1 and a bike at speed 1/2 share that one and the bike's durations
# take a second.
#   Rscript bench/build.R [num_clients] [num_profiles]
library(nalto)

peak_rss <- function() {
  status <- readLines("/proc/self/status")
  as.numeric(sub("[^0-9]*([0-9]+).*", "\\1", grep("^VmHWM", status, value = TRUE))) * 1024
}

args <- commandArgs(trailingOnly = TRUE)
nc <- if (length(args) > 0L) as.integer(args[1L]) else 5000L
np <- if (length(args) > 1L) as.integer(args[2L]) else 1L
set.seed(1)
depots <- data.frame(x = 500, y = 500)
clients <- data.frame(x = runif(nc, 0, 1000), y = runif(nc, 0, 1000),
                      delivery = sample(1:10, nc, replace = TRUE))
vehicles <- data.frame(num_available = nc %/% 10, capacity = 100, profile = seq_len(np))
speed <- 1 / seq_len(np)

invisible(gc())
before <- peak_rss()
seconds <- system.time(problem <- problem_data(depots, clients, vehicles, scale = 10,
                                               rounding = "truncate", speed = speed))[["elapsed"]]
after <- peak_rss()
n <- nc + 1
native <- 8 * n^2 * np
mb <- function(bytes) sprintf("%.0f MB", bytes / 2^20)
cat(sprintf("%d clients, %d profile(s): %.2f s\n", nc, np, seconds))
cat(sprintf("peak RSS %s (before building %s); native matrices 8 n^2 each = %s\n",
            mb(after), mb(before), mb(native)))
cat(sprintf("peak RSS / native matrix: %.2f\n", after / native))
stopifnot(problem_summary(problem)$num_clients == nc, problem_summary(problem)$num_profiles == np)
