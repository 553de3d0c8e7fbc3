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

read_vrp <- function(path) {
  lines <- trimws(readLines(path))
  field <- function(name) {
    line <- grep(paste0("^", name, "\\s*:"), lines, value = TRUE)[1]
    trimws(sub("^[^:]*:", "", line))
  }
  n <- as.integer(field("DIMENSION"))
  section <- function(name) {
    start <- match(name, sub("\\s.*$", "", lines))
    rows <- strsplit(lines[start + seq_len(n)], "\\s+")
    do.call(rbind, lapply(rows, as.numeric))
  }
  coords <- section("NODE_COORD_SECTION")
  demand <- section("DEMAND_SECTION")
  list(name = field("NAME"), capacity = as.numeric(field("CAPACITY")),
       x = coords[, 2], y = coords[, 3], demand = demand[, 2])
}

build <- function(inst) {
  n <- length(inst$x)
  d <- round(sqrt(outer(inst$x, inst$x, "-")^2 + outer(inst$y, inst$y, "-")^2))
  problem_data(
    depots = data.frame(x = inst$x[1], y = inst$y[1]),
    clients = data.frame(x = inst$x[-1], y = inst$y[-1], delivery = inst$demand[-1]),
    vehicle_types = data.frame(num_available = n - 1, capacity = inst$capacity),
    distance = d, duration = d
  )
}

bks <- read.csv(file.path(opts$root, "bks.csv"))
files <- sort(list.files(file.path(opts$root, "X"), pattern = "\\.vrp$", full.names = TRUE))
if (!is.null(opts$wanted)) files <- files[sub("\\.vrp$", "", basename(files)) %in% opts$wanted]
sizes <- as.integer(sub("^X-n([0-9]+)-.*$", "\\1", basename(files)))
files <- files[order(sizes)]

bench_header()
for (file in files) {
  inst <- read_vrp(file)
  result <- bench_solve(build(inst), opts$runs)
  bench_report(inst$name, length(inst$x) - 1L, result,
               bks$bks[bks$set == "X" & bks$instance == inst$name])
}
