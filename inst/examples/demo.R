# Builds the bundled example instance, prints its summary and solves it.
library(nalto)

path <- system.file("extdata", "small_instance.csv", package = "nalto")
sites <- read.csv(path)
depots <- sites[sites$kind == "depot", c("x", "y", "tw_early", "tw_late", "service")]
clients <- sites[sites$kind == "client", c("x", "y", "delivery", "service", "tw_early", "tw_late")]

vehicles <- data.frame(num_available = 3, capacity = 25)

# Distances (and durations) are the Euclidean distances, rounded.
problem <- problem_data(depots, clients, vehicles)
print(problem)
str(problem_summary(problem))

# Solve it: the native solver, two seconds, with a progress bar when
# interactive.
result <- solve(problem, time_limit = 2, seed = 1L)
print(result)
best <- result$solution
for (route in solution_routes(best)) {
  stops <- route$idx[route$type == 1L]
  cat(sprintf("vehicle type %d: depot -> clients %s -> depot (distance %g, duration %g)\n",
              route$vehicle_type, paste(stops, collapse = " "), route$distance, route$duration))
}
