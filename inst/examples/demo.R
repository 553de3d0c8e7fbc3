# Builds the bundled example instance and prints its summary.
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
