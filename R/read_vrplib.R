# The VRPLIB instance reader.

# Splits a VRPLIB file into header entries (KEY : value) and sections (a
# *_SECTION line followed by data lines), up to EOF. An entry given twice
# with different values, a section given twice, and data lines outside a
# section are refused.
vrplib_parse <- function(src) {
  lines <- reader_lines(src)
  text <- lines$text
  eof <- match("EOF", text)
  if (!is.na(eof)) text <- text[seq_len(eof - 1L)]
  first <- sub(":.*$", "", sub(paste0(blank, ".*$"), "", text, perl = TRUE), perl = TRUE)
  is_section <- grepl("^[A-Z0-9_]+_SECTION$", first, perl = TRUE)
  is_header <- !is_section & grepl(paste0("^[A-Z0-9_]+", blank, "*:"), text, perl = TRUE)
  block <- cumsum(is_section | is_header)
  data <- which(!is_section & !is_header & text != "")
  starts <- which(is_section | is_header)
  stray <- data[block[data] == 0L | is_header[starts[pmax(block[data], 1L)]]]
  if (length(stray) > 0L) {
    read_abort(src, stray[1L], "format",
               sprintf("%s is not a header entry or section.", quoted(text[stray[1L]])))
  }
  at <- which(is_section)
  extra <- at[lengths(lines$tokens[at]) > 1L &
                !grepl(paste0("^[A-Z0-9_]+", blank, "*:?$"), text[at], perl = TRUE)][1L]
  if (!is.na(extra)) {
    read_abort(src, extra, "format", sprintf("A section line holds only its name, not %s.",
                                             quoted(text[extra])))
  }
  again <- at[duplicated(first[at])][1L]
  if (!is.na(again)) {
    read_abort(src, again, "duplicate", sprintf("%s is given again (first on line %d).", first[again],
                                                at[match(first[again], first[at])]))
  }

  at <- which(is_header)
  keys <- sub(paste0(blank, "*:.*$"), "", text[at], perl = TRUE)
  values <- sub(paste0("^", blank, "+"), "", sub("^[^:]*:", "", text[at], perl = TRUE), perl = TRUE)
  firsts <- match(keys, keys)
  differ <- which(values != values[firsts])[1L]
  if (!is.na(differ)) {
    read_abort(src, at[differ], "duplicate",
               sprintf("%s is given again with another value (%s on line %d).", keys[differ],
                       quoted(values[firsts[differ]]), at[firsts[differ]]))
  }
  keep <- !duplicated(keys)
  headers <- stats::setNames(Map(function(value, line) list(value = value, line = line),
                                 values[keep], at[keep]), keys[keep])

  at <- which(is_section)
  rows <- split(data, factor(block[data], levels = block[at]))
  sections <- stats::setNames(Map(function(line, rows) {
    list(line = line, rows = rows, tokens = lines$tokens[rows])
  }, at, rows), first[at])
  list(headers = headers, sections = sections, num_lines = length(lines$text))
}

header_value <- function(src, vrp, key, default = NULL) {
  entry <- vrp$headers[[key]]
  if (!is.null(entry)) return(entry$value)
  if (is.null(default)) read_abort(src, NA, "missing", sprintf("The file has no %s entry.", key))
  default
}

header_line <- function(vrp, key) {
  line <- vrp$headers[[key]]$line
  if (is.null(line)) NA_integer_ else line
}

header_number <- function(src, vrp, key, rule, default = NULL) {
  value <- header_value(src, vrp, key, default)
  if (is.null(vrp$headers[[key]])) return(value)
  field_values(src, value, header_line(vrp, key), rule)
}

vrplib_section <- function(src, vrp, name, required = TRUE) {
  section <- vrp$sections[[name]]
  if (is.null(section) && required) {
    read_abort(src, NA, "missing", sprintf("The file has no %s.", name))
  }
  section
}

# A section of one row per node: the node id, then a value per field rule. Gives a
# matrix with row i for node i, and the line of each node.
node_section <- function(src, section, name, n, rules) {
  rows <- section$rows
  if (length(rows) < n) {
    read_abort(src, max(c(section$line, rows)), "truncated",
               sprintf("%s has %d rows; DIMENSION is %s.", name, length(rows), shown(n)))
  }
  if (length(rows) > n) {
    read_abort(src, rows[n + 1L], "dimension",
               sprintf("%s has more rows than DIMENSION (%s).", name, shown(n)))
  }
  values <- field_rows(src, section$tokens, rows, c(list(id_field("Node", 1, n)), rules), name)
  ids <- values[, 1L]
  twice <- which(duplicated(ids))[1L]
  if (!is.na(twice)) {
    read_abort(src, rows[twice], "format", sprintf("%s lists node %s twice.", name, shown(ids[twice])))
  }
  out <- matrix(NA_real_, n, length(rules))
  out[ids, ] <- values[, -1L]
  line <- integer(n)
  line[ids] <- rows
  list(values = out, line = line)
}

depot_section <- function(src, section, n) {
  tokens <- unlist(section$tokens)
  lines <- rep(section$rows, lengths(section$tokens))
  ids <- field_values(src, tokens, lines, id_field("DEPOT_SECTION node", -1, n))
  end <- match(-1, ids)
  if (is.na(end)) {
    read_abort(src, max(c(section$line, lines)), "truncated", "DEPOT_SECTION does not end with -1.")
  }
  if (end < length(ids)) {
    read_abort(src, lines[end + 1L], "format", "DEPOT_SECTION goes on after its closing -1.")
  }
  if (end == 1L) read_abort(src, lines[end], "format", "DEPOT_SECTION lists no depot.")
  ids <- ids[-end]
  bad <- which(ids < 1 | duplicated(ids))[1L]
  if (!is.na(bad)) {
    read_abort(src, lines[bad], "dimension",
               sprintf("DEPOT_SECTION names node %s; nodes are 1 to %s, each once.",
                       shown(ids[bad]), shown(n)))
  }
  as.integer(ids)
}

# Explicit weights in the usual TSPLIB layouts; column layouts are the row
# layouts of the other triangle. The weight count is checked against the
# section before the matrix is made.
explicit_matrix <- function(src, vrp, n) {
  format <- header_value(src, vrp, "EDGE_WEIGHT_FORMAT")
  format <- switch(format, UPPER_COL = "LOWER_ROW", LOWER_COL = "UPPER_ROW",
                   UPPER_DIAG_COL = "LOWER_DIAG_ROW", LOWER_DIAG_COL = "UPPER_DIAG_ROW", format)
  count <- switch(format, FULL_MATRIX = n * n, LOWER_ROW = , UPPER_ROW = n * (n - 1) / 2,
                  LOWER_DIAG_ROW = , UPPER_DIAG_ROW = n * (n + 1) / 2,
                  read_abort(src, header_line(vrp, "EDGE_WEIGHT_FORMAT"), "edge_weight_format",
                             sprintf("EDGE_WEIGHT_FORMAT %s is not supported.", quoted(format))))
  section <- vrplib_section(src, vrp, "EDGE_WEIGHT_SECTION")
  lines <- rep(section$rows, lengths(section$tokens))
  tokens <- unlist(section$tokens)
  if (length(tokens) < count) {
    read_abort(src, max(c(section$line, lines)), "truncated",
               sprintf("EDGE_WEIGHT_SECTION has %d weights; %s of DIMENSION %s needs %s.",
                       length(tokens), format, shown(n), shown(count)))
  }
  if (length(tokens) > count) {
    read_abort(src, lines[count + 1L], "dimension",
               sprintf("EDGE_WEIGHT_SECTION has more weights than %s of DIMENSION %s needs (%s).",
                       format, shown(n), shown(count)))
  }
  # Weights are distances and travel times at once.
  w <- field_values(src, tokens, lines, field("Weight", TRUE, -max_time, max_time))
  diagonal <- format %in% c("FULL_MATRIX", "LOWER_DIAG_ROW", "UPPER_DIAG_ROW")
  if (diagonal) {
    size <- seq_len(n)
    at <- switch(format, FULL_MATRIX = (size - 1) * n + size, LOWER_DIAG_ROW = size * (size + 1) / 2,
                 UPPER_DIAG_ROW = c(0, cumsum(n - size[-n] + 1)) + 1)
    bad <- at[w[at] != 0][1L]
    if (!is.na(bad)) {
      read_abort(src, lines[bad], "value",
                 sprintf("Weight %s from a node to itself must be 0.", quoted(tokens[bad])))
    }
  }
  if (format == "FULL_MATRIX") return(matrix(w, n, n, byrow = TRUE))
  # Filling a triangle column by column reads the other triangle row by row.
  m <- matrix(0, n, n)
  if (format %in% c("LOWER_ROW", "LOWER_DIAG_ROW")) {
    m[upper.tri(m, diag = diagonal)] <- w
  } else {
    m[lower.tri(m, diag = diagonal)] <- w
  }
  m + t(m)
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
#' Numbers are decimal (`12`, `-3.5`, `1e3`); demands, capacities, times and
#' weights are whole. A file is read only as it is written: a value the
#' instance cannot hold, an entry given twice with different values or a
#' file that is not UTF-8 text is refused, never adjusted.
#'
#' The problem carries attributes `name`, `scale` (1: distances are those of
#' the file), `vehicle_cost` (0) and `node_ids` (the client numbers).
#'
#' @param path Path of the `.vrp` file.
#' @return A `nalto_problem_data` object.
#' @section Errors: A malformed file is refused with an error of class
#'   `nalto_error_read` whose fields `file` and `line` give the file and the
#'   offending line (`NA` where no line is at fault, as for a missing
#'   entry). Its subclass says what is wrong: `nalto_error_read_file` (no
#'   such file), `_encoding` (a NUL byte or invalid UTF-8), `_missing`,
#'   `_truncated`, `_dimension` (sizes and ids that do not match),
#'   `_memory` (more locations than memory holds), `_not_numeric`,
#'   `_value` (a number the instance cannot hold: out of range, not whole,
#'   a window that closes before it opens), `_duplicate` (an entry or
#'   section given twice), `_edge_weight_type`, `_edge_weight_format`,
#'   `_format` (any other layout fault) and `_instance` (a refusal of the
#'   instance as a whole, with the refusal as its parent).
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
  n <- header_number(src, vrp, "DIMENSION", id_field("DIMENSION", 2, Inf))
  # Each node takes a line of the file at least.
  if (n > vrp$num_lines) {
    read_abort(src, header_line(vrp, "DIMENSION"), "dimension",
               sprintf("DIMENSION %s is more nodes than the file has lines (%d).", shown(n),
                       vrp$num_lines))
  }
  capacity <- header_number(src, vrp, "CAPACITY", load_field("CAPACITY"))
  type <- header_value(src, vrp, "EDGE_WEIGHT_TYPE")
  if (!type %in% c("EUC_2D", "EXPLICIT")) {
    read_abort(src, header_line(vrp, "EDGE_WEIGHT_TYPE"), "edge_weight_type",
               sprintf("EDGE_WEIGHT_TYPE %s is not supported (use EUC_2D or EXPLICIT).", quoted(type)))
  }
  coords <- vrplib_section(src, vrp, "NODE_COORD_SECTION", required = type == "EUC_2D")
  if (!is.null(coords)) {
    coords <- node_section(src, coords, "NODE_COORD_SECTION", n,
                           list(field("Coordinate"), field("Coordinate")))
  }
  if (type == "EUC_2D") {
    check_matrix_memory(src, n, 1, header_line(vrp, "DIMENSION"))
    check_spread(src, coords$values[, 1L], coords$values[, 2L], coords$line, 1, 1, "nearest")
    distance <- NULL
  } else {
    # The weights and the copies made of them while filling and ordering.
    check_matrix_memory(src, n, 5, header_line(vrp, "DIMENSION"))
    distance <- explicit_matrix(src, vrp, n)
  }
  demand <- node_section(src, vrplib_section(src, vrp, "DEMAND_SECTION"), "DEMAND_SECTION", n,
                         list(load_field("Demand")))$values[, 1L]
  depots <- depot_section(src, vrplib_section(src, vrp, "DEPOT_SECTION"), n)
  xy <- if (is.null(coords)) matrix(NA_real_, n, 2L) else coords$values

  service <- numeric(n)
  section <- vrplib_section(src, vrp, "SERVICE_TIME_SECTION", required = FALSE)
  if (!is.null(section)) {
    service <- node_section(src, section, "SERVICE_TIME_SECTION", n,
                            list(time_field("Service time")))$values[, 1L]
  } else {
    service[-depots] <- header_number(src, vrp, "SERVICE_TIME", time_field("SERVICE_TIME"), 0)
  }
  tw <- matrix(c(0, Inf), n, 2L, byrow = TRUE)
  section <- vrplib_section(src, vrp, "TIME_WINDOW_SECTION", required = FALSE)
  if (!is.null(section)) {
    windows <- node_section(src, section, "TIME_WINDOW_SECTION", n,
                            list(time_field("Window start"), time_field("Window end")))
    tw <- windows$values
    check_windows(src, tw[, 1L], tw[, 2L], windows$line)
  }

  clients <- setdiff(seq_len(n), depots)
  nodes <- function(ids, ...) {
    data.frame(x = xy[ids, 1L], y = xy[ids, 2L], tw_early = tw[ids, 1L], tw_late = tw[ids, 2L],
               service = service[ids], ...)
  }
  fleet <- data.frame(
    num_available = header_number(src, vrp, "VEHICLES", count_field("VEHICLES"),
                                  max(1L, length(clients))),
    capacity = capacity,
    max_duration = header_number(src, vrp, "DISTANCE", time_field("DISTANCE"), Inf))
  order <- c(depots, clients)
  problem <- reader_build(src, nodes(depots), nodes(clients, delivery = demand[clients]), fleet,
                          distance = if (!is.null(distance)) distance[order, order, drop = FALSE],
                          rounding = "nearest")
  reader_problem(problem, header_value(src, vrp, "NAME", basename(path)), scale = 1,
                 node_ids = seq_along(clients))
}
