# The path of the "Getting started" vignette: reads the bundled CVRPLIB
# instance X-n101-k25, solves it for two seconds, shows the routes as a data
# frame and saves the plot of the best solution as a PNG.
library(nalto)

path <- system.file("extdata", "X-n101-k25.vrp", package = "nalto")
problem <- read_vrplib(path)
print(problem)

result <- solve(problem, time_limit = 2, seed = 1L, progress = interactive())
print(result)

best <- result$solution
print(summary(best))
stops <- as.data.frame(best)
print(head(stops, 10))

args <- commandArgs(trailingOnly = TRUE)
png_file <- if (length(args) >= 1) args[[1]] else file.path(tempdir(), "nalto-solution.png")
grDevices::png(png_file, width = 800, height = 800)
plot(best)
invisible(grDevices::dev.off())
cat("Plot of the best solution saved to", normalizePath(png_file), "\n")
