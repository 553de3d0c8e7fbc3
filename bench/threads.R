# One solve on 1 and 2 threads (and 4 and 8 where the machine has the
# cores) at the same time limits, every shared instance in a process of its
# own: the gap, iterations per second per thread and the peak memory.
#
#   Rscript bench/threads.R [instance-dir] [seconds, comma-separated] [seed] [instance names...]
#
# Instances by name as bench/solve.R takes them; by default one of each
# set and size. Prints one line per instance, time and thread count.
args <- commandArgs(trailingOnly = TRUE)
root <- if (length(args) >= 1) args[[1]] else file.path("..", "shared", "instances")
seconds <- strsplit(if (length(args) >= 2) args[[2]] else "10,20", ",")[[1]]
seed <- if (length(args) >= 3) args[[3]] else "1"
wanted <- if (length(args) >= 4) args[-(1:3)] else
  c("X-n101-k25", "X-n401-k29", "X-n801-k40", "R101", "RC1_2_1", "lr101", "LR1_2_1")
here <- dirname(sub("^--file=", "", grep("^--file=", commandArgs(), value = TRUE)))
# NALTO_BENCH_MAX_THREADS caps the counts where the system reports more cores
# than the machine gives.
cores <- min(future::availableCores(),
             as.integer(Sys.getenv("NALTO_BENCH_MAX_THREADS", "1024")))
counts <- c(1L, 2L, 4L, 8L)
counts <- counts[counts <= max(2L, cores)]

cat(sprintf("%-12s %6s %7s %12s %8s %10s %10s\n", "instance", "time", "threads", "distance",
            "gap %", "iter/s/t", "peak MB"))
for (name in wanted) for (t in seconds) for (k in counts) {
  log <- tempfile()
  out <- system2("/usr/bin/time", c("-f", "%M", "-o", log, "Rscript", file.path(here, "solve.R"),
                                    root, t, seed, paste0("--threads=", k), name),
                 stdout = TRUE, stderr = FALSE)
  line <- grep(paste0(" ", name, " "), out, value = TRUE, fixed = TRUE)
  if (length(line) == 0L) next
  fields <- strsplit(trimws(line[1]), " +")[[1]]
  peak <- as.numeric(readLines(log)[1]) / 1024
  cat(sprintf("%-12s %6s %7d %12s %8s %10s %10.0f\n", name, t, k, fields[3], fields[5], fields[6],
              peak))
}
