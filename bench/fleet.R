# Fleet benchmark: instances where vehicles come first, read as users read
# them (read_li_lim(), read_solomon(convention = "hierarchical")), and X
# for the distance of capacitated routing. One solve per instance, time and
# seed; prints vehicles against the best known fleet, the distance and its
# gap to the best known value (hierarchical: compare only at equal
# vehicles), then per set and time the instances at the best known fleet
# and the vehicles above it.
#
#   Rscript bench/fleet.R [instance-dir] [seconds, comma-separated] [seeds, comma-separated]
#                         [--sets=li_lim,homberger,X] [instance names...]
args <- commandArgs(trailingOnly = TRUE)
sets <- sub("^--sets=", "", grep("^--sets=", args, value = TRUE))
sets <- if (length(sets) == 0L) c("li_lim", "homberger") else strsplit(sets, ",")[[1]]
args <- grep("^--sets=", args, value = TRUE, invert = TRUE)
root <- if (length(args) >= 1) args[[1]] else file.path("..", "shared", "instances")
seconds <- as.numeric(strsplit(if (length(args) >= 2) args[[2]] else "10", ",")[[1]])
seeds <- as.integer(strsplit(if (length(args) >= 3) args[[3]] else "1", ",")[[1]])
wanted <- if (length(args) >= 4) args[-(1:3)] else NULL
here <- dirname(sub("^--file=", "", grep("^--file=", commandArgs(), value = TRUE)))
source(file.path(here, "common.R"))

bks <- read.csv(file.path(root, "bks.csv"))
hier <- read.csv(file.path(root, "rich", "vrptw_bks.csv"))
# The best known fleets of the hierarchical values, from the notes of bks.csv.
fleet_of <- function(note) {
  n <- regmatches(note, regexpr("[0-9]+(?= vehicles)|(?<=vehicles=)[0-9]+", note, perl = TRUE))
  if (length(n) == 0L) NA_integer_ else as.integer(n)
}

cases <- list()
add <- function(set, file, build, best, vehicles, scale) {
  cases[[length(cases) + 1L]] <<- list(set = set, name = sub("\\.[a-z]+$", "", basename(file)),
                                       build = build, best = best, vehicles = vehicles,
                                       scale = scale)
}
if ("li_lim" %in% sets) for (file in list.files(file.path(root, "li_lim"), full.names = TRUE)) local({
  file <- file
  row <- bks[bks$set == "li_lim" & bks$instance == sub("\\.txt$", "", basename(file)), ]
  add("li_lim", file, function() suppressMessages(read_li_lim(file)), row$bks,
      fleet_of(row$objective_note), 1000)
})
if ("homberger" %in% sets) for (file in list.files(file.path(root, "homberger"), full.names = TRUE)) local({
  file <- file
  row <- hier[hier$instance == sub("\\.txt$", "", basename(file)), ]
  add("homberger", file, function() read_solomon(file, convention = "hierarchical"),
      row$bks_hier, row$hier_vehicles, 1000)
})
if ("X" %in% sets) for (file in list.files(file.path(root, "X"), full.names = TRUE)) local({
  file <- file
  row <- bks[bks$set == "X" & bks$instance == sub("\\.vrp$", "", basename(file)), ]
  add("X", file, function() build_vrp(read_vrp(file)), row$bks, NA_integer_, 1)
})
if (!is.null(wanted)) cases <- Filter(function(case) case$name %in% wanted, cases)

cat(sprintf("%-10s %-12s %6s %5s %8s %8s %12s %8s %10s\n", "set", "instance", "time", "seed",
            "vehicles", "best", "distance", "gap %", "iter/s"))
rows <- list()
for (case in cases) {
  problem <- case$build()
  for (t in seconds) for (seed in seeds) {
    result <- solve(problem, time_limit = t, seed = seed, progress = FALSE)
    s <- solution_summary(result$solution)
    distance <- s$distance / case$scale
    gap <- if (result$is_feasible) 100 * (distance - case$best) / case$best else NA
    rows[[length(rows) + 1L]] <- data.frame(set = case$set, instance = case$name, time = t,
                                            seed = seed, vehicles = s$num_routes,
                                            best = case$vehicles, gap = gap)
    cat(sprintf("%-10s %-12s %6g %5d %8d %8s %12.2f %8.2f %10.0f%s\n", case$set, case$name, t,
                seed, s$num_routes, format(case$vehicles), distance, gap,
                result$iterations / result$elapsed, if (result$is_feasible) "" else "  (infeasible)"))
  }
}
rows <- do.call(rbind, rows)
for (set in unique(rows$set)) for (t in seconds) {
  r <- rows[rows$set == set & rows$time == t, ]
  if (all(is.na(r$best))) {
    cat(sprintf("%-10s %6gs: mean gap %.2f %% over %d solves\n", set, t, mean(r$gap), nrow(r)))
  } else {
    cat(sprintf("%-10s %6gs: %d of %d solves at the best known fleet, %d vehicles above it\n",
                set, t, sum(r$vehicles <= r$best), nrow(r), sum(pmax(r$vehicles - r$best, 0))))
  }
}
