# Readers of benchmark instance files (VRPLIB, Solomon, Li & Lim) and the
# VRPLIB solution layout. Every reader refuses a malformed file with an error
# of class "nalto_error_read" (and a subclass per kind of fault) that names
# the file and carries its line number in the condition's `line` field.

# ---- errors and lines ------------------------------------------------------

reader_source <- function(path, format, call) {
  if (!is.character(path) || length(path) != 1L || is.na(path)) {
    cli::cli_abort("{.arg path} must be a single file name.",
                   class = c("nalto_error_read_file", "nalto_error_read", "nalto_error"),
                   call = call)
  }
  list(path = path, format = format, call = call)
}

# Kinds: file, missing, truncated, dimension, not_numeric, edge_weight_type,
# edge_weight_format, format (any other structural fault).
read_abort <- function(src, line, kind, detail) {
  file <- src$path
  format <- src$format
  where <- if (is.na(line)) detail else paste0("Line ", line, ": ", detail)
  cli::cli_abort(c("Cannot read {format} file {.file {file}}.", x = "{where}"),
                 class = c(paste0("nalto_error_read_", kind), "nalto_error_read", "nalto_error"),
                 file = file, line = as.integer(line), call = src$call)
}

# Trimmed lines of the file (CR stripped) with a token list per line.
reader_lines <- function(src) {
  if (!file.exists(src$path) || dir.exists(src$path)) {
    read_abort(src, NA, "file", "The file does not exist.")
  }
  text <- trimws(sub("\r$", "", readLines(src$path, warn = FALSE)))
  list(text = text, tokens = strsplit(text, "[[:space:]]+"))
}

# Rows of `width` numbers; `tokens` is a list of token vectors, `lines` their
# line numbers. A short row is taken as a cut-off file.
numeric_rows <- function(src, tokens, lines, width, what) {
  n <- lengths(tokens)
  bad <- which(n != width)[1L]
  if (!is.na(bad)) {
    kind <- if (n[bad] < width) "truncated" else "format"
    read_abort(src, lines[bad], kind,
               sprintf("%s row has %d fields; expected %d.", what, n[bad], width))
  }
  numeric_tokens(src, unlist(tokens), rep(lines, n), what, width)
}

numeric_tokens <- function(src, tokens, lines, what, width = 1L) {
  values <- suppressWarnings(as.numeric(tokens))
  bad <- which(is.na(values))[1L]
  if (!is.na(bad)) {
    read_abort(src, lines[bad], "not_numeric",
               sprintf("%s field '%s' is not a number.", what, tokens[bad]))
  }
  matrix(values, ncol = width, byrow = TRUE)
}

# ---- matrices --------------------------------------------------------------

# Euclidean distances between all points, times `scale`, rounded to the
# nearest integer (halves up, as TSPLIB's nint) or truncated: the rule that
# problem_data() applies natively when the readers pass coordinates.
reader_matrix <- function(x, y, rounding = c("nearest", "truncate"), scale = 1) {
  nalto_coordinate_matrix(as.double(x), as.double(y), match.arg(rounding), scale = scale,
                          metric = "euclidean")
}

# Fixed cost per vehicle above the distance of any solution: each stop is
# left once and the depot once per route, each time by at most its longest
# arc. A power of 10 keeps the vehicle count readable in a cost.
vehicle_first_cost <- function(distance, num_vehicles) {
  longest <- apply(distance, 1L, max)
  bound <- sum(longest[-1L]) + num_vehicles * longest[1L]
  10^ceiling(log10(max(bound, 1) + 1))
}

# Readers keep what is needed to interpret the instance's numbers.
reader_problem <- function(problem, name, scale, vehicle_cost = 0, node_ids = NULL) {
  attr(problem, "name") <- name
  attr(problem, "scale") <- scale
  attr(problem, "vehicle_cost") <- vehicle_cost
  attr(problem, "node_ids") <- node_ids
  problem
}

# ---- VRPLIB ----------------------------------------------------------------

# Splits a VRPLIB file into header entries (KEY : value) and sections (a
# *_SECTION line followed by data lines), up to EOF.
vrplib_parse <- function(src) {
  lines <- reader_lines(src)
  text <- lines$text
  eof <- match("EOF", text)
  keep <- if (is.na(eof)) seq_along(text) else seq_len(eof - 1L)
  text <- text[keep]
  first <- sub("[[:space:]]*:.*$", "", sub("[[:space:]].*$", "", text))
  is_section <- grepl("^[A-Z0-9_]+_SECTION$", first)
  is_header <- !is_section & grepl("^[A-Z0-9_]+[[:space:]]*:", text)
  block <- cumsum(is_section | is_header)
  data <- which(!is_section & !is_header & text != "")
  stray <- data[block[data] == 0L | is_header[match(block[data], block)]]
  if (length(stray) > 0L) {
    read_abort(src, stray[1L], "format", sprintf("'%s' is not a header entry or section.",
                                                 text[stray[1L]]))
  }
  headers <- list()
  for (i in which(is_header)) {
    key <- sub("[[:space:]]*:.*$", "", text[i])
    headers[[key]] <- list(value = trimws(sub("^[^:]*:", "", text[i])), line = i)
  }
  sections <- list()
  for (i in which(is_section)) {
    rows <- data[block[data] == block[i]]
    sections[[first[i]]] <- list(line = i, rows = rows, tokens = lines$tokens[rows])
  }
  list(headers = headers, sections = sections)
}

header_value <- function(src, vrp, key, default = NULL) {
  entry <- vrp$headers[[key]]
  if (!is.null(entry)) return(entry$value)
  if (is.null(default)) read_abort(src, NA, "missing", sprintf("The file has no %s entry.", key))
  default
}

header_number <- function(src, vrp, key, default = NULL) {
  value <- header_value(src, vrp, key, default)
  if (is.null(vrp$headers[[key]])) return(value)
  numeric_tokens(src, value, vrp$headers[[key]]$line, key)[1L]
}

vrplib_section <- function(src, vrp, name, required = TRUE) {
  section <- vrp$sections[[name]]
  if (is.null(section) && required) {
    read_abort(src, NA, "missing", sprintf("The file has no %s.", name))
  }
  section
}

# A section of one row per node: the node id, then `width` values. Gives a
# matrix with row i for node i.
node_section <- function(src, section, name, n, width) {
  rows <- section$rows
  if (length(rows) < n) {
    read_abort(src, max(c(section$line, rows)), "truncated", sprintf("%s has %d rows; DIMENSION is %d.", name, length(rows), n))
  }
  if (length(rows) > n) {
    read_abort(src, rows[n + 1L], "dimension",
               sprintf("%s has more rows than DIMENSION (%d).", name, n))
  }
  values <- numeric_rows(src, section$tokens, rows, width + 1L, name)
  ids <- values[, 1L]
  bad <- which(ids != round(ids) | ids < 1 | ids > n)[1L]
  if (!is.na(bad)) {
    read_abort(src, rows[bad], "dimension",
               sprintf("%s names node %s; nodes are 1 to %d.", name, format(ids[bad]), n))
  }
  twice <- which(duplicated(ids))[1L]
  if (!is.na(twice)) {
    read_abort(src, rows[twice], "format", sprintf("%s lists node %d twice.", name, ids[twice]))
  }
  out <- matrix(NA_real_, n, width)
  out[ids, ] <- values[, -1L]
  out
}

depot_section <- function(src, section, n) {
  tokens <- unlist(section$tokens)
  lines <- rep(section$rows, lengths(section$tokens))
  ids <- numeric_tokens(src, tokens, lines, "DEPOT_SECTION")[, 1L]
  end <- match(-1, ids)
  if (is.na(end)) {
    read_abort(src, max(c(section$line, lines)), "truncated", "DEPOT_SECTION does not end with -1.")
  }
  if (end < length(ids)) {
    read_abort(src, lines[end + 1L], "format", "DEPOT_SECTION goes on after its closing -1.")
  }
  if (end == 1L) read_abort(src, lines[end], "format", "DEPOT_SECTION lists no depot.")
  ids <- ids[-end]
  bad <- which(ids != round(ids) | ids < 1 | ids > n | duplicated(ids))[1L]
  if (!is.na(bad)) {
    read_abort(src, lines[bad], "dimension",
               sprintf("DEPOT_SECTION names node %s; nodes are 1 to %d, each once.",
                       format(ids[bad]), n))
  }
  as.integer(ids)
}

# Explicit weights in the usual TSPLIB layouts; column layouts are the row
# layouts of the other triangle.
explicit_matrix <- function(src, vrp, n) {
  format <- header_value(src, vrp, "EDGE_WEIGHT_FORMAT")
  format <- switch(format, UPPER_COL = "LOWER_ROW", LOWER_COL = "UPPER_ROW",
                   UPPER_DIAG_COL = "LOWER_DIAG_ROW", LOWER_DIAG_COL = "UPPER_DIAG_ROW", format)
  count <- switch(format, FULL_MATRIX = n * n, LOWER_ROW = , UPPER_ROW = n * (n - 1) / 2,
                  LOWER_DIAG_ROW = , UPPER_DIAG_ROW = n * (n + 1) / 2,
                  read_abort(src, vrp$headers$EDGE_WEIGHT_FORMAT$line, "edge_weight_format",
                             sprintf("EDGE_WEIGHT_FORMAT '%s' is not supported.", format)))
  section <- vrplib_section(src, vrp, "EDGE_WEIGHT_SECTION")
  lines <- rep(section$rows, lengths(section$tokens))
  tokens <- unlist(section$tokens)
  if (length(tokens) < count) {
    read_abort(src, max(c(section$line, lines)), "truncated",
               sprintf("EDGE_WEIGHT_SECTION has %d weights; %s of DIMENSION %d needs %d.",
                       length(tokens), format, n, count))
  }
  if (length(tokens) > count) {
    read_abort(src, lines[count + 1L], "dimension",
               sprintf("EDGE_WEIGHT_SECTION has more weights than %s of DIMENSION %d needs (%d).",
                       format, n, count))
  }
  w <- numeric_tokens(src, tokens, lines, "EDGE_WEIGHT_SECTION")[, 1L]
  if (format == "FULL_MATRIX") return(matrix(w, n, n, byrow = TRUE))
  # Filling a triangle column by column reads the other triangle row by row.
  m <- matrix(0, n, n)
  diagonal <- format %in% c("LOWER_DIAG_ROW", "UPPER_DIAG_ROW")
  if (format %in% c("LOWER_ROW", "LOWER_DIAG_ROW")) {
    m[upper.tri(m, diag = diagonal)] <- w
  } else {
    m[lower.tri(m, diag = diagonal)] <- w
  }
  m + t(m) - diag(diag(m), n)
}

vrplib_known_sections <- c("NODE_COORD_SECTION", "DEMAND_SECTION", "DEPOT_SECTION",
                           "EDGE_WEIGHT_SECTION", "SERVICE_TIME_SECTION",
                           "TIME_WINDOW_SECTION", "DISPLAY_DATA_SECTION")

#' Read a VRPLIB instance
#'
#' Reads a CVRPLIB / VRPLIB instance file (`.vrp`) into a problem.
#'
#' Supported entries: `DIMENSION`, `CAPACITY`, `EDGE_WEIGHT_TYPE` (`EUC_2D`,
#' where every distance is the Euclidean distance rounded to the nearest
#' integer, or `EXPLICIT` with `EDGE_WEIGHT_FORMAT` `FULL_MATRIX`,
#' `LOWER_ROW`, `LOWER_DIAG_ROW`, `UPPER_ROW`, `UPPER_DIAG_ROW` or their
#' column forms), `VEHICLES`, `SERVICE_TIME` (for every client) and
#' `DISTANCE` (a limit on each route's duration, travel plus service, as in
#' the distance-constrained CVRP sets); sections `NODE_COORD_SECTION`,
#' `DEMAND_SECTION`, `DEPOT_SECTION` (one or more depots, ended by -1),
#' `SERVICE_TIME_SECTION` and `TIME_WINDOW_SECTION`. Other sections are
#' skipped with a warning.
#'
#' The depots come first, in `DEPOT_SECTION` order; the other nodes become
#' the clients in file order, so with the depot at node 1 client `i` is node
#' `i + 1`, as in VRPLIB solution files. Travel times equal distances. The
#' fleet is one vehicle type of `VEHICLES` vehicles (one per client when the
#' entry is absent) starting and ending at the first depot. An `EXPLICIT`
#' instance without coordinates has `NA` coordinates.
#'
#' The problem carries attributes `name`, `scale` (1: distances are those of
#' the file), `vehicle_cost` (0) and `node_ids` (the client numbers).
#'
#' @param path Path of the `.vrp` file.
#' @return A `nalto_problem_data` object.
#' @section Errors: A malformed file is refused with an error of class
#'   `nalto_error_read` (with subclasses `nalto_error_read_missing`,
#'   `_truncated`, `_dimension`, `_not_numeric`, `_edge_weight_type`,
#'   `_edge_weight_format`, `_format` and `_file`); its fields `file` and
#'   `line` give the file and the offending line (`NA` for a missing entry).
#' @export
#' @examples
#' problem <- read_vrplib(system.file("extdata", "tiny-n6.vrp", package = "nalto"))
#' problem
read_vrplib <- function(path) {
  src <- reader_source(path, "VRPLIB", environment())
  vrp <- vrplib_parse(src)
  unknown <- setdiff(names(vrp$sections), vrplib_known_sections)
  if (length(unknown) > 0L) {
    cli::cli_warn("Skipping {.val {unknown}} of {.file {path}}.",
                  class = "nalto_warning_read_section")
  }
  n <- header_number(src, vrp, "DIMENSION")
  if (n != round(n) || n < 2) {
    read_abort(src, vrp$headers$DIMENSION$line, "dimension",
               sprintf("DIMENSION must be a whole number of at least 2, not %s.", format(n)))
  }
  capacity <- header_number(src, vrp, "CAPACITY")
  type <- header_value(src, vrp, "EDGE_WEIGHT_TYPE")
  coords_section <- vrplib_section(src, vrp, "NODE_COORD_SECTION", required = type == "EUC_2D")
  xy <- if (is.null(coords_section)) matrix(NA_real_, n, 2L) else
    node_section(src, coords_section, "NODE_COORD_SECTION", n, 2L)
  # Euclidean matrices are computed by problem_data() from the coordinates.
  distance <- switch(type,
    EUC_2D = NULL,
    EXPLICIT = explicit_matrix(src, vrp, n),
    read_abort(src, vrp$headers$EDGE_WEIGHT_TYPE$line, "edge_weight_type",
               sprintf("EDGE_WEIGHT_TYPE '%s' is not supported (use EUC_2D or EXPLICIT).", type))
  )
  demand <- node_section(src, vrplib_section(src, vrp, "DEMAND_SECTION"), "DEMAND_SECTION", n, 1L)
  depots <- depot_section(src, vrplib_section(src, vrp, "DEPOT_SECTION"), n)

  optional <- function(name, width, default) {
    section <- vrplib_section(src, vrp, name, required = FALSE)
    if (is.null(section)) return(matrix(default, n, width, byrow = TRUE))
    node_section(src, section, name, n, width)
  }
  service <- optional("SERVICE_TIME_SECTION", 1L, 0)[, 1L]
  if (is.null(vrp$sections$SERVICE_TIME_SECTION)) {
    service[-depots] <- header_number(src, vrp, "SERVICE_TIME", 0)
  }
  tw <- optional("TIME_WINDOW_SECTION", 2L, c(0, Inf))

  clients <- setdiff(seq_len(n), depots)
  nodes <- function(ids, ...) {
    data.frame(x = xy[ids, 1L], y = xy[ids, 2L], tw_early = tw[ids, 1L], tw_late = tw[ids, 2L],
               service = service[ids], ...)
  }
  fleet <- data.frame(num_available = header_number(src, vrp, "VEHICLES", length(clients)),
                      capacity = capacity,
                      max_duration = header_number(src, vrp, "DISTANCE", Inf))
  order <- c(depots, clients)
  problem <- problem_data(nodes(depots), nodes(clients, delivery = demand[clients, 1L]),
                          fleet, distance = if (!is.null(distance)) distance[order, order, drop = FALSE],
                          rounding = "nearest")
  reader_problem(problem, header_value(src, vrp, "NAME", basename(path)), scale = 1,
                 node_ids = seq_along(clients))
}

# ---- Solomon and Li & Lim --------------------------------------------------

# The data rows of a Solomon-like table: the non-blank lines from `from` on.
table_rows <- function(src, lines, from, width, what) {
  rows <- which(lines$text != "" & seq_along(lines$text) >= from)
  if (length(rows) < 2L) {
    read_abort(src, length(lines$text), "truncated",
               sprintf("The %s table needs the depot and at least one row after it.", what))
  }
  values <- numeric_rows(src, lines$tokens[rows], rows, width, what)
  ids <- values[, 1L]
  bad <- which(ids != seq_along(ids) - 1L)[1L]
  if (!is.na(bad)) {
    read_abort(src, rows[bad], "dimension",
               sprintf("%s row %d has id %s; rows are numbered from 0 (the depot) in order.",
                       what, bad, format(ids[bad])))
  }
  list(values = values, rows = rows)
}

solomon_line <- function(src, lines, pattern, what) {
  at <- grep(pattern, lines$text, ignore.case = TRUE)[1L]
  if (is.na(at)) read_abort(src, NA, "missing", sprintf("The file has no %s.", what))
  at
}

#' Read a Solomon instance
#'
#' Reads a Solomon (or Gehring & Homberger) VRPTW instance file. Row 0 is
#' the depot; every other row a client with its demand, time window (ready
#' time, due date) and service time. Measures are scaled to whole numbers:
#'
#' * `"dimacs"` (the CVRPLIB / DIMACS convention): every distance is the
#'   Euclidean distance truncated to one decimal, times 10 (`floor(10 * d)`),
#'   and time windows and service times are multiplied by 10; the objective
#'   is the total distance, with one vehicle per client so the fleet never
#'   binds. Divide a distance by 10 to compare with published values.
#' * `"hierarchical"` (fewest vehicles, then distance): distances are
#'   Euclidean times 1000, rounded, times likewise; the fleet is the file's
#'   vehicle number, and each vehicle used costs a fixed cost (attribute
#'   `vehicle_cost`, a power of 10) above the distance of any solution. A cost
#'   `c` thus means `c %/% vehicle_cost` vehicles and a distance of
#'   `(c %% vehicle_cost) / 1000`.
#'
#' Travel times equal distances. The problem carries attributes `name`,
#' `scale` (10 or 1000), `vehicle_cost` and `node_ids` (client `i` is row
#' `i` of the file).
#'
#' @param path Path of the instance file.
#' @param convention `"dimacs"` or `"hierarchical"`, see Details.
#' @return A `nalto_problem_data` object.
#' @section Errors: As [read_vrplib()]: class `nalto_error_read` and a
#'   subclass, with fields `file` and `line`.
#' @export
#' @examples
#' path <- system.file("extdata", "tiny-solomon.txt", package = "nalto")
#' problem <- read_solomon(path)
#' attr(problem, "scale")
read_solomon <- function(path, convention = c("dimacs", "hierarchical")) {
  convention <- match.arg(convention)
  src <- reader_source(path, "Solomon", environment())
  lines <- reader_lines(src)
  header <- solomon_line(src, lines, "^NUMBER", "VEHICLE NUMBER CAPACITY header")
  fleet_at <- which(lines$text != "" & seq_along(lines$text) > header)[1L]
  if (is.na(fleet_at)) read_abort(src, header, "truncated", "The vehicle number and capacity are missing.")
  fleet <- numeric_rows(src, lines$tokens[fleet_at], fleet_at, 2L, "VEHICLE")
  table <- table_rows(src, lines, solomon_line(src, lines, "^CUST[[:space:]]*NO", "CUSTOMER table") + 1L,
                      7L, "CUSTOMER")
  v <- table$values
  scale <- if (convention == "dimacs") 10 else 1000
  rounding <- if (scale == 10) "truncate" else "nearest"
  nc <- nrow(v) - 1L
  vehicle_cost <- if (scale == 10) 0 else
    vehicle_first_cost(reader_matrix(v[, 2L], v[, 3L], rounding, scale), fleet[1L])
  cl <- v[-1L, , drop = FALSE]
  problem <- problem_data(
    data.frame(x = v[1L, 2L], y = v[1L, 3L], tw_early = v[1L, 5L] * scale,
               tw_late = v[1L, 6L] * scale, service = v[1L, 7L] * scale),
    data.frame(x = cl[, 2L], y = cl[, 3L], delivery = cl[, 4L], tw_early = cl[, 5L] * scale,
               tw_late = cl[, 6L] * scale, service = cl[, 7L] * scale),
    data.frame(num_available = if (scale == 10) nc else fleet[1L], capacity = fleet[2L],
               fixed_cost = vehicle_cost),
    rounding = rounding, scale = scale
  )
  reader_problem(problem, lines$text[lines$text != ""][1L], scale, vehicle_cost, node_ids = seq_len(nc))
}

#' Read a Li & Lim pickup-and-delivery instance
#'
#' Reads a Li & Lim PDPTW instance file: a first line `K Q S` (vehicles,
#' capacity, speed), then rows `id x y demand ready due service pickup
#' delivery`, row 0 being the depot. A pickup row has a positive demand and
#' names its delivery row in the last column; that delivery row has the
#' opposite demand and names the pickup in the column before. Each pair
#' becomes a shipment, in the order of the pickup rows.
#'
#' The objective is hierarchical (fewest vehicles, then distance): distances
#' are Euclidean times 1000, rounded; times are multiplied by 1000 and travel
#' times are distances divided by the speed; each vehicle used costs a fixed
#' cost (attribute `vehicle_cost`, a power of 10) above the distance of any
#' solution, so a cost `c` means `c %/% vehicle_cost` vehicles and a distance
#' of `(c %% vehicle_cost) / 1000`. The fleet is the file's `K` vehicles.
#'
#' The problem carries attributes `name` (the file name), `scale` (1000),
#' `vehicle_cost` and `node_ids`: the file's row ids of each shipment's
#' pickup and delivery, in location order.
#'
#' @param path Path of the instance file.
#' @return A `nalto_problem_data` object.
#' @section Errors: As [read_vrplib()]: class `nalto_error_read` and a
#'   subclass, with fields `file` and `line`.
#' @export
#' @examples
#' problem <- read_li_lim(system.file("extdata", "tiny-lilim.txt", package = "nalto"))
#' problem
read_li_lim <- function(path) {
  src <- reader_source(path, "Li & Lim", environment())
  lines <- reader_lines(src)
  first <- which(lines$text != "")[1L]
  if (is.na(first)) read_abort(src, NA, "missing", "The file is empty.")
  fleet <- numeric_rows(src, lines$tokens[first], first, 3L, "Header")
  table <- table_rows(src, lines, first + 1L, 9L, "Node")
  v <- table$values
  pairs <- li_lim_pairs(src, v, table$rows)
  scale <- 1000
  at <- c(1L, rbind(pairs$pickup, pairs$delivery) + 1L)
  vehicle_cost <- vehicle_first_cost(reader_matrix(v[at, 2L], v[at, 3L], "nearest", scale), fleet[1L])
  p <- pairs$pickup + 1L
  d <- pairs$delivery + 1L
  problem <- problem_data(
    data.frame(x = v[1L, 2L], y = v[1L, 3L], tw_early = v[1L, 5L] * scale,
               tw_late = v[1L, 6L] * scale, service = v[1L, 7L] * scale),
    NULL,
    data.frame(num_available = fleet[1L], capacity = fleet[2L], fixed_cost = vehicle_cost),
    rounding = "nearest", scale = scale, speed = fleet[3L],
    shipments = data.frame(
      pickup_x = v[p, 2L], pickup_y = v[p, 3L], delivery_x = v[d, 2L], delivery_y = v[d, 3L],
      pickup_tw_early = v[p, 5L] * scale, pickup_tw_late = v[p, 6L] * scale,
      pickup_service = v[p, 7L] * scale, delivery_tw_early = v[d, 5L] * scale,
      delivery_tw_late = v[d, 6L] * scale, delivery_service = v[d, 7L] * scale,
      amount = v[p, 4L]
    )
  )
  reader_problem(problem, basename(path), scale, vehicle_cost, node_ids = as.integer(at[-1L] - 1L))
}

# Pickup and delivery row ids (0-based, as in the file) of each shipment.
li_lim_pairs <- function(src, v, rows) {
  n <- nrow(v) - 1L
  id <- seq_len(n)
  pickup_col <- v[-1L, 8L]
  delivery_col <- v[-1L, 9L]
  demand <- v[-1L, 4L]
  refs <- cbind(pickup_col, delivery_col)
  bad <- which(refs != round(refs) | refs < 0 | refs > n, arr.ind = TRUE)
  if (nrow(bad) > 0L) {
    i <- min(bad[, 1L])
    read_abort(src, rows[i + 1L], "dimension",
               sprintf("Node %d names pickup %s and delivery %s; nodes are 0 to %d.", i,
                       format(refs[i, 1L]), format(refs[i, 2L]), n))
  }
  is_pickup <- delivery_col > 0
  partner <- ifelse(is_pickup, delivery_col, pickup_col)
  fine <- (is_pickup & pickup_col == 0 & demand > 0) | (!is_pickup & pickup_col > 0 & demand < 0)
  fine <- fine & partner > 0
  fine[fine] <- (is_pickup[fine] != is_pickup[partner[fine]]) &
    partner[partner[fine]] == id[fine] & demand[partner[fine]] == -demand[fine]
  bad <- which(!fine)[1L]
  if (!is.na(bad)) {
    read_abort(src, rows[bad + 1L], "format",
               sprintf("Node %d is not one end of a pickup and delivery pair (a pickup has a positive demand and names its delivery, which has the opposite demand and names it back).",
                       bad))
  }
  list(pickup = id[is_pickup], delivery = delivery_col[is_pickup])
}

# ---- solutions -------------------------------------------------------------

# Stop numbers of a solution's routes: the problem's node ids of its clients
# and shipment ends (by default clients 1..nC, then each shipment's pickup
# and delivery).
solution_numbers <- function(solution) {
  problem <- solution$problem
  summary <- problem_summary(problem)
  nc <- summary$num_clients
  ids <- attr(problem, "node_ids")
  if (is.null(ids)) ids <- seq_len(nc + 2L * summary$num_shipments)
  lapply(native_routes(solution), function(route) {
    inner <- seq_along(route$type)[-c(1L, length(route$type))]
    type <- route$type[inner]
    idx <- route$idx[inner]
    if (any(type == 0L)) {
      cli::cli_abort("A VRPLIB solution cannot hold reloads at a depot.",
                     class = c("nalto_error_write_reload", "nalto_error"), call = NULL)
    }
    location <- ifelse(type == 1L, idx + 1L, nc + 2L * idx + (type == 3L) + 1L)
    as.integer(ids[location])
  })
}

#' Write and read VRPLIB solution files
#'
#' `write_solution()` writes a solution in the VRPLIB `.sol` layout: one line
#' `Route #k: a b c` per route, listing its stops by their 1-based numbers,
#' then a line `Cost x`. For a problem from [read_vrplib()] or
#' [read_solomon()] the numbers are the client ids (client `i`; node `i + 1`
#' of a VRPLIB file whose depot is node 1); for [read_li_lim()] they are the
#' row ids of the file. Reloads at a depot cannot be written.
#'
#' `read_solution()` reads such a file back.
#'
#' @param solution A `nalto_solution`, a `nalto_result` (its best solution is
#'   written) or a list of integer vectors of stop numbers.
#' @param path Path of the `.sol` file.
#' @param cost The cost to write. By default, for a solution, its distance
#'   divided by the problem's `scale` attribute (1 when absent); for a list of
#'   routes, none (no `Cost` line).
#' @return `write_solution()` returns `path` invisibly. `read_solution()`
#'   returns a list with `routes`, a list of integer vectors of stop numbers,
#'   and `cost`, a number (`NA` when the file has no `Cost` line).
#' @section Errors: `read_solution()` refuses a malformed file as
#'   [read_vrplib()] does (class `nalto_error_read`, fields `file`, `line`).
#' @export
#' @examples
#' path <- tempfile(fileext = ".sol")
#' write_solution(list(c(1L, 3L), 2L), path, cost = 42)
#' read_solution(path)
write_solution <- function(solution, path, cost = NULL) {
  if (inherits(solution, "nalto_result")) solution <- solution$solution
  if (inherits(solution, "nalto_solution")) {
    routes <- solution_numbers(solution)
    if (is.null(cost)) {
      scale <- attr(solution$problem, "scale")
      cost <- solution_summary(solution)$distance / if (is.null(scale)) 1 else scale
    }
  } else if (is.list(solution) && all(vapply(solution, is.numeric, logical(1)))) {
    routes <- solution
  } else {
    cli::cli_abort("{.arg solution} must be a {.cls nalto_solution}, a {.cls nalto_result} or a list of integer vectors.",
                   class = c("nalto_error_argument", "nalto_error"))
  }
  if (!is.null(cost) && (!is.numeric(cost) || length(cost) != 1L || is.na(cost))) {
    cli::cli_abort("{.arg cost} must be a single number.", class = c("nalto_error_argument", "nalto_error"))
  }
  lines <- sprintf("Route #%d: %s", seq_along(routes),
                   vapply(routes, function(r) paste(format(r, scientific = FALSE, trim = TRUE),
                                                    collapse = " "), ""))
  if (!is.null(cost)) lines <- c(lines, paste("Cost", format(cost, digits = 15)))
  writeLines(lines, path)
  invisible(path)
}

#' @rdname write_solution
#' @export
read_solution <- function(path) {
  src <- reader_source(path, "VRPLIB solution", environment())
  lines <- reader_lines(src)
  text <- lines$text
  is_route <- grepl("^Route[[:space:]]*#[[:space:]]*[0-9]+[[:space:]]*:", text, ignore.case = TRUE)
  is_cost <- grepl("^Cost([[:space:]]|$)", text, ignore.case = TRUE)
  other <- which(!is_route & !is_cost & text != "")[1L]
  if (!is.na(other)) {
    read_abort(src, other, "format", sprintf("'%s' is neither a route nor the cost.", text[other]))
  }
  routes <- lapply(which(is_route), function(i) {
    stops <- trimws(sub("^[^:]*:", "", text[i]))
    if (stops == "") return(integer())
    tokens <- strsplit(stops, "[[:space:]]+")[[1L]]
    v <- numeric_tokens(src, tokens, rep(i, length(tokens)), "Route")[, 1L]
    if (any(v != round(v) | v < 1)) {
      read_abort(src, i, "format", "Stops are numbered by whole numbers from 1.")
    }
    as.integer(v)
  })
  costs <- which(is_cost)
  if (length(costs) > 1L) read_abort(src, costs[2L], "format", "The cost is given twice.")
  cost <- NA_real_
  if (length(costs) == 1L) {
    tokens <- lines$tokens[[costs]][-1L]
    if (length(tokens) != 1L) read_abort(src, costs, "truncated", "The cost line needs one number.")
    cost <- numeric_tokens(src, tokens, costs, "Cost")[1L]
  }
  list(routes = routes, cost = cost)
}
