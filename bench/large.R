# Large instances without a matrix: the Belgian instances of ../shared and
# generated CVRPs of 30,000 and 100,000 clients (uniform and clustered
# coordinates, demands 1 to 10, a central depot), each solved once per thread
# count in a process of its own, for the longest time asked. The costs at
# the shorter times are read from the solve's history, so one solve gives
# them all.
#
#   Rscript bench/large.R [instance-dir] [--times=60,120,600] [--threads=1,2]
#                         [--seed=1] [--out=FILE] [names...]
#
# Names: Leuven2, Antwerp2, Ghent2, uniform-30000, uniform-100000,
# clustered-100000 (all by default). Per instance and thread count: the
# build time, the time to the first feasible solution, the wall time of the
# solve (against the longest time), the cost and gap at
# each time, iterations per second, the peak resident size (VmHWM) and the
# time of as.data.frame() of the result.
suppressPackageStartupMessages(library(nalto))
options(width = 200)
args <- commandArgs(trailingOnly = TRUE)
option <- function(name, default) {
  hit <- grep(paste0("^--", name, "="), args, value = TRUE)
  if (length(hit)) sub("^[^=]*=", "", hit[1]) else default
}
numbers <- function(text) as.numeric(strsplit(text, ",")[[1]])
positional <- args[!startsWith(args, "--")]
root <- if (length(positional)) positional[1] else file.path("..", "shared", "instances")
times <- numbers(option("times", "60,120,600"))
threads <- numbers(option("threads", "1,2"))
seed <- as.integer(option("seed", "1"))
wanted <- positional[-1]

# Uniform points on a 10,000 square, or points around 50 centres drawn in
# it; capacity 80: about 14 clients per route. Seeded by the size alone,
# so the instance does not change with the solve's seed.
generated <- function(n, clustered) {
  set.seed(n)
  if (clustered) {
    centre <- sample.int(50L, n, replace = TRUE)
    cx <- runif(50, 0, 10000)
    cy <- runif(50, 0, 10000)
    x <- pmin(pmax(cx[centre] + rnorm(n, 0, 400), 0), 10000)
    y <- pmin(pmax(cy[centre] + rnorm(n, 0, 400), 0), 10000)
  } else {
    x <- runif(n, 0, 10000)
    y <- runif(n, 0, 10000)
  }
  problem_data(data.frame(x = 5000, y = 5000),
               data.frame(x = x, y = y, delivery = sample.int(10L, n, replace = TRUE)),
               data.frame(num_available = n, capacity = 80))
}

belgian <- c(Leuven2 = "Leuven2-n4000-k50", Antwerp2 = "Antwerp2-n7000-k150",
             Ghent2 = "Ghent2-n11000-k150")
bks <- read.csv(file.path(root, "bks.csv"))
cases <- c(lapply(names(belgian), function(name) {
  file <- file.path(root, "large", paste0(belgian[[name]], ".vrp"))
  list(name = name, bks = bks$bks[bks$instance == belgian[[name]]],
       build = function() read_vrplib(file))
}), lapply(list(list(30000, FALSE), list(100000, FALSE), list(100000, TRUE)), function(kind) {
  n <- kind[[1]]
  clustered <- kind[[2]]
  list(name = sprintf("%s-%d", if (clustered) "clustered" else "uniform", n), bks = NA,
       build = function() generated(n, clustered))
}))
names(cases) <- vapply(cases, `[[`, "", "name")

peak_mb <- function() {
  line <- grep("^VmHWM", readLines("/proc/self/status"), value = TRUE)
  as.numeric(gsub("[^0-9]", "", line)) / 1024
}

# ---- one solve, in a child ----------------------------------------------------
child <- option("child", NULL)
if (!is.null(child)) {
  case <- cases[[child]]
  built <- system.time(problem <- case$build())[["elapsed"]]
  wall <- system.time(
    result <- solve(problem, time_limit = max(times), threads = as.integer(option("k", "1")),
                    seed = seed, progress = FALSE)
  )[["elapsed"]]
  framed <- system.time(frame <- as.data.frame(result))[["elapsed"]]
  h <- result$history
  feasible <- h[h$feasible, , drop = FALSE]
  at <- vapply(times, function(t) {
    rows <- feasible[feasible$elapsed <= t, , drop = FALSE]
    if (nrow(rows)) min(rows$cost) else NA_real_
  }, 0)
  saveRDS(list(build_s = built, wall_s = wall, first_s = if (nrow(feasible)) feasible$elapsed[1] else NA,
               cost = at, elapsed = result$elapsed, iterations = result$iterations,
               peak_mb = peak_mb(), frame_s = framed, rows = nrow(frame)),
          option("out", ""))
  quit(save = "no")
}

# ---- the table -------------------------------------------------------------------
if (length(wanted)) cases <- cases[intersect(names(cases), wanted)]
script <- sub("^--file=", "", grep("^--file=", commandArgs(), value = TRUE))
rows <- list()
for (case in cases) for (k in threads) {
  out <- tempfile(fileext = ".rds")
  status <- system2(file.path(R.home("bin"), "Rscript"),
                    c(shQuote(script), shQuote(root), paste0("--child=", case$name),
                      paste0("--k=", k), paste0("--times=", paste(times, collapse = ",")),
                      paste0("--seed=", seed), paste0("--out=", shQuote(out))))
  if (status != 0 || !file.exists(out)) {
    cat(sprintf("%-18s threads %d: failed (status %d)\n", case$name, k, status))
    next
  }
  r <- readRDS(out)
  gap <- 100 * (r$cost / case$bks - 1)
  row <- data.frame(instance = case$name, threads = k, build_s = round(r$build_s, 2),
                    first_s = round(r$first_s, 2), wall_s = round(r$wall_s, 1), iter_s = round(r$iterations / r$elapsed),
                    peak_mb = round(r$peak_mb), frame_s = round(r$frame_s, 2))
  for (i in seq_along(times)) {
    row[[sprintf("cost_%g", times[i])]] <- r$cost[i]
    if (!is.na(case$bks)) row[[sprintf("gap_%g", times[i])]] <- round(gap[i], 2)
  }
  if (is.na(case$bks) && length(times) > 1) {
    row$last_vs_first <- round(100 * (r$cost[length(times)] / r$cost[1] - 1), 2)
  }
  print(row, row.names = FALSE)
  rows[[length(rows) + 1L]] <- row
}
file <- option("out", "")
if (nzchar(file)) {
  all <- Reduce(function(a, b) merge(a, b, all = TRUE, sort = FALSE), rows)
  write.csv(all, file, row.names = FALSE)
}
