# Whole runs on the rich Solomon and Gehring & Homberger instances (skills,
# two windows for some clients, stop limits), made by the shared
# rich/make_rich.py, each solution checked by rich/check_rich.py, against a
# widely used open routing engine's figures at its own time.
#
#   Rscript bench/rich.R [--breaks] [instance-dir] [times] [seed] [instance names...]
#
# With --breaks, the variant with one break per vehicle type (make_rich.py
# --breaks), checked by the en-route rule of breaks (--vroom-breaks), against
# the engine's figures for that variant.
# `times` is a comma-separated list of seconds, where "engine" is the
# engine's own time on the instance (default "engine,10,60"). Prints one
# line per instance and time: distance (file units), routes, the check's
# verdict, and the gap to the engine's distance; then the mean gap per time.
suppressPackageStartupMessages(library(nalto))
args <- commandArgs(trailingOnly = TRUE)
with_breaks <- "--breaks" %in% args
args <- setdiff(args, "--breaks")
variant <- if (with_breaks) "breaks" else "plain"
root <- if (length(args) >= 1) args[[1]] else file.path("..", "shared", "instances")
times <- strsplit(if (length(args) >= 2) args[[2]] else "engine,10,60", ",")[[1]]
seed <- if (length(args) >= 3) as.integer(args[[3]]) else 1L
wanted <- if (length(args) >= 4) args[-(1:3)] else NULL
rich <- file.path(root, "rich")

# The engine's figures: the README's table, for the variant.
engine_table <- function() {
  pattern <- sprintf("^\\| [A-Z0-9_]+ \\| %s \\|", variant)
  lines <- grep(pattern, readLines(file.path(rich, "README.md")), value = TRUE)
  cells <- lapply(strsplit(lines, "\\|"), function(x) trimws(x[-1]))
  data.frame(instance = vapply(cells, `[`, "", 1), routes = as.integer(vapply(cells, `[`, "", 3)),
             distance = as.double(vapply(cells, `[`, "", 4)),
             seconds = as.double(vapply(cells, `[`, "", 5)))
}

source_file <- function(name) {
  set <- if (grepl("_", name)) "homberger" else "solomon"
  file.path(root, set, paste0(name, ".txt"))
}

# An instance directory as a problem: times x 10 as the distances (DIMACS).
rich_problem <- function(dir) {
  depots <- read.csv(file.path(dir, "depots.csv"))
  clients <- read.csv(file.path(dir, "clients.csv"), colClasses = c(skills = "character"))
  vehicles <- read.csv(file.path(dir, "vehicles.csv"), colClasses = c(skills = "character"))
  ten <- function(v) v * 10
  two <- !is.na(clients$tw2_early)
  early <- lapply(seq_len(nrow(clients)), function(i) ten(c(clients$tw_early[i], if (two[i]) clients$tw2_early[i])))
  late <- lapply(seq_len(nrow(clients)), function(i) ten(c(clients$tw_late[i], if (two[i]) clients$tw2_late[i])))
  split_skills <- function(s) lapply(s, function(x) if (is.na(x) || x == "") character() else strsplit(x, ";")[[1]])
  cl <- data.frame(x = clients$x, y = clients$y, delivery = clients$delivery,
                   service = ten(clients$service))
  cl$tw_early <- I(early)
  cl$tw_late <- I(late)
  cl$skills <- I(split_skills(clients$skills))
  vt <- data.frame(num_available = vehicles$num_available, capacity = vehicles$capacity,
                   tw_early = ten(vehicles$tw_early), tw_late = ten(vehicles$tw_late),
                   max_stops = vehicles$max_stops)
  vt$skills <- I(split_skills(vehicles$skills))
  breaks <- NULL
  if (file.exists(file.path(dir, "breaks.csv"))) {
    b <- read.csv(file.path(dir, "breaks.csv"))
    breaks <- data.frame(vehicle_type = b$vehicle_type, tw_early = ten(b$tw_early),
                         tw_late = ten(b$tw_late), duration = ten(b$duration))
  }
  problem_data(data.frame(x = depots$x, y = depots$y, tw_early = ten(depots$tw_early),
                          tw_late = ten(depots$tw_late)),
               cl, vt, scale = 10, rounding = "truncate", breaks = breaks)
}

# The routes as check_rich.py reads them (rows from 1, times x 10).
routes_json <- function(solution, path) {
  stops <- as.data.frame(solution)
  served <- stops$kind %in% c("client", "break")
  routes <- split(stops[served, ], stops$route[served])
  text <- vapply(routes, function(r) {
    sprintf('{"vehicle_type": %d, "stops": [%s]}', r$vehicle_type[1],
            paste(sprintf('{"kind": "%s", "id": %d, "service_start": %.0f}', r$kind, r$id,
                          r$service_start),
                  collapse = ", "))
  }, "")
  writeLines(paste0("[", paste(text, collapse = ",\n"), "]"), path)
}

engine <- engine_table()
if (!is.null(wanted)) engine <- engine[engine$instance %in% wanted, ]
work <- tempfile("rich")
dir.create(work)
cat(sprintf("%-8s %7s %9s %6s %9s %6s %8s %s\n", "instance", "time", "distance", "routes",
            "engine", "routes", "gap", "check"))
gaps <- list()
for (i in seq_len(nrow(engine))) {
  name <- engine$instance[i]
  dir <- file.path(work, name)
  system2("python3", c(file.path(rich, "make_rich.py"), source_file(name), dir, "1",
                       if (with_breaks) "--breaks"), stdout = FALSE)
  problem <- rich_problem(dir)
  for (t in times) {
    limit <- if (t == "engine") engine$seconds[i] else as.double(t)
    result <- suppressWarnings(solve(problem, time_limit = limit, seed = seed, progress = FALSE))
    path <- file.path(dir, sprintf("routes-%s.json", t))
    routes_json(result$solution, path)
    check <- suppressWarnings(system2("python3", c(file.path(rich, "check_rich.py"), dir, path,
                                                   if (with_breaks) "--vroom-breaks"),
                                      stdout = TRUE, stderr = FALSE))
    fields <- strsplit(check[length(check)], ",")[[1]]
    distance <- as.double(fields[3])
    gap <- 100 * (distance - engine$distance[i]) / engine$distance[i]
    gaps[[t]] <- c(gaps[[t]], gap)
    cat(sprintf("%-8s %7s %9.1f %6s %9.1f %6d %7.2f%% %s\n", name, t, distance, fields[2],
                engine$distance[i], engine$routes[i], gap, fields[1]))
  }
}
for (t in names(gaps)) cat(sprintf("mean gap at %s: %.2f%%\n", t, mean(gaps[[t]])))
