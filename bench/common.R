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
