# The Solomon reader, and the row tables it shares with the Li & Lim reader.

# The data rows of a Solomon-like table: the non-blank lines from `from` on,
# the depot and at least one more.
table_lines <- function(src, lines, from, what) {
  rows <- which(lines$text != "" & seq_along(lines$text) >= from)
  if (length(rows) < 2L) {
    read_abort(src, length(lines$text), "truncated",
               sprintf("The %s table needs the depot and at least one row after it.", what))
  }
  rows
}

# Row ids must number the rows from 0 (the depot) in order.
check_row_ids <- function(src, ids, rows, what) {
  bad <- which(ids != seq_along(ids) - 1L)[1L]
  if (!is.na(bad)) {
    read_abort(src, rows[bad], "dimension",
               sprintf("%s row %d has id %s; rows are numbered from 0 (the depot) in order.",
                       what, bad, shown(ids[bad])))
  }
}

solomon_line <- function(src, lines, pattern, what) {
  at <- grep(pattern, lines$text, ignore.case = TRUE, perl = TRUE)[1L]
  if (is.na(at)) read_abort(src, NA, "missing", sprintf("The file has no %s.", what))
  at
}

# Lines between the parts of a Solomon file hold only the given words.
check_between <- function(src, lines, from, to, words) {
  at <- seq_len(max(0L, to - from - 1L)) + from
  bad <- at[lines$text[at] != "" & !toupper(lines$text[at]) %in% words][1L]
  if (!is.na(bad)) {
    read_abort(src, bad, "format", sprintf("%s is out of place in a Solomon file.",
                                           quoted(lines$text[bad])))
  }
}

#' Read a Solomon instance
#'
#' Reads a Solomon (or Gehring & Homberger) VRPTW instance file: a name
#' line, `VEHICLE`, `NUMBER CAPACITY` and the fleet's row, `CUSTOMER` and
#' the table's heading, then one row per location. Row 0 is the depot;
#' every other row a client with its demand, time window (ready time, due
#' date) and service time. Measures are scaled to whole numbers:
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
  name_at <- which(lines$text != "")[1L]
  if (name_at == header || toupper(lines$text[name_at]) == "VEHICLE") {
    read_abort(src, NA, "missing", "The file has no name line.")
  }
  check_between(src, lines, name_at, header, "VEHICLE")
  fleet_at <- which(lines$text != "" & seq_along(lines$text) > header)[1L]
  if (is.na(fleet_at)) read_abort(src, header, "truncated", "The vehicle number and capacity are missing.")
  fleet <- field_rows(src, lines$tokens[fleet_at], fleet_at,
                      list(count_field("VEHICLE NUMBER"), load_field("CAPACITY")), "VEHICLE")
  table_at <- solomon_line(src, lines, "^CUST[ \t]*NO", "CUSTOMER table")
  if (table_at < fleet_at) {
    read_abort(src, table_at, "format", "The CUSTOMER table comes before the vehicle number and capacity.")
  }
  check_between(src, lines, fleet_at, table_at, "CUSTOMER")
  rows <- table_lines(src, lines, table_at + 1L, "CUSTOMER")
  check_matrix_memory(src, length(rows), 1, NA)

  scale <- if (convention == "dimacs") 10 else 1000
  shift <- as.integer(log10(scale))
  v <- field_rows(src, lines$tokens[rows], rows,
                  list(id_field("CUST NO.", 0, Inf), field("XCOORD."), field("YCOORD."),
                       load_field("DEMAND"), time_field("READY TIME", shift),
                       time_field("DUE DATE", shift), time_field("SERVICE TIME", shift)),
                  "CUSTOMER")
  check_row_ids(src, v[, 1L], rows, "CUSTOMER")
  check_windows(src, v[, 5L], v[, 6L], rows, scale)
  rounding <- if (scale == 10) "truncate" else "nearest"
  check_spread(src, v[, 2L], v[, 3L], rows, scale, 1, rounding)
  nc <- nrow(v) - 1L
  vehicle_cost <- if (scale == 10) 0 else
    vehicle_first_cost(src, v[, 2L], v[, 3L], scale, rounding, fleet[1L], fleet_at)
  cl <- v[-1L, , drop = FALSE]
  problem <- reader_build(
    src,
    data.frame(x = v[1L, 2L], y = v[1L, 3L], tw_early = v[1L, 5L], tw_late = v[1L, 6L],
               service = v[1L, 7L]),
    data.frame(x = cl[, 2L], y = cl[, 3L], delivery = cl[, 4L], tw_early = cl[, 5L],
               tw_late = cl[, 6L], service = cl[, 7L]),
    data.frame(num_available = if (scale == 10) nc else fleet[1L], capacity = fleet[2L],
               fixed_cost = vehicle_cost),
    rounding = rounding, scale = scale
  )
  reader_problem(problem, lines$text[name_at], scale, vehicle_cost, node_ids = seq_len(nc))
}
