# Reads a generated VRPLIB instance of many locations and reports the time
# of read_vrplib() and the process's peak resident size.
#
#   Rscript bench/read.R [locations, default 20001] [seed, default 1]
#
# The file has EUC_2D coordinates, uniform on a 1000 x 1000 grid, demands
# from 1 to 100 and the depot at node 1; it is written to a temporary file,
# outside the timing.
suppressPackageStartupMessages(library(nalto))
args <- commandArgs(trailingOnly = TRUE)
n <- as.integer(if (length(args) >= 1L) args[1L] else 20001L)
seed <- as.integer(if (length(args) >= 2L) args[2L] else 1L)

peak_mb <- function() {
  status <- readLines("/proc/self/status")
  as.numeric(gsub("[^0-9]", "", grep("^VmHWM:", status, value = TRUE))) / 1024
}

set.seed(seed)
path <- tempfile(fileext = ".vrp")
writeLines(c(sprintf("NAME : generated-n%d", n), "TYPE : CVRP", sprintf("DIMENSION : %d", n),
             "EDGE_WEIGHT_TYPE : EUC_2D", "CAPACITY : 1000", "NODE_COORD_SECTION",
             sprintf("%d\t%d\t%d", seq_len(n), sample(0:1000, n, TRUE), sample(0:1000, n, TRUE)),
             "DEMAND_SECTION", sprintf("%d %d", seq_len(n), c(0L, sample(1:100, n - 1L, TRUE))),
             "DEPOT_SECTION", "1", "-1", "EOF"), path)
before <- peak_mb()
elapsed <- system.time(problem <- read_vrplib(path))[["elapsed"]]
cat(sprintf("locations %d | file %.1f MB | read_vrplib %.2f s | peak %.0f MB (%.0f MB before reading) | matrix %.0f MB\n",
            n, file.size(path) / 2^20, elapsed, peak_mb(), before, 8 * as.double(n)^2 / 2^20))
