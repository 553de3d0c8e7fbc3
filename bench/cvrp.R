# Whole-run benchmark on CVRPLIB X instances.
#
#   Rscript bench/cvrp.R [instance-dir] [runs] [instance names...]
#
# For each instance: rounded Euclidean distances, a random solution, one
# exhaustive local search, then `runs` perturbation runs (perturbation 1 to
# 25, shuffle on) keeping the better solution each time. Prints clients, the
# time of the exhaustive run, runs per second, the final cost and its gap to
# the best known value of bks.csv.
suppressPackageStartupMessages(library(nalto))

args <- commandArgs(trailingOnly = TRUE)
root <- if (length(args) >= 1) args[[1]] else file.path("..", "shared", "instances")
runs <- if (length(args) >= 2) as.integer(args[[2]]) else 1000L
wanted <- if (length(args) >= 3) args[-(1:2)] else NULL

read_vrp <- function(path) {
  lines <- trimws(readLines(path))
  field <- function(name) {
    line <- grep(paste0("^", name, "\\s*:"), lines, value = TRUE)[1]
    trimws(sub("^[^:]*:", "", line))
  }
  n <- as.integer(field("DIMENSION"))
  section <- function(name) {
    start <- match(name, sub("\\s.*$", "", lines))
    rows <- strsplit(lines[start + seq_len(n)], "\\s+")
    do.call(rbind, lapply(rows, as.numeric))
  }
  coords <- section("NODE_COORD_SECTION")
  demand <- section("DEMAND_SECTION")
  list(name = field("NAME"), capacity = as.numeric(field("CAPACITY")),
       x = coords[, 2], y = coords[, 3], demand = demand[, 2])
}

build <- function(inst) {
  n <- length(inst$x)
  d <- round(sqrt(outer(inst$x, inst$x, "-")^2 + outer(inst$y, inst$y, "-")^2))
  problem_data(
    depots = data.frame(x = inst$x[1], y = inst$y[1]),
    clients = data.frame(x = inst$x[-1], y = inst$y[-1], delivery = inst$demand[-1]),
    vehicle_types = data.frame(num_available = n - 1, capacity = inst$capacity),
    distance = d, duration = d
  )
}

bks <- read.csv(file.path(root, "bks.csv"))
files <- sort(list.files(file.path(root, "X"), pattern = "\\.vrp$", full.names = TRUE))
if (!is.null(wanted)) files <- files[sub("\\.vrp$", "", basename(files)) %in% wanted]
sizes <- as.integer(sub("^X-n([0-9]+)-.*$", "\\1", basename(files)))
files <- files[order(sizes)]

cat(sprintf("%-14s %7s %10s %9s %10s %8s\n", "instance", "clients", "exh. (s)", "runs/s", "cost", "gap %"))
for (file in files) {
  inst <- read_vrp(file)
  problem <- build(inst)
  # Penalties high enough that the best solution found is feasible.
  ce <- cost_evaluator(load_penalties = 1000, tw_penalty = 1000, dist_penalty = 1000)
  ls <- local_search(problem, num_neighbours = 40L, seed = 42L,
                     min_perturbations = 1L, max_perturbations = 25L)

  sol <- random_solution(problem, rng(42L))
  t0 <- proc.time()[["elapsed"]]
  best <- improve(ls, sol, ce, exhaustive = TRUE, shuffle = FALSE)
  t_exh <- proc.time()[["elapsed"]] - t0
  best_cost <- penalised_cost(ce, best)

  t0 <- proc.time()[["elapsed"]]
  for (i in seq_len(runs)) {
    cand <- improve(ls, best, ce, exhaustive = FALSE, shuffle = TRUE)
    cost <- penalised_cost(ce, cand)
    if (cost < best_cost) {
      best <- cand
      best_cost <- cost
    }
  }
  t_runs <- proc.time()[["elapsed"]] - t0

  s <- solution_summary(best)
  ref <- bks$bks[bks$set == "X" & bks$instance == inst$name]
  gap <- if (length(ref) == 1 && s$is_feasible) 100 * (s$distance - ref) / ref else NA
  cat(sprintf("%-14s %7d %10.3f %9.1f %10.0f %8.2f%s\n", inst$name, length(inst$x) - 1L,
              t_exh, runs / t_runs, s$distance, gap, if (s$is_feasible) "" else "  (infeasible)"))
}
