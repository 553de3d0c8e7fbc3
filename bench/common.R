# Shared by the whole-run benchmarks: one exhaustive local search from a
# random solution, then `runs` perturbation runs (perturbation 1 to 25,
# shuffle on) keeping the better solution each time.
suppressPackageStartupMessages(library(nalto))

bench_args <- function() {
  args <- commandArgs(trailingOnly = TRUE)
  list(root = if (length(args) >= 1) args[[1]] else file.path("..", "shared", "instances"),
       runs = if (length(args) >= 2) as.integer(args[[2]]) else 1000L,
       wanted = if (length(args) >= 3) args[-(1:2)] else NULL)
}

# Penalties high enough that the best solution found is feasible.
bench_evaluator <- function() {
  cost_evaluator(load_penalties = 1000, tw_penalty = 1000, dist_penalty = 1000)
}

bench_solve <- function(problem, runs, ce = bench_evaluator()) {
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
  list(best = best, summary = solution_summary(best), t_exh = t_exh,
       runs_per_s = runs / t_runs)
}

bench_header <- function() {
  cat(sprintf("%-14s %7s %10s %9s %12s %8s %8s\n", "instance", "stops", "exh. (s)",
              "runs/s", "distance", "vehicles", "gap %"))
}

# One line of results; `scale` turns the integer distance back into the
# units of the best known value.
bench_report <- function(name, clients, result, bks, scale = 1) {
  s <- result$summary
  distance <- s$distance / scale
  gap <- if (length(bks) == 1 && s$is_feasible) 100 * (distance - bks) / bks else NA
  cat(sprintf("%-14s %7d %10.3f %9.1f %12.2f %8d %8.2f%s\n", name, clients, result$t_exh,
              result$runs_per_s, distance, s$num_routes, gap,
              if (s$is_feasible) "" else "  (infeasible)"))
}

# Instance readers. X: rounded Euclidean distances, one vehicle per client.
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

build_vrp <- function(inst) {
  n <- length(inst$x)
  d <- round(sqrt(outer(inst$x, inst$x, "-")^2 + outer(inst$y, inst$y, "-")^2))
  problem_data(
    depots = data.frame(x = inst$x[1], y = inst$y[1]),
    clients = data.frame(x = inst$x[-1], y = inst$y[-1], delivery = inst$demand[-1]),
    vehicle_types = data.frame(num_available = n - 1, capacity = inst$capacity),
    distance = d, duration = d
  )
}

# Solomon under the pure-distance convention of its best known value: arcs
# truncated to one decimal and counted in tenths (times scaled alike),
# travel time equal to distance, one vehicle per client. Li & Lim keeps the
# file's fleet; its distances are in thousandths, rounded, and each vehicle
# may carry a fixed cost.
read_rows <- function(path, skip) {
  lines <- trimws(readLines(path))
  lines <- lines[-seq_len(skip)]
  lines <- lines[nzchar(lines)]
  do.call(rbind, lapply(strsplit(lines, "\\s+"), as.numeric))
}

euclid <- function(x, y) sqrt(outer(x, x, "-")^2 + outer(y, y, "-")^2)

solomon <- function(path) {
  rows <- read_rows(path, 9L)  # name, fleet and column headers
  capacity <- as.numeric(strsplit(trimws(readLines(path)[5]), "\\s+")[[1]][2])
  d <- floor(10 * euclid(rows[, 2], rows[, 3]))
  clients <- rows[-1, , drop = FALSE]
  problem_data(
    depots = data.frame(x = rows[1, 2], y = rows[1, 3], tw_early = 10 * rows[1, 5],
                        tw_late = 10 * rows[1, 6]),
    clients = data.frame(x = clients[, 2], y = clients[, 3], delivery = clients[, 4],
                         tw_early = 10 * clients[, 5], tw_late = 10 * clients[, 6],
                         service = 10 * clients[, 7]),
    vehicle_types = data.frame(num_available = nrow(clients), capacity = capacity,
                               tw_early = 10 * rows[1, 5], tw_late = 10 * rows[1, 6]),
    distance = d, duration = d
  )
}

li_lim <- function(path, fixed_cost = 0) {
  fleet <- as.numeric(strsplit(trimws(readLines(path)[1]), "\\s+")[[1]])
  rows <- read_rows(path, 1L)
  depot <- rows[1, ]
  pickups <- rows[rows[, 9] > 0, , drop = FALSE]
  deliveries <- rows[match(pickups[, 9], rows[, 1]), , drop = FALSE]
  # Locations: the depot, then each shipment's pickup and delivery.
  xs <- c(depot[2], as.vector(rbind(pickups[, 2], deliveries[, 2])))
  ys <- c(depot[3], as.vector(rbind(pickups[, 3], deliveries[, 3])))
  d <- round(1000 * euclid(xs, ys))
  problem_data(
    depots = data.frame(x = depot[2], y = depot[3], tw_early = 1000 * depot[5],
                        tw_late = 1000 * depot[6]),
    vehicle_types = data.frame(num_available = fleet[1], capacity = fleet[2],
                               tw_early = 1000 * depot[5], tw_late = 1000 * depot[6],
                               fixed_cost = fixed_cost),
    shipments = data.frame(
      pickup_x = pickups[, 2], pickup_y = pickups[, 3],
      delivery_x = deliveries[, 2], delivery_y = deliveries[, 3],
      pickup_tw_early = 1000 * pickups[, 5], pickup_tw_late = 1000 * pickups[, 6],
      pickup_service = 1000 * pickups[, 7],
      delivery_tw_early = 1000 * deliveries[, 5], delivery_tw_late = 1000 * deliveries[, 6],
      delivery_service = 1000 * deliveries[, 7], amount = pickups[, 4]),
    distance = d, duration = d
  )
}

