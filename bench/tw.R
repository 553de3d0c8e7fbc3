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
