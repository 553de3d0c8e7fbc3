# Builds the bundled example instance, prints its summary and solves it.
library(nalto)

path <- system.file("extdata", "small_instance.csv", package = "nalto")
sites <- read.csv(path)
depots <- sites[sites$kind == "depot", c("x", "y", "tw_early", "tw_late", "service")]
clients <- sites[sites$kind == "client", c("x", "y", "delivery", "service", "tw_early", "tw_late")]

xy <- as.matrix(rbind(depots[, c("x", "y")], clients[, c("x", "y")]))
distance <- round(as.matrix(dist(xy)))
vehicles <- data.frame(num_available = 3, capacity = 25)

problem <- problem_data(depots, clients, vehicles, distance)
print(problem)
str(problem_summary(problem))

# Solve it: a random start, one exhaustive local search, then perturbation
# runs that keep the better solution.
ce <- cost_evaluator(load_penalties = 100, tw_penalty = 100, dist_penalty = 100)
ls <- local_search(problem, num_neighbours = 8L, seed = 1L)
best <- improve(ls, random_solution(problem, rng(1L)), ce, exhaustive = TRUE)
for (i in 1:200) {
  candidate <- improve(ls, best, ce, exhaustive = FALSE, shuffle = TRUE)
  if (penalised_cost(ce, candidate) < penalised_cost(ce, best)) best <- candidate
}
print(best)
for (route in solution_routes(best)) {
  stops <- route$idx[route$type == 1L]
  cat(sprintf("vehicle type %d: depot -> clients %s -> depot (distance %g, duration %g)\n",
              route$vehicle_type, paste(stops, collapse = " "), route$distance, route$duration))
}
