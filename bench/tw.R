# Whole-run benchmark with time windows: one Solomon VRPTW instance and one
# Li & Lim pickup-and-delivery instance.
#
#   Rscript bench/tw.R [instance-dir] [runs]
#
# Solomon follows the pure-distance convention of its best known value:
# every arc is the Euclidean distance truncated to one decimal, counted in
# tenths (times scaled alike), travel time equals distance, one vehicle per
# client. Li & Lim keeps the file's fleet; its distances are in thousandths,
# rounded. Its best known value minimises vehicles first, so a shorter
# distance with more vehicles can show a negative gap.
source(file.path(dirname(sub("^--file=", "", grep("^--file=", commandArgs(), value = TRUE))),
                 "common.R"))
opts <- bench_args()

read_rows <- function(path, skip) {
  lines <- trimws(readLines(path))
  lines <- lines[-seq_len(skip)]
  lines <- lines[nzchar(lines)]
  do.call(rbind, lapply(strsplit(lines, "\\s+"), as.numeric))
}

euclid <- function(x, y) sqrt(outer(x, x, "-")^2 + outer(y, y, "-")^2)

solomon <- function(path) {
  rows <- read_rows(path, 9L)  # name, fleet and column headers
  capacity <- as.numeric(strsplit(trimws(readLines(path)[5]), "\\s+")[[1]][2])
  d <- floor(10 * euclid(rows[, 2], rows[, 3]))
  clients <- rows[-1, , drop = FALSE]
  problem_data(
    depots = data.frame(x = rows[1, 2], y = rows[1, 3], tw_early = 10 * rows[1, 5],
                        tw_late = 10 * rows[1, 6]),
    clients = data.frame(x = clients[, 2], y = clients[, 3], delivery = clients[, 4],
                         tw_early = 10 * clients[, 5], tw_late = 10 * clients[, 6],
                         service = 10 * clients[, 7]),
    vehicle_types = data.frame(num_available = nrow(clients), capacity = capacity,
                               tw_early = 10 * rows[1, 5], tw_late = 10 * rows[1, 6]),
    distance = d, duration = d
  )
}

li_lim <- function(path) {
  fleet <- as.numeric(strsplit(trimws(readLines(path)[1]), "\\s+")[[1]])
  rows <- read_rows(path, 1L)
  depot <- rows[1, ]
  pickups <- rows[rows[, 9] > 0, , drop = FALSE]
  deliveries <- rows[match(pickups[, 9], rows[, 1]), , drop = FALSE]
  # Locations: the depot, then each shipment's pickup and delivery.
  xs <- c(depot[2], as.vector(rbind(pickups[, 2], deliveries[, 2])))
  ys <- c(depot[3], as.vector(rbind(pickups[, 3], deliveries[, 3])))
  d <- round(1000 * euclid(xs, ys))
  problem_data(
    depots = data.frame(x = depot[2], y = depot[3], tw_early = 1000 * depot[5],
                        tw_late = 1000 * depot[6]),
    vehicle_types = data.frame(num_available = fleet[1], capacity = fleet[2],
                               tw_early = 1000 * depot[5], tw_late = 1000 * depot[6]),
    shipments = data.frame(
      pickup_x = pickups[, 2], pickup_y = pickups[, 3],
      delivery_x = deliveries[, 2], delivery_y = deliveries[, 3],
      pickup_tw_early = 1000 * pickups[, 5], pickup_tw_late = 1000 * pickups[, 6],
      pickup_service = 1000 * pickups[, 7],
      delivery_tw_early = 1000 * deliveries[, 5], delivery_tw_late = 1000 * deliveries[, 6],
      delivery_service = 1000 * deliveries[, 7], amount = pickups[, 4]),
    distance = d, duration = d
  )
}

bks <- read.csv(file.path(opts$root, "bks.csv"))
ref <- function(set, name) bks$bks[bks$set == set & bks$instance == name]

stops <- function(problem) {
  s <- problem_summary(problem)
  s$num_clients + 2L * s$num_shipments
}

bench_header()
r101 <- solomon(file.path(opts$root, "solomon", "R101.txt"))
bench_report("R101", stops(r101), bench_solve(r101, opts$runs), ref("solomon", "R101"), scale = 10)
lr101 <- li_lim(file.path(opts$root, "li_lim", "lr101.txt"))
bench_report("lr101", stops(lr101), bench_solve(lr101, opts$runs), ref("li_lim", "lr101"),
             scale = 1000)
