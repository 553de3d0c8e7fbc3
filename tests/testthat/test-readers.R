fixture <- function(name) system.file("extdata", name, package = "nalto", mustWork = TRUE)

# The arguments the problem was built from, named as the native columns,
# with the matrices of a problem built from coordinates computed again.
recipe_of <- function(problem) {
  r <- problem$recipe
  if (!is.null(r$metric)) {
    r$distance <- nalto:::coordinate_distances(r)
    r$duration <- nalto:::coordinate_distances(modifyList(r, list(scale = r$scale / r$speed)))
  }
  r
}

summary_of_problem <- function(problem) nalto:::nalto_problem_data_summary(problem$handle)

# Distance of a solution given as routes of (type, 0-based index) pairs.
route_distance <- function(problem, routes) {
  routes <- lapply(routes, function(r) list(type = as.integer(r[[1L]]), idx = as.integer(r[[2L]])))
  sol <- nalto:::nalto_solution_from_routes(problem$handle, routes, rep(0L, length(routes)))
  nalto:::nalto_solution_summary(sol)$distance
}

nint <- function(d) floor(d + 0.5)
euclid <- function(a, b) sqrt(sum((a - b)^2))

# A copy of a fixture with some lines changed (a named list: line number ->
# new text, NULL to drop the line) or appended.
edited <- function(name, changes = list(), append = character()) {
  lines <- readLines(fixture(name))
  for (at in names(changes)) lines[as.integer(at)] <- list(changes[[at]])
  lines <- c(unlist(lines), append)
  path <- tempfile(fileext = ".txt")
  writeLines(lines, path)
  path
}

written <- function(lines) {
  path <- tempfile(fileext = ".vrp")
  writeLines(lines, path)
  path
}

test_that("an EUC_2D VRPLIB instance keeps its nodes, demands and rounded distances", {
  problem <- read_vrplib(fixture("tiny-n6.vrp"))
  s <- summary_of_problem(problem)
  expect_identical(c(s$num_depots, s$num_clients, s$num_vehicles), c(1L, 5L, 5L))
  expect_false(s$has_time_windows)
  r <- recipe_of(problem)
  xy <- rbind(c(0, 0), c(3, 4), c(6, 0), c(0, 7), c(-2, -1), c(1, 1))
  expect_identical(r$client_x, xy[-1, 1])
  expect_identical(r$client_delivery, c(4, 3, 6, 2, 5))
  expect_identical(r$vehicle_capacity, 10)
  expected <- outer(1:6, 1:6, Vectorize(function(i, j) nint(euclid(xy[i, ], xy[j, ]))))
  expect_equal(r$distance, expected, ignore_attr = TRUE)
  expect_identical(r$duration, r$distance)
  # 5 + 5 + 6 and 7 + nint(8.25) + nint(3.61) + nint(1.41)
  expect_identical(route_distance(problem, list(list(c(1, 1), c(0, 1)),
                                                list(c(1, 1, 1), c(2, 3, 4)))), 36)
  expect_identical(attr(problem, "name"), "tiny-n6")
  expect_identical(attr(problem, "scale"), 1)
})

test_that("explicit weights are read in every triangle and matrix layout", {
  m <- matrix(c(0, 10, 20, 40, 10, 0, 30, 50, 20, 30, 0, 60, 40, 50, 60, 0), 4, 4)
  problem <- read_vrplib(fixture("tiny-explicit.vrp"))
  r <- recipe_of(problem)
  expect_equal(r$distance, m, ignore_attr = TRUE)
  expect_true(all(is.na(c(r$depot_x, r$client_x, r$client_y))))
  expect_identical(c(r$vehicle_num_available, r$vehicle_capacity), c(2L, 5))

  entries <- function(keep) unlist(lapply(1:4, function(i) m[i, keep(i, 1:4)]))
  layouts <- list(
    FULL_MATRIX = entries(function(i, j) j),
    LOWER_ROW = entries(function(i, j) j[j < i]),
    LOWER_DIAG_ROW = entries(function(i, j) j[j <= i]),
    UPPER_ROW = entries(function(i, j) j[j > i]),
    UPPER_DIAG_ROW = entries(function(i, j) j[j >= i]),
    UPPER_COL = entries(function(i, j) j[j < i]),
    LOWER_DIAG_COL = entries(function(i, j) j[j >= i])
  )
  for (format in names(layouts)) {
    path <- written(c("DIMENSION : 4", "CAPACITY : 5", "EDGE_WEIGHT_TYPE : EXPLICIT",
                      paste("EDGE_WEIGHT_FORMAT :", format), "EDGE_WEIGHT_SECTION",
                      paste(layouts[[format]], collapse = " "),
                      "DEMAND_SECTION", paste(1:4, c(0, 2, 3, 1)), "DEPOT_SECTION", "1", "-1", "EOF"))
    expect_equal(recipe_of(read_vrplib(path))$distance, m, ignore_attr = TRUE, info = format)
  }
})

test_that("several depots, time windows and service times are placed on the right nodes", {
  path <- written(c(
    "NAME : md", "DIMENSION : 5", "CAPACITY : 9", "VEHICLES : 3", "DISTANCE : 100",
    "EDGE_WEIGHT_TYPE : EUC_2D",
    "NODE_COORD_SECTION", "1 0 0", "2 0 3", "3 4 0", "4 8 0", "5 8 6",
    "DEMAND_SECTION", "1 0", "2 1", "3 2", "4 0", "5 3",
    "SERVICE_TIME_SECTION", "1 0", "2 5", "3 6", "4 1", "5 7",
    "TIME_WINDOW_SECTION", "1 0 900", "2 10 20", "3 30 40", "4 0 800", "5 50 60",
    "DEPOT_SECTION", "4", "1", "-1", "DISPLAY_DATA_SECTION", "1 0 0", "EOF"))
  problem <- read_vrplib(path)
  r <- recipe_of(problem)
  expect_identical(r$depot_x, c(8, 0))
  expect_identical(r$depot_tw_late, c(800, 900))
  expect_identical(r$depot_service, c(1, 0))
  expect_identical(r$client_x, c(0, 4, 8))
  expect_identical(r$client_delivery, c(1, 2, 3))
  expect_identical(r$client_service, c(5, 6, 7))
  expect_identical(r$client_tw_early, c(10, 30, 50))
  expect_identical(r$client_tw_late, c(20, 40, 60))
  expect_identical(c(r$vehicle_num_available, r$vehicle_max_duration), c(3, 100))
  # locations: node 4, node 1, then nodes 2, 3, 5
  expect_identical(r$distance[1, ], c(0, 8, 9, 4, 6))
  expect_true(summary_of_problem(problem)$has_time_windows)

  # A global service time applies to the clients only.
  path <- written(c("DIMENSION : 3", "CAPACITY : 9", "SERVICE_TIME : 12",
                    "EDGE_WEIGHT_TYPE : EUC_2D", "NODE_COORD_SECTION", "1 0 0", "2 1 0", "3 2 0",
                    "DEMAND_SECTION", "1 0", "2 1", "3 1", "DEPOT_SECTION", "1", "-1"))
  r <- recipe_of(read_vrplib(path))
  expect_identical(c(r$depot_service, r$client_service), c(0, 12, 12))
})

test_that("unknown sections are skipped with a warning", {
  lines <- readLines(fixture("tiny-n6.vrp"))
  path <- written(c(lines, "BACKHAUL_SECTION", "2 -1"))
  expect_warning(problem <- read_vrplib(path), class = "nalto_warning_read_section")
  expect_identical(summary_of_problem(problem)$num_clients, 5L)
})

test_that("a Solomon instance is scaled by the DIMACS and the hierarchical conventions", {
  xy <- rbind(c(10, 10), c(13, 14), c(11, 11), c(20, 10), c(10, 18), c(5, 5))
  d <- outer(1:6, 1:6, Vectorize(function(i, j) euclid(xy[i, ], xy[j, ])))

  dimacs <- read_solomon(fixture("tiny-solomon.txt"))
  r <- recipe_of(dimacs)
  expect_identical(attr(dimacs, "scale"), 10)
  expect_identical(attr(dimacs, "vehicle_cost"), 0)
  expect_identical(attr(dimacs, "name"), "TINY5")
  expect_identical(c(r$vehicle_num_available, r$vehicle_capacity, r$vehicle_fixed_cost),
                   c(5L, 20, 0))
  expect_identical(r$client_delivery, c(5, 7, 4, 6, 3))
  expect_identical(r$client_tw_early, c(100, 0, 500, 0, 200))
  expect_identical(r$client_tw_late, c(600, 1000, 900, 1500, 1200))
  expect_identical(r$client_service, rep(100, 5))
  expect_identical(c(r$depot_tw_early, r$depot_tw_late), c(0, 2000))
  expect_equal(r$distance, floor(10 * d), ignore_attr = TRUE)
  # floor(14.1) + floor(36.1) + 50
  expect_identical(route_distance(dimacs, list(list(c(1, 1), c(1, 0)))), 100)

  hier <- read_solomon(fixture("tiny-solomon.txt"), "hierarchical")
  r <- recipe_of(hier)
  expect_identical(attr(hier, "scale"), 1000)
  expect_identical(r$vehicle_num_available, 3L)
  expect_equal(r$distance, round(1000 * d), ignore_attr = TRUE)
  expect_identical(r$client_tw_late, c(60, 100, 90, 150, 120) * 1000)
  # one more vehicle costs more than the longest solution of at most 3 routes
  cost <- attr(hier, "vehicle_cost")
  expect_identical(r$vehicle_fixed_cost, cost)
  expect_identical(log10(cost), round(log10(cost)))
  perms <- function(v) if (length(v) <= 1) list(v) else
    do.call(c, lapply(seq_along(v), function(i) lapply(perms(v[-i]), function(p) c(v[i], p))))
  cuts <- c(list(integer()), as.list(1:4), combn(4, 2, simplify = FALSE))
  longest <- 0
  for (p in perms(2:6)) for (cut in cuts) {
    stops <- c(1, unlist(Map(function(a, b) c(a, if (b) 1), p, seq_along(p) %in% cut)), 1)
    longest <- max(longest, sum(r$distance[cbind(stops[-length(stops)], stops[-1])]))
  }
  expect_gt(cost, longest)
})

test_that("a Li & Lim instance pairs pickups with their deliveries", {
  problem <- read_li_lim(fixture("tiny-lilim.txt"))
  s <- summary_of_problem(problem)
  expect_identical(c(s$num_clients, s$num_shipments, s$num_vehicles), c(0L, 2L, 3L))
  r <- recipe_of(problem)
  # shipments in pickup row order: rows 2 -> 4 and 3 -> 1
  expect_identical(attr(problem, "node_ids"), c(2L, 4L, 3L, 1L))
  expect_identical(r$shipment_amount, c(4, 2))
  expect_identical(r$shipment_pickup_x, c(6, 1))
  expect_identical(r$shipment_delivery_x, c(6, 3))
  expect_identical(r$shipment_pickup_tw_late, c(80, 90) * 1000)
  expect_identical(r$shipment_delivery_tw_early, c(20, 10) * 1000)
  expect_identical(r$shipment_delivery_service, c(5, 5) * 1000)
  expect_identical(r$vehicle_capacity, 10)
  expect_identical(attr(problem, "scale"), 1000)
  # depot (0,0) -> (6,0) -> (6,8) -> depot
  expect_identical(route_distance(problem, list(list(c(2, 3), c(0, 0)))), 24000)
  # any solution has at most 4 stops + 3 departures from the depot
  expect_gt(r$vehicle_fixed_cost, (4 + 3) * max(r$distance))
})

test_that("malformed files are refused with the file and the line", {
  cases <- list(
    list(read_vrplib, "tiny-n6.vrp", list("13" = NULL), "truncated", 12L),
    list(read_vrplib, "tiny-n6.vrp", list("4" = "DIMENSION : 5"), "dimension", 13L),
    list(read_vrplib, "tiny-n6.vrp", list("11" = "4 0 seven"), "not_numeric", 11L),
    list(read_vrplib, "tiny-n6.vrp", list("6" = "CAPACITY : ten"), "not_numeric", 6L),
    list(read_vrplib, "tiny-n6.vrp", list("2" = "a stray line"), "format", 2L),
    list(read_vrplib, "tiny-n6.vrp", list("21" = "DEPOT"), "dimension", 21L),
    list(read_vrplib, "tiny-n6.vrp", list("15" = "9 0"), "dimension", 15L),
    list(read_vrplib, "tiny-n6.vrp", list("23" = NULL), "truncated", 22L),
    list(read_vrplib, "tiny-n6.vrp", list("5" = "EDGE_WEIGHT_TYPE : GEO"), "edge_weight_type", 5L),
    list(read_vrplib, "tiny-explicit.vrp", list("12" = NULL), "truncated", 11L),
    list(read_vrplib, "tiny-explicit.vrp", list("12" = "60 70"), "dimension", 12L),
    list(read_vrplib, "tiny-explicit.vrp", list("5" = "EDGE_WEIGHT_FORMAT : FUNCTION"),
         "edge_weight_format", 5L),
    list(read_solomon, "tiny-solomon.txt", list("15" = "    5       5          5          3         20       120"),
         "truncated", 15L),
    list(read_solomon, "tiny-solomon.txt", list("12" = "    2      11         eleven          7          0       100         10"),
         "not_numeric", 12L),
    list(read_solomon, "tiny-solomon.txt", list("13" = "    7      20         10          4         50        90         10"),
         "dimension", 13L),
    list(read_solomon, "tiny-solomon.txt", list("5" = "  3"), "truncated", 5L),
    list(read_li_lim, "tiny-lilim.txt", list("3" = "1\t3\t4\t-2\t10\t100\t5\t3"), "truncated", 3L),
    list(read_li_lim, "tiny-lilim.txt", list("4" = "2\t6\t0\t4\t0\t80\t5\t0\t9"), "dimension", 4L),
    list(read_li_lim, "tiny-lilim.txt", list("6" = "4\t6\t8\t-3\t20\t200\t5\t2\t0"), "format", 4L),
    list(read_li_lim, "tiny-lilim.txt", list("1" = "3\t10"), "truncated", 1L)
  )
  for (case in cases) {
    path <- edited(case[[2]], case[[3]])
    info <- paste(case[[2]], names(case[[3]])[1], case[[4]])
    err <- tryCatch(case[[1]](path), error = identity)
    expect_s3_class(err, c(paste0("nalto_error_read_", case[[4]]), "nalto_error_read"))
    expect_identical(err$line, case[[5]], info = info)
    expect_identical(err$file, path, info = info)
    expect_match(conditionMessage(err), paste0("Line ", case[[5]], ":"), fixed = TRUE, info = info)
    expect_match(conditionMessage(err), basename(path), fixed = TRUE, info = info)
  }
})

test_that("a missing section or entry is refused by name", {
  cases <- list(
    list(read_vrplib, edited("tiny-n6.vrp", setNames(rep(list(NULL), 7), 14:20)), "DEMAND_SECTION"),
    list(read_vrplib, edited("tiny-n6.vrp", list("6" = NULL)), "CAPACITY"),
    list(read_vrplib, edited("tiny-explicit.vrp", list("5" = NULL)), "EDGE_WEIGHT_FORMAT"),
    list(read_solomon, edited("tiny-solomon.txt", list("4" = "VEHICLES")), "VEHICLE NUMBER"),
    list(read_vrplib, file.path(tempdir(), "no-such-file.vrp"), "does not exist")
  )
  for (case in cases) {
    err <- tryCatch(case[[1]](case[[2]]), error = identity)
    expect_s3_class(err, "nalto_error_read")
    expect_match(conditionMessage(err), case[[3]], fixed = TRUE)
  }
})

test_that("solutions are written in the VRPLIB layout and read back", {
  problem <- read_vrplib(fixture("tiny-n6.vrp"))
  routes <- list(list(type = c(1L, 1L), idx = c(0L, 1L)),
                 list(type = c(1L, 1L, 1L), idx = c(2L, 3L, 4L)))
  solution <- structure(list(handle = nalto:::nalto_solution_from_routes(problem$handle, routes,
                                                                        c(0L, 0L)),
                             problem = problem, cache = new.env()), class = "nalto_solution")
  path <- tempfile(fileext = ".sol")
  write_solution(solution, path)
  expect_identical(readLines(path), c("Route #1: 1 2", "Route #2: 3 4 5", "Cost 36"))
  expect_identical(read_solution(path), list(routes = list(1:2, 3:5), cost = 36))

  # shipment stops are numbered by the rows of the Li & Lim file; costs unscaled
  lilim <- read_li_lim(fixture("tiny-lilim.txt"))
  route <- list(list(type = c(2L, 2L, 3L, 3L), idx = c(0L, 1L, 1L, 0L)))
  solution$handle <- nalto:::nalto_solution_from_routes(lilim$handle, route, 0L)
  solution$problem <- lilim
  write_solution(solution, path)
  expect_identical(read_solution(path)$routes, list(c(2L, 3L, 1L, 4L)))
  expect_equal(read_solution(path)$cost, 6 + sqrt(29) + sqrt(8) + 5 + 10, tolerance = 1e-3)

  write_solution(list(c(4L, 1L), 2L), path, cost = 12.5)
  expect_identical(read_solution(path), list(routes = list(c(4L, 1L), 2L), cost = 12.5))
  write_solution(list(3L), path)
  expect_identical(read_solution(path), list(routes = list(3L), cost = NA_real_))
})

test_that("malformed solution files are refused with the line", {
  cases <- list(
    list(c("Route #1: 1 2", "Route #2: 3 x"), "not_numeric", 2L),
    list(c("Route #1: 1 2", "Cost"), "truncated", 2L),
    list(c("Route #1: 1 0"), "format", 1L),
    list(c("Route #1: 1", "Vehicles 3"), "format", 2L)
  )
  for (case in cases) {
    path <- written(case[[1]])
    err <- tryCatch(read_solution(path), error = identity)
    expect_s3_class(err, paste0("nalto_error_read_", case[[2]]))
    expect_identical(err$line, case[[3]])
  }
})

# A copy of a fixture's bytes with `edit` applied to them (a function of
# the raw vector), for faults that are not whole lines.
bytes_edited <- function(name, edit) {
  path <- tempfile(fileext = ".txt")
  writeBin(edit(readBin(fixture(name), "raw", 1e6)), path)
  path
}

# Inserts `bytes` into the file at the start of line `line`, plus `offset`.
insert_at <- function(line, bytes, offset = 0L) {
  function(raw) {
    starts <- c(1L, which(raw == as.raw(10L)) + 1L)
    at <- starts[line] + offset
    c(raw[seq_len(at - 1L)], as.raw(bytes), raw[at:length(raw)])
  }
}

test_that("every kind of malformed file is refused with its class and line, and a short message", {
  long_row <- paste(c("2", rep("3 4", 300000)), collapse = " ")
  problem <- read_vrplib(fixture("tiny-n6.vrp"))
  sol <- function(...) { path <- written(c(...)); function(p) read_solution(p, problem) }
  cases <- list(
    # a line of 600,000 tokens
    list(read_vrplib, edited("tiny-n6.vrp", list("9" = long_row)), "format", 9L),
    list(read_solution, written(c("Route #1: 1 2", paste("Route #2:", strrep("3 ", 300000)))), "format", 2L),
    # not text
    list(read_solomon, bytes_edited("tiny-solomon.txt", insert_at(12L, 0L, 9L)), "encoding", 12L),
    list(read_li_lim, bytes_edited("tiny-lilim.txt", insert_at(3L, 0xff, 2L)), "encoding", 3L),
    list(read_vrplib, bytes_edited("tiny-n6.vrp", insert_at(16L, c(0xc3, 0x28))), "encoding", 16L),
    # numbers in other forms than decimal
    list(read_vrplib, edited("tiny-n6.vrp", list("16" = "3 0x3")), "not_numeric", 16L),
    list(read_solomon, edited("tiny-solomon.txt", list("12" = "2 11 11 7 0 NaN 10")), "not_numeric", 12L),
    list(read_li_lim, edited("tiny-lilim.txt", list("1" = "3\t10\tInf")), "not_numeric", 1L),
    # a header given twice with different values; the same value twice is fine
    list(read_vrplib, edited("tiny-explicit.vrp", list("7" = c("VEHICLES : 99999999999", "VEHICLES : 2"))),
         "duplicate", 8L),
    list(read_vrplib, edited("tiny-n6.vrp", list("14" = c("DEMAND_SECTION", "DEMAND_SECTION"))),
         "duplicate", 15L),
    # sizes far beyond the file, refused before anything of that size is made
    list(read_vrplib, edited("tiny-explicit.vrp", list("3" = "DIMENSION : 2000000000")), "dimension", 3L),
    list(read_vrplib, edited("tiny-n6.vrp", list("4" = "DIMENSION : 4294967297")), "dimension", 4L),
    list(read_vrplib, edited("tiny-n6.vrp", list("4" = "DIMENSION : 1e400")), "dimension", 4L),
    # stop numbers outside the problem, or outside any
    list(sol("Route #1: 1 2", "Route #2: 3 4 6"), NULL, "format", 2L),
    list(read_solution, written(c("Route #1: 2147483648")), "format", 1L),
    list(read_solution, written(c("Route #1: 1 2", "Route #2: 1e308")), "format", 2L),
    list(read_solution, written(c("Route #1: 1 2", "Route #2: 3 2")), "format", 2L),
    # values the instance would refuse
    list(read_vrplib, edited("tiny-n6.vrp", list("16" = "3 -3")), "value", 16L),
    list(read_vrplib, edited("tiny-n6.vrp", list("16" = "3 2.5")), "value", 16L),
    list(read_vrplib, edited("tiny-n6.vrp", list("9" = "2 1e400 4")), "value", 9L),
    list(read_vrplib, edited("tiny-n6.vrp", list("6" = c("CAPACITY : 10", "VEHICLES : 2147483648"))),
         "value", 7L),
    list(read_vrplib, edited("tiny-n6.vrp", list("12" = "5 -2e12 -1")), "value", 12L),
    list(read_solomon, edited("tiny-solomon.txt", list("13" = "3 20 10 4 90 50 10")), "value", 13L),
    list(read_solomon, edited("tiny-solomon.txt", list("14" = "4 10 18 6 0 150 1e20")), "value", 14L),
    # a delivery that closes before its pickup opens
    list(read_li_lim, edited("tiny-lilim.txt", list("3" = "1\t3\t4\t-2\t10\t40\t5\t3\t0",
                                                    "5" = "3\t1\t2\t2\t50\t90\t5\t0\t1")), "value", 3L),
    list(read_li_lim, edited("tiny-lilim.txt", list("1" = "3\t10\t-1")), "value", 1L)
  )
  for (case in cases) {
    path <- if (is.null(case[[2]])) written(c("Route #1: 1 2", "Route #2: 3 4 6")) else case[[2]]
    err <- tryCatch(case[[1]](path), error = identity)
    info <- paste(case[[3]], case[[4]], if (inherits(err, "error")) conditionMessage(err) else "accepted")
    expect_s3_class(err, c(paste0("nalto_error_read_", case[[3]]), "nalto_error_read"))
    expect_identical(err$line, case[[4]], info = info)
    expect_identical(err$file, path, info = info)
    expect_lt(nchar(conditionMessage(err)), 400L)
  }
})

test_that("an instance too large for memory is refused before its matrix is made", {
  src <- nalto:::reader_source("big.vrp", "VRPLIB", NULL)
  err <- tryCatch(nalto:::check_matrix_memory(src, 50000, 1, 4L, available = 16 * 2^30),
                  error = identity)
  expect_s3_class(err, c("nalto_error_read_memory", "nalto_error_read"))
  expect_identical(err$line, 4L)
  expect_match(conditionMessage(err), "18.6 GiB", fixed = TRUE)
  expect_silent(nalto:::check_matrix_memory(src, 40000, 1, 4L, available = 16 * 2^30))
})

test_that("numbers are read exactly as written, in any decimal form and line ending", {
  # Thousandths and tenths come from the digits, not from a product.
  lilim <- recipe_of(read_li_lim(edited("tiny-lilim.txt", list("4" = "2\t6\t0\t4\t0.001\t80.123\t5\t0\t4"))))
  expect_identical(c(lilim$shipment_pickup_tw_early[1], lilim$shipment_pickup_tw_late[1]), c(1, 80123))
  solomon <- recipe_of(read_solomon(edited("tiny-solomon.txt", list("11" = "1 13 14 5 1.7 6.3e1 0.9"))))
  expect_identical(c(solomon$client_tw_early[1], solomon$client_tw_late[1], solomon$client_service[1]),
                   c(17, 630, 9))
  vrp <- recipe_of(read_vrplib(edited("tiny-n6.vrp", list("16" = "2 4.0", "17" = "3 +3", "18" = "4 .6e1"))))
  expect_identical(vrp$client_delivery, c(4, 3, 6, 2, 5))

  # A byte order mark and CRLF line ends change nothing.
  plain <- recipe_of(read_vrplib(fixture("tiny-n6.vrp")))
  crlf <- bytes_edited("tiny-n6.vrp", function(raw) {
    c(as.raw(c(0xef, 0xbb, 0xbf)), unlist(lapply(raw, function(b) if (b == 10) as.raw(c(13, 10)) else b)))
  })
  expect_identical(recipe_of(read_vrplib(crlf)), plain)
})

test_that("a Li & Lim file of speed 0 is read with speed 1, with a message", {
  path <- edited("tiny-lilim.txt", list("1" = "3\t10\t0"))
  expect_message(problem <- read_li_lim(path), class = "nalto_message_read_speed")
  expect_match(tryCatch(read_li_lim(path), message = conditionMessage), "speed 1", fixed = TRUE)
  expect_identical(problem$recipe$speed, 1)
  expect_identical(recipe_of(problem)$duration, recipe_of(read_li_lim(fixture("tiny-lilim.txt")))$duration)
})

test_that("a solution is read against its problem's stops", {
  problem <- read_vrplib(fixture("tiny-n6.vrp"))
  sol <- read_solution(fixture("tiny-n6.sol"), problem)
  expect_s3_class(sol, "nalto_solution")
  expect_identical(routes(sol), list(1:2, 3:5))
  expect_identical(attr(sol, "cost"), 36)
  # What read_solution() gave before stays at hand.
  expect_identical(sol[c("routes", "cost")], list(routes = list(1:2, 3:5), cost = 36))
  lilim <- read_li_lim(fixture("tiny-lilim.txt"))
  expect_identical(read_solution(written("Route #1: 2 3 1 4"), lilim)$routes, list(c(2L, 3L, 1L, 4L)))
  err <- tryCatch(read_solution(written("Route #1: 2 3 1 5"), lilim), error = identity)
  expect_s3_class(err, "nalto_error_read")
  expect_identical(err$line, 1L)
  err <- tryCatch(read_solution(written(c("Route #1: 1", "Route #1: 2")), problem), error = identity)
  expect_s3_class(err, "nalto_error_read_duplicate")
  expect_error(read_solution(fixture("tiny-n6.sol"), list()), class = "nalto_error_argument")
})

test_that("a solution written, read back against its problem and solved again round-trips", {
  problem <- read_vrplib(fixture("tiny-n6.vrp"))
  result <- solve(problem, max_iterations = 50, time_limit = Inf, progress = FALSE)
  path <- tempfile(fileext = ".sol")
  write_solution(result, path)
  for (read in list(read_solution(path, problem), read_solution(problem, path))) {
    expect_s3_class(read, "nalto_solution")
    expect_identical(routes(read), routes(result))
    expect_identical(attr(read, "cost"), solution_summary(result$solution)$distance)
  }
  again <- solve(problem, read_solution(path, problem), max_iterations = 10, time_limit = Inf,
                 progress = FALSE)
  expect_s3_class(again, "nalto_result")
  expect_lte(again$cost, result$cost)

  # Shipments: the file's row ids name each end.
  lilim <- read_li_lim(fixture("tiny-lilim.txt"))
  sol <- read_solution(written("Route #1: 2 3 1 4"), lilim)
  expect_identical(write_solution(sol, path), path)
  expect_identical(read_solution(path, lilim)$routes, list(c(2L, 3L, 1L, 4L)))
  expect_identical(routes(read_solution(path, lilim)), routes(sol))

  # Routes that are no solution of the problem are refused as the file's fault.
  few <- problem_data(data.frame(x = 0, y = 0), data.frame(x = 1:3, y = 0),
                      data.frame(num_available = 1))
  err <- tryCatch(read_solution(written(c("Route #1: 1", "Route #2: 2 3")), few), error = identity)
  expect_s3_class(err, "nalto_error_read_solution")
  expect_identical(err$line, 2L)
  expect_match(conditionMessage(err), "2 routes; the problem has 1 vehicle", fixed = TRUE)
})

# Real instances, when the shared collection is at hand.
instances_dir <- function() {
  dir <- Sys.getenv("NALTO_INSTANCES", "/work/shared/instances")
  if (!dir.exists(dir)) skip("the benchmark instances are not available")
  dir
}

test_that("a CVRPLIB X instance is read as published", {
  path <- file.path(instances_dir(), "X", "X-n101-k25.vrp")
  problem <- read_vrplib(path)
  s <- summary_of_problem(problem)
  expect_identical(c(s$num_depots, s$num_clients, s$num_vehicles), c(1L, 100L, 100L))
  lines <- trimws(readLines(path))
  at <- match("NODE_COORD_SECTION", lines)
  xy <- do.call(rbind, lapply(strsplit(lines[at + 1:101], "[[:space:]]+"),
                              function(t) as.numeric(t[2:3])))
  at <- match("DEMAND_SECTION", lines)
  demand <- vapply(strsplit(lines[at + 1:101], "[[:space:]]+"), function(t) as.numeric(t[2]), 1)
  r <- recipe_of(problem)
  expect_identical(r$client_delivery, demand[-1])
  expect_identical(r$vehicle_capacity, 206)
  for (ij in list(c(1, 2), c(2, 101), c(57, 13))) {
    expect_identical(r$distance[ij[1], ij[2]], nint(euclid(xy[ij[1], ], xy[ij[2], ])))
  }
})

test_that("Solomon and Li & Lim benchmark instances are read as published", {
  dir <- instances_dir()
  c101 <- read_solomon(file.path(dir, "solomon", "C101.txt"))
  s <- summary_of_problem(c101)
  expect_identical(c(s$num_clients, s$num_vehicles), c(100L, 100L))
  r <- recipe_of(c101)
  expect_identical(r$distance[1, 2], floor(10 * euclid(c(40, 50), c(45, 68))))
  expect_identical(c(r$client_tw_early[1], r$client_tw_late[1], r$depot_tw_late), c(9120, 9670, 12360))

  path <- file.path(dir, "li_lim", "lc101.txt")
  lc101 <- read_li_lim(path)
  rows <- utils::read.table(path, skip = 1)
  s <- summary_of_problem(lc101)
  expect_identical(s$num_shipments, sum(rows$V4 > 0))
  expect_identical(s$num_vehicles, 25L)
  r <- recipe_of(lc101)
  expect_identical(r$shipment_amount, as.double(rows$V4[rows$V4 > 0]))
  first <- which(rows$V4 > 0)[1]
  delivery <- rows$V9[first] + 1
  expect_identical(r$shipment_delivery_x[1], as.double(rows$V2[delivery]))
  expect_identical(r$distance[1, 2],
                   round(1000 * euclid(unlist(rows[1, 2:3]), unlist(rows[first, 2:3]))))
})

test_that("results of scaled or vehicles-first files print vehicles and distance in the file's units", {
  problem <- read_li_lim(system.file("extdata", "tiny-lilim.txt", package = "nalto"))
  result <- solve(problem, max_iterations = 20, time_limit = Inf)
  s <- solution_summary(result$solution)
  shown <- sprintf("In the file's units: %d vehicle%s, distance %s", s$num_routes,
                   if (s$num_routes == 1L) "" else "s", formatC(s$distance / 1000, format = "f",
                                                                 digits = 3, big.mark = ","))
  expect_output(print(result), shown, fixed = TRUE)
  expect_output(print(summary(result)), shown, fixed = TRUE)
  plain <- solve(problem_data(data.frame(x = 0, y = 0), data.frame(x = 1:3, y = 1)),
                 max_iterations = 5, time_limit = Inf)
  expect_false(any(grepl("file's units", capture.output(print(plain)))))
})
