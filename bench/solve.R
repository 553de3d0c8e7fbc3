# Solver benchmark: every instance of the shared set, one solve at a time.
#
#   Rscript bench/solve.R [instance-dir] [seconds] [seed] [--threads=k] [instance names...]
#
# X: rounded distances; Solomon: distance only with truncated distances;
# Li & Lim: vehicles first (a fixed cost per vehicle far above any route's
# distance), then distance. Prints per instance the distance, vehicles, gap
# to the best known value, iterations per second (per thread with
# --threads), and the mean gap per set.
source(file.path(dirname(sub("^--file=", "", grep("^--file=", commandArgs(), value = TRUE))),
                 "common.R"))
args <- commandArgs(trailingOnly = TRUE)
threads <- as.integer(sub("^--threads=", "", grep("^--threads=", args, value = TRUE)))
if (length(threads) == 0L) threads <- 1L
args <- grep("^--threads=", args, value = TRUE, invert = TRUE)
root <- if (length(args) >= 1) args[[1]] else file.path("..", "shared", "instances")
seconds <- if (length(args) >= 2) as.numeric(args[[2]]) else 10
seed <- if (length(args) >= 3) as.integer(args[[3]]) else 1L
wanted <- if (length(args) >= 4) args[-(1:3)] else NULL

bks <- read.csv(file.path(root, "bks.csv"))
ref <- function(set, name) bks$bks[bks$set == set & bks$instance == name]
vehicle_cost <- 1e8

cases <- list()
for (file in list.files(file.path(root, "X"), pattern = "\\.vrp$", full.names = TRUE)) {
  local({
    file <- file
    name <- sub("\\.vrp$", "", basename(file))
    cases[[length(cases) + 1L]] <<- list(set = "X", name = name, scale = 1,
                                         build = function() build_vrp(read_vrp(file)))
  })
}
for (file in list.files(file.path(root, "solomon"), pattern = "\\.txt$", full.names = TRUE)) {
  local({
    file <- file
    cases[[length(cases) + 1L]] <<- list(set = "solomon", name = sub("\\.txt$", "", basename(file)),
                                         scale = 10, build = function() solomon(file))
  })
}
for (file in list.files(file.path(root, "li_lim"), pattern = "\\.txt$", full.names = TRUE)) {
  local({
    file <- file
    cases[[length(cases) + 1L]] <<- list(set = "li_lim", name = sub("\\.txt$", "", basename(file)),
                                         scale = 1000,
                                         build = function() li_lim(file, fixed_cost = vehicle_cost))
  })
}
if (!is.null(wanted)) cases <- Filter(function(case) case$name %in% wanted, cases)
size <- vapply(cases, function(case) {
  n <- suppressWarnings(as.integer(sub("^X-n([0-9]+)-.*$", "\\1", case$name)))
  if (is.na(n)) 0L else n
}, 0L)
cases <- cases[order(match(vapply(cases, `[[`, "", "set"), c("X", "solomon", "li_lim")), size)]

cat(sprintf("%-8s %-14s %12s %8s %8s %10s\n", "set", "instance", "distance", "vehicles",
            "gap %", "iter/s"))
gaps <- list()
for (case in cases) {
  problem <- case$build()
  result <- solve(problem, time_limit = seconds, seed = seed, threads = threads, progress = FALSE)
  s <- solution_summary(result$solution)
  distance <- s$distance / case$scale
  best <- ref(case$set, case$name)
  gap <- if (length(best) == 1 && result$is_feasible) 100 * (distance - best) / best else NA
  gaps[[case$set]] <- c(gaps[[case$set]], gap)
  cat(sprintf("%-8s %-14s %12.2f %8d %8.2f %10.0f%s\n", case$set, case$name, distance,
              s$num_routes, gap, result$iterations / result$elapsed / threads,
              if (result$is_feasible) "" else "  (infeasible)"))
}
for (set in names(gaps)) cat(sprintf("mean gap %-8s %6.2f %%\n", set, mean(gaps[[set]])))
