# The Li & Lim pickup-and-delivery reader.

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
#' A speed of 0, as some of the published files give, is read as speed 1, as
#' all published results on those files assume, with a message of class
#' `nalto_message_read_speed`.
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
  fleet <- field_rows(src, lines$tokens[first], first,
                      list(count_field("Vehicle number"), load_field("Capacity"),
                           field("Speed", min = 0)), "Header")
  speed <- fleet[3L]
  if (speed == 0) {
    cli::cli_inform("{.file {path}} gives speed 0: read with speed 1, as published results on it assume.",
                    class = "nalto_message_read_speed")
    speed <- 1
  }
  rows <- table_lines(src, lines, first + 1L, "Node")
  n <- length(rows) - 1L
  check_matrix_memory(src, n + 1L, if (speed == 1) 1 else 2, NA)
  scale <- 1000
  v <- field_rows(src, lines$tokens[rows], rows,
                  list(id_field("Node id", 0, Inf), field("X"), field("Y"),
                       load_field("Demand", min = -2^53), time_field("Ready time", 3L),
                       time_field("Due time", 3L), time_field("Service time", 3L),
                       id_field("Pickup", 0, n), id_field("Delivery", 0, n)),
                  "Node")
  check_row_ids(src, v[, 1L], rows, "Node")
  check_windows(src, v[, 5L], v[, 6L], rows, scale)
  pairs <- li_lim_pairs(src, v, rows)
  p <- pairs$pickup + 1L
  d <- pairs$delivery + 1L
  late <- which(v[d, 6L] < v[p, 5L])[1L]
  if (!is.na(late)) {
    read_abort(src, rows[d[late]], "value",
               sprintf("This delivery closes at %s, before its pickup on line %d opens at %s.",
                       shown(v[d[late], 6L] / scale), rows[p[late]], shown(v[p[late], 5L] / scale)))
  }
  check_spread(src, v[, 2L], v[, 3L], rows, scale, speed, "nearest")
  vehicle_cost <- vehicle_first_cost(src, v[, 2L], v[, 3L], scale, "nearest", fleet[1L], first)
  problem <- reader_build(
    src,
    data.frame(x = v[1L, 2L], y = v[1L, 3L], tw_early = v[1L, 5L], tw_late = v[1L, 6L],
               service = v[1L, 7L]),
    NULL,
    data.frame(num_available = fleet[1L], capacity = fleet[2L], fixed_cost = vehicle_cost),
    rounding = "nearest", scale = scale, speed = speed,
    shipments = data.frame(
      pickup_x = v[p, 2L], pickup_y = v[p, 3L], delivery_x = v[d, 2L], delivery_y = v[d, 3L],
      pickup_tw_early = v[p, 5L], pickup_tw_late = v[p, 6L], pickup_service = v[p, 7L],
      delivery_tw_early = v[d, 5L], delivery_tw_late = v[d, 6L], delivery_service = v[d, 7L],
      amount = v[p, 4L]
    )
  )
  at <- c(rbind(pairs$pickup, pairs$delivery))
  reader_problem(problem, basename(path), scale, vehicle_cost, node_ids = as.integer(at))
}

# Pickup and delivery row ids (0-based, as in the file) of each shipment.
li_lim_pairs <- function(src, v, rows) {
  n <- nrow(v) - 1L
  id <- seq_len(n)
  pickup_col <- v[-1L, 8L]
  delivery_col <- v[-1L, 9L]
  demand <- v[-1L, 4L]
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
