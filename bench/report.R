# Reporting benchmark: the cost of reading a solved solution back.
#
#   Rscript bench/report.R [clients] [seconds]
#
# Builds a random instance of that many clients from coordinates, solves it
# briefly, then times as.data.frame(), summary(), format() and plot() (to a
# PNG file) of the solution, and prints the process's peak memory after each
# step. Reporting should read the solution's own stops, so its times grow
# with the stops and the peak stays where the solve left it.
suppressPackageStartupMessages(library(nalto))
args <- commandArgs(trailingOnly = TRUE)
n <- if (length(args) >= 1) as.integer(args[[1]]) else 10000L
seconds <- if (length(args) >= 2) as.numeric(args[[2]]) else 2

# Peak resident size of this process so far, in MB (Linux only).
peak_mb <- function() {
  if (!file.exists("/proc/self/status")) return(NA_real_)
  line <- grep("^VmHWM:", readLines("/proc/self/status"), value = TRUE)
  as.numeric(gsub("[^0-9]", "", line)) / 1024
}

# Wall and CPU seconds of one step; the machine may be shared.
step <- function(label, expr) {
  t <- system.time(value <- force(expr))
  cat(sprintf("%-16s %8.2f %8.2f %10.0f\n", label, t[["elapsed"]],
              t[["user.self"]] + t[["sys.self"]], peak_mb()))
  invisible(value)
}

set.seed(1)
clients <- data.frame(x = runif(n, 0, 10000), y = runif(n, 0, 10000),
                      delivery = sample(1:10, n, replace = TRUE))
cat(sprintf("%d clients, solve %.1f s\n", n, seconds))
cat(sprintf("%-16s %8s %8s %10s\n", "step", "wall (s)", "cpu (s)", "peak (MB)"))
problem <- step("problem_data", problem_data(
  data.frame(x = 5000, y = 5000), clients,
  data.frame(num_available = n, capacity = 100)))
result <- step("solve", solve(problem, time_limit = seconds, progress = FALSE))
sol <- result$solution
stops <- step("as.data.frame", as.data.frame(sol))
step("summary", summary(sol))
step("format", format(sol))
step("summary(result)", summary(result))
png <- tempfile(fileext = ".png")
step("plot", {
  grDevices::png(png, width = 1200, height = 1000)
  plot(sol)
  grDevices::dev.off()
})
step("plot(problem)", {
  grDevices::png(png, width = 1200, height = 1000)
  plot(problem)
  grDevices::dev.off()
})
unlink(png)
cat(sprintf("%d routes, %d stops\n", length(unique(stops$route)), nrow(stops)))
