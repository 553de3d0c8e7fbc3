# Where a solve's time and memory go: the solver's own (native) time as a
# share of the wall time of solve(), and the process size sampled every
# quarter second through the progress callback.
#
#   Rscript bench/overhead.R [instance-dir] [seconds] [instance names...]
#
# Prints per instance the wall and native seconds, the native share, the
# process size after the problem is built, after the first 5 seconds and at
# the end, and the peak (VmHWM), in MB.
source(file.path(dirname(sub("^--file=", "", grep("^--file=", commandArgs(), value = TRUE))),
                 "common.R"))
args <- commandArgs(trailingOnly = TRUE)
root <- if (length(args) >= 1) args[[1]] else file.path("..", "shared", "instances")
seconds <- if (length(args) >= 2) as.numeric(args[[2]]) else 10
wanted <- if (length(args) >= 3) args[-(1:2)] else c("X-n200-k36", "X-n1001-k43")

status_mb <- function(field) {
  line <- grep(paste0("^", field, ":"), readLines("/proc/self/status"), value = TRUE)
  as.numeric(gsub("[^0-9]", "", line)) / 1024
}

cat(sprintf("%-12s %8s %8s %8s %9s %9s %9s %9s\n", "instance", "wall s", "native s",
            "share %", "built MB", "5 s MB", "end MB", "peak MB"))
for (name in wanted) {
  problem <- build_vrp(read_vrp(file.path(root, "X", paste0(name, ".vrp"))))
  gc()
  built <- status_mb("VmRSS")
  samples <- data.frame(elapsed = numeric(0), rss = numeric(0))
  report <- function(iteration, elapsed, current, best, feasible) {
    samples[nrow(samples) + 1L, ] <<- c(elapsed, status_mb("VmRSS"))
    FALSE
  }
  params <- nalto:::solver_params(time_limit = seconds)
  wall <- system.time(
    out <- nalto:::nalto_solve(nalto:::handle_of(problem, "nalto_problem_data"), NULL, params,
                               1L, report)
  )[["elapsed"]]
  early <- samples$rss[which.min(abs(samples$elapsed - 5))]
  cat(sprintf("%-12s %8.2f %8.2f %8.1f %9.1f %9.1f %9.1f %9.1f\n", name, wall, out$elapsed,
              100 * out$elapsed / wall, built, early, status_mb("VmRSS"), status_mb("VmHWM")))
}
