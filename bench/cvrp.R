# Whole-run benchmark on CVRPLIB X instances.
#
#   Rscript bench/cvrp.R [instance-dir] [runs] [instance names...]
#
# Rounded Euclidean distances, one vehicle per client. Prints clients, the
# time of the exhaustive run, runs per second, the final distance, the
# vehicles used and the gap to the best known value of bks.csv.
source(file.path(dirname(sub("^--file=", "", grep("^--file=", commandArgs(), value = TRUE))),
                 "common.R"))
opts <- bench_args()

bks <- read.csv(file.path(opts$root, "bks.csv"))
files <- sort(list.files(file.path(opts$root, "X"), pattern = "\\.vrp$", full.names = TRUE))
if (!is.null(opts$wanted)) files <- files[sub("\\.vrp$", "", basename(files)) %in% opts$wanted]
sizes <- as.integer(sub("^X-n([0-9]+)-.*$", "\\1", basename(files)))
files <- files[order(sizes)]

bench_header()
for (file in files) {
  inst <- read_vrp(file)
  result <- bench_solve(build_vrp(inst), opts$runs)
  bench_report(inst$name, length(inst$x) - 1L, result,
               bks$bks[bks$set == "X" & bks$instance == inst$name])
}
