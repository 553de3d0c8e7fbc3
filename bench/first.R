# How soon a solve has an answer, how well it keeps its time limit, how much
# memory it takes and how close it gets: for every shared instance and a
# generated CVRP of 30,000 clients.
#
#   Rscript bench/first.R [instance-dir] [options] [instance names...]
#
#   --sets=X,solomon,homberger,li_lim,large,generated   sets to run (all)
#   --measures=first,wall,gap,memory                    what to measure (all)
#   --wall=1,10      time limits whose wall time is measured
#   --gaps=10,60     time limits of the gaps (all sets but large/generated)
#   --long=120       time limit of the memory solve, which gives the large gaps
#   --first=10       time limit of the solve that gives the first feasible
#   --seed=1         --generated=30000 (clients)   --out=FILE (CSV)
#   --mem-cap=GB     address space of a big instance's child (twice its budget)
#   --quick          1-2 s limits, to check the script
#
# Each time limit is solved once per instance and the solve serves every
# measure at that limit. Instances are built with the package's readers
# under the conventions of bench/solve.R: X and large rounded distances,
# Solomon and Gehring & Homberger distance only with truncated distances
# (DIMACS), Li & Lim vehicles first, then distance. The big instances (large,
# generated) are solved in child Rscripts under a memory cap, so that the
# parent stays small and the long solve's peak (VmHWM) is its own.
suppressPackageStartupMessages(library(nalto))
options(width = 200)

script <- normalizePath(sub("^--file=", "", grep("^--file=", commandArgs(), value = TRUE)[1]))
args <- commandArgs(trailingOnly = TRUE)
root <- if (length(args) >= 1 && !startsWith(args[[1]], "--")) args[[1]] else
  file.path("..", "shared", "instances")
args <- if (length(args) >= 1 && !startsWith(args[[1]], "--")) args[-1] else args

option <- function(name, default) {
  hit <- grep(paste0("^--", name, "(=|$)"), args, value = TRUE)
  if (length(hit) == 0L) return(default)
  value <- sub(paste0("^--", name, "=?"), "", hit[length(hit)])
  if (is.logical(default)) return(TRUE)
  if (is.numeric(default)) return(as.numeric(strsplit(value, ",")[[1]]))
  strsplit(value, ",")[[1]]
}
quick <- option("quick", FALSE)
all_sets <- c("X", "solomon", "homberger", "li_lim", "large", "generated")
cfg <- list(
  sets = option("sets", all_sets),
  measures = option("measures", c("first", "wall", "gap", "memory")),
  wall = option("wall", if (quick) c(1, 2) else c(1, 10)),
  gaps = option("gaps", if (quick) c(1, 2) else c(10, 60)),
  long = option("long", if (quick) 2 else 120),
  first = option("first", if (quick) 2 else 10),
  seed = as.integer(option("seed", 1)),
  generated = as.integer(option("generated", 30000)),
  mem_cap = option("mem-cap", numeric(0)),
  out = option("out", NULL),
  child = option("child", NULL)
)
wanted <- grep("^--", args, value = TRUE, invert = TRUE)
if (length(wanted) == 0L) wanted <- NULL

`%or%` <- function(a, b) if (is.null(a)) b else a
# The result's feasibility flag has been `is_feasible`; `feasible` is
# read first so the script survives a rename.
feasible_of <- function(result) isTRUE(result[["feasible"]] %or% result[["is_feasible"]])

status_kb <- function(field) {
  line <- grep(paste0("^", field, ":"), readLines("/proc/self/status"), value = TRUE)
  as.numeric(gsub("[^0-9]", "", line))
}

mem_available <- function() {
  line <- grep("^MemAvailable:", readLines("/proc/meminfo"), value = TRUE)
  as.numeric(gsub("[^0-9]", "", line)) * 1024
}

# ---- instances -------------------------------------------------------------

bks <- read.csv(file.path(root, "bks.csv"))
ref <- function(set, name) {
  row <- bks[bks$set == set & bks$instance == name, , drop = FALSE]
  if (nrow(row) != 1L) return(list(value = NA_real_, vehicles = NA_integer_))
  # Li & Lim notes give the vehicles as "vehicles=10" or "20 vehicles".
  note <- row$objective_note
  veh <- regmatches(note, regexpr("vehicles=[0-9]+|[0-9]+ vehicles", note))
  list(value = row$bks, vehicles = if (length(veh)) as.integer(gsub("[^0-9]", "", veh)) else NA)
}

# Uniform points on a 10,000 square around a central depot, demands 1 to 10
# and capacity 80: about 14 clients per route. Its own seed, so the instance
# does not change with the solve's.
generated_problem <- function(n) {
  set.seed(30000L)
  x <- runif(n, 0, 10000)
  y <- runif(n, 0, 10000)
  demand <- sample.int(10L, n, replace = TRUE)
  problem_data(data.frame(x = 5000, y = 5000),
               data.frame(x = x, y = y, delivery = demand),
               data.frame(num_available = n, capacity = 80))
}

# Locations from the file without building the problem, for the memory
# guard and the matrix bytes.
vrp_dimension <- function(path) {
  line <- grep("^DIMENSION", readLines(path, n = 20L), value = TRUE)[1]
  as.numeric(gsub("[^0-9]", "", sub("^[^:]*:", "", line)))
}

cases <- list()
add_case <- function(set, name, locations, build) {
  r <- ref(set, name)
  cases[[length(cases) + 1L]] <<- list(set = set, name = name, locations = locations,
                                       build = build, bks = r$value, bks_vehicles = r$vehicles)
}
dir_files <- function(dir, pattern) list.files(file.path(root, dir), pattern, full.names = TRUE)
for (file in dir_files("X", "\\.vrp$")) local({
  file <- file
  add_case("X", sub("\\.vrp$", "", basename(file)), vrp_dimension(file),
           function() read_vrplib(file))
})
for (set in c("solomon", "homberger")) for (file in dir_files(set, "\\.txt$")) local({
  file <- file
  add_case(set, sub("\\.txt$", "", basename(file)), NA,
           function() read_solomon(file, "dimacs"))
})
for (file in dir_files("li_lim", "\\.txt$")) local({
  file <- file
  add_case("li_lim", sub("\\.txt$", "", basename(file)), NA, function() read_li_lim(file))
})
for (file in dir_files("large", "\\.vrp$")) local({
  file <- file
  add_case("large", sub("\\.vrp$", "", basename(file)), vrp_dimension(file),
           function() read_vrplib(file))
})
local({
  n <- cfg$generated
  add_case("generated", sprintf("random-n%d", n), n + 1, function() generated_problem(n))
})
# Sets that are too big for the in-process gap solves: their gap comes from
# the long solve in a child process.
big_sets <- c("large", "generated")

lim <- function(x) paste0(format(x), "s")

# What the tables need of a result.
record_of <- function(result, limit, wall, scale) {
  s <- solution_summary(result$solution)
  h <- result$history
  first <- which(h$feasible)[1]  # NA when none: the lookups give NA
  list(limit = limit, wall = wall, elapsed = result$elapsed, feasible = feasible_of(result),
       distance = s$distance / scale, vehicles = s$num_routes,
       first_s = h$elapsed[first], first_iter = h$iteration[first])
}

# One record per time limit, the problem built before.
solve_at <- function(problem, limits) {
  lapply(limits, function(limit) {
    gc()
    wall <- system.time(
      result <- solve(problem, time_limit = limit, seed = cfg$seed, progress = FALSE)
    )[["elapsed"]]
    record_of(result, limit, wall, attr(problem, "scale") %or% 1)
  })
}

stops_of <- function(problem) {
  ps <- problem_summary(problem)
  ps$num_clients + 2L * ps$num_shipments
}

# The first timed solve must not pay for loading the package's code.
warm_up <- function() {
  invisible(solve(problem_data(data.frame(x = 0, y = 0), data.frame(x = 1:3, y = 0, delivery = 1),
                               data.frame(num_available = 3, capacity = 5)),
                  time_limit = 0.05, progress = FALSE))
}

# ---- big instances, in child processes ------------------------------------

# A child either solves at the given limits ("solves") or makes the long
# solve whose peak is measured ("long": building, solving, as.data.frame()
# of the solution, then VmHWM), and saves its record for the parent.
if (!is.null(cfg$child)) {
  case <- Filter(function(c) paste0(c$set, "/", c$name) == cfg$child, cases)[[1]]
  task <- option("task", "long")
  if (task == "solves") {
    warm_up()
    problem <- case$build()
    saveRDS(list(stops = stops_of(problem), solves = solve_at(problem, option("limits", 0))),
            cfg$out)
  } else {
    t0 <- proc.time()[["elapsed"]]
    problem <- case$build()
    built <- proc.time()[["elapsed"]] - t0
    wall <- system.time(
      result <- solve(problem, time_limit = cfg$long, seed = cfg$seed, progress = FALSE)
    )[["elapsed"]]
    frame <- as.data.frame(result$solution)
    long <- record_of(result, cfg$long, wall, attr(problem, "scale") %or% 1)
    saveRDS(list(stops = stops_of(problem), build_s = built, long = long, rows = nrow(frame),
                 peak = status_kb("VmHWM") * 1024),
            cfg$out)
  }
  quit(save = "no")
}

# Budget of the matrices an instance needs: one 8-byte matrix, since for
# VRPLIB and the generated CVRP durations equal distances.
matrix_bytes <- function(case) 8 * case$locations^2
budget_bytes <- function(case) 1.2 * matrix_bytes(case) + 300e6

# A child may take twice its budget (or --mem-cap GB), never more than the
# machine has free less 1 GB: the machine is shared, and a solver that
# overshoots is reported as failing under the cap rather than swapping
# others out.
mem_cap <- function(case) {
  cap <- if (length(cfg$mem_cap)) cfg$mem_cap * 1e9 else 2 * budget_bytes(case)
  min(cap, mem_available() - 1e9)
}

# The child's record, or why it has none: the cap, its exit status and last
# message (137 is a kill, usually the out-of-memory killer).
run_child <- function(case, task, limits = numeric(0)) {
  cap <- mem_cap(case)
  if (cap < matrix_bytes(case)) {
    return(list(failed = sprintf("%s skipped: %.1f GB free", task, mem_available() / 1e9)))
  }
  out <- tempfile(fileext = ".rds")
  err <- tempfile(fileext = ".txt")
  on.exit(unlink(c(out, err)))
  status <- system2("prlimit", c(sprintf("--as=%.0f", cap), file.path(R.home("bin"), "Rscript"),
                    shQuote(script), shQuote(root), paste0("--child=", case$set, "/", case$name),
                    paste0("--task=", task), paste0("--limits=", paste(limits, collapse = ",")),
                    paste0("--long=", cfg$long), paste0("--seed=", cfg$seed),
                    paste0("--generated=", cfg$generated), paste0("--out=", shQuote(out))),
                    stderr = err)
  if (status == 0 && file.exists(out)) return(readRDS(out))
  said <- if (file.exists(err)) trimws(readLines(err, warn = FALSE)) else character(0)
  said <- said[nzchar(said) & said != "Execution halted"]
  said <- paste(utils::tail(said, 2L), collapse = " ")
  list(failed = sprintf("%s failed under a %.1f GB cap (status %d%s)", task, cap / 1e9, status,
                        if (nzchar(said)) paste0(": ", said) else ""))
}

# ---- measuring -------------------------------------------------------------

if (!is.null(wanted)) cases <- Filter(function(c) c$name %in% wanted, cases)
cases <- Filter(function(c) c$set %in% cfg$sets, cases)
if (length(cases) == 0L) stop("No instance selected.")
measures <- cfg$measures

gap_of <- function(case, record) {
  if (record$feasible) 100 * (record$distance - case$bks) / case$bks else NA
}

measure <- function(case) {
  row <- list(set = case$set, instance = case$name, bks = case$bks)
  if (case$set == "li_lim") row$bks_vehicles <- case$bks_vehicles
  big <- case$set %in% big_sets
  notes <- character(0)
  limits <- c(if ("wall" %in% measures) cfg$wall,
              if ("gap" %in% measures && !big) cfg$gaps,
              if ("first" %in% measures) cfg$first)
  limits <- sort(unique(limits))
  if (length(limits) > 0L) {
    got <- if (big) run_child(case, "solves", limits) else {
      problem <- case$build()
      list(stops = stops_of(problem), solves = solve_at(problem, limits))
    }
    if (!is.null(got$failed)) notes <- c(notes, got$failed)
    row$stops <- got$stops
    for (r in got$solves) {
      if ("first" %in% measures && r$limit == cfg$first) {
        row$first_s <- r$first_s
        row$first_iter <- r$first_iter
      }
      if ("wall" %in% measures && r$limit %in% cfg$wall) {
        row[[paste0("wall_", lim(r$limit))]] <- r$wall
        row[[paste0("elapsed_", lim(r$limit))]] <- r$elapsed
        row[[paste0("feasible_", lim(r$limit))]] <- r$feasible
      }
      if ("gap" %in% measures && !big && r$limit %in% cfg$gaps) {
        row[[paste0("gap_", lim(r$limit))]] <- gap_of(case, r)
        row[[paste0("vehicles_", lim(r$limit))]] <- r$vehicles
      }
    }
  }
  if (big && any(c("memory", "gap") %in% measures)) {
    row$matrix_mb <- matrix_bytes(case) / 1e6
    row$budget_mb <- budget_bytes(case) / 1e6
    got <- run_child(case, "long")
    if (!is.null(got$failed)) {
      notes <- c(notes, got$failed)
    } else {
      row$stops <- got$stops
      row$build_s <- got$build_s
      # Named apart, so that a long limit equal to a wall limit keeps both.
      row[[paste0("long_wall_", lim(cfg$long))]] <- got$long$wall
      row[[paste0("long_feasible_", lim(cfg$long))]] <- got$long$feasible
      row$peak_mb <- got$peak / 1e6
      row$peak_share <- got$peak / budget_bytes(case)
      if (is.null(row$first_s)) row$first_s <- got$long$first_s
      if (!is.na(case$bks)) row[[paste0("gap_", lim(cfg$long))]] <- gap_of(case, got$long)
      row[[paste0("vehicles_", lim(cfg$long))]] <- got$long$vehicles
    }
  }
  if (length(notes)) row$note <- paste(notes, collapse = "; ")
  row
}

if (any(!vapply(cases, function(c) c$set %in% big_sets, TRUE))) warm_up()

# ---- reporting -------------------------------------------------------------

results_dir <- file.path(dirname(script), "results")
out <- cfg$out %or% file.path(results_dir, format(Sys.time(), "first-%Y%m%d-%H%M%S.csv"))
dir.create(dirname(out), showWarnings = FALSE, recursive = TRUE)

commit <- tryCatch(system2("git", c("-C", shQuote(dirname(script)), "describe", "--always", "--dirty"),
                           stdout = TRUE, stderr = FALSE), error = function(e) "", warning = function(e) "")
cat(sprintf("nalto %s (%s), seed %d, first at %s, wall at %s, gaps at %s, long %s%s\n",
            as.character(packageVersion("nalto")), paste(commit, collapse = ""), cfg$seed,
            lim(cfg$first), paste(lim(cfg$wall), collapse = "/"), paste(lim(cfg$gaps), collapse = "/"),
            lim(cfg$long), if (quick) " (quick)" else ""))

# Columns grouped by measure, whatever order the rows met them in.
column_order <- c("^set$", "^instance$", "^bks", "^stops$", "^first_", "^wall_", "^elapsed_", "^feasible_",
                  "^gap_", "^vehicles_", "^long_", "^build_s$", "^matrix_mb$", "^budget_mb$", "^peak_",
                  "^note$")
bind <- function(rows) {
  cols <- unique(unlist(lapply(rows, names)))
  rank <- vapply(cols, function(col) which(vapply(column_order, grepl, TRUE, col))[1], 0L)
  cols <- cols[order(rank, limit_of(cols))]
  as.data.frame(lapply(setNames(cols, cols), function(col) {
    unlist(lapply(rows, function(r) if (is.null(r[[col]])) NA else r[[col]]))
  }), stringsAsFactors = FALSE)
}

limit_of <- function(cols) suppressWarnings(as.numeric(sub("^.*_([0-9.]+)s$", "\\1", cols)))

# One printed table per set, with its means; Li & Lim gaps carry the
# vehicles above the best known count, since its objective puts them first.
# Only the columns the set's rows measured: an NA there means no answer
# (infeasible, none found), not "not measured".
print_set <- function(df, set, rows) {
  d <- df[df$set == set, , drop = FALSE]
  measured <- unique(unlist(lapply(Filter(function(r) r$set == set, rows), names)))
  d <- d[, names(d) %in% measured, drop = FALSE]
  num <- function(x, digits) {
    x[!is.na(x) & abs(x) < 0.5 * 10^-digits] <- 0  # no "-0.00"
    ifelse(is.na(x), "-", formatC(x, format = "f", digits = digits))
  }
  show <- data.frame(instance = c(d$instance, "mean"), check.names = FALSE)
  mean_of <- function(x) mean(x, na.rm = TRUE)
  for (col in setdiff(names(d), c("set", "instance", "note"))) {
    x <- d[[col]]
    show[[col]] <- if (is.logical(x)) {
      c(ifelse(is.na(x), "-", ifelse(x, "yes", "NO")), sprintf("%d/%d", sum(x, na.rm = TRUE), length(x)))
    } else if (col %in% c("stops", "first_iter") || startsWith(col, "vehicles_")) {
      c(num(x, 0), "")
    } else if (startsWith(col, "gap_") && set == "li_lim") {
      veh <- d[[sub("^gap_", "vehicles_", col)]] - d$bks_vehicles
      c(paste0(num(x, 2), ifelse(is.na(veh) | is.na(x), "", sprintf(" (%+d)", veh))),
        num(mean_of(x), 2))
    } else {
      digits <- if (startsWith(col, "gap_") || col == "peak_share") 2 else
        if (col %in% c("matrix_mb", "budget_mb", "peak_mb")) 0 else 3
      c(num(x, digits), num(mean_of(x), digits))
    }
  }
  if (!is.null(d$note)) show$note <- c(ifelse(is.na(d$note), "", d$note), "")
  show <- show[, !grepl("^(vehicles_|bks)", names(show)), drop = FALSE]
  cat(sprintf("\n== %s ==\n", set))
  print(show, row.names = FALSE, right = TRUE)
}
rows <- list()
for (case in cases) {
  rows[[length(rows) + 1L]] <- measure(case)
  # Written after every instance, so a stopped run keeps what it measured.
  write.csv(bind(rows), out, row.names = FALSE)
}
df <- bind(rows)
for (set in intersect(all_sets, unique(df$set))) print_set(df, set, rows)
cat(sprintf("\nfirst_s: elapsed of the first feasible row of the history (solve at %s); ",
            lim(cfg$first)),
    "wall_*: seconds around solve(), elapsed_*: the solver's own; peak_share: peak / budget ",
    "(1.2 x matrix + 300 MB)\nwritten to ", out, "\n", sep = "")
