# What a file that a reader accepted must give, read again plainly, line by
# line, apart from the readers' code: a mismatch means the reader accepted
# numbers other than the file's. Each oracle stops with a message where the
# file is not what an accepted file can be.

oracle_lines <- function(bytes) {
  if (any(bytes == as.raw(0L))) stop("the file holds a NUL byte")
  if (length(bytes) >= 3L && identical(bytes[1:3], as.raw(c(0xef, 0xbb, 0xbf)))) bytes <- bytes[-(1:3)]
  lines <- if (length(bytes)) strsplit(rawToChar(bytes), "\n", fixed = TRUE, useBytes = TRUE)[[1L]] else character()
  if (!all(validUTF8(lines))) stop("the file is not UTF-8")
  Encoding(lines) <- "UTF-8"
  sub("[ \t\r\f\v]+$", "", sub("^[ \t\r\f\v]+", "", lines, perl = TRUE), perl = TRUE)
}

oracle_words <- function(line) {
  if (line == "") character() else strsplit(gsub("[ \t\r\f\v]+", " ", line, perl = TRUE, useBytes = TRUE), " ", fixed = TRUE)[[1L]]
}

oracle_number <- function(tokens) {
  bad <- !grepl(number_token, tokens)
  if (any(bad)) stop("'", substr(tokens[bad][1L], 1L, 40L), "' is not a decimal number")
  as.numeric(tokens)
}

# The file's numbers against the instance's: exact, or within rounding for
# values the reader scaled.
compare_fields <- function(expected, actual, scaled = character()) {
  faults <- character()
  for (name in names(expected)) {
    e <- as.double(expected[[name]])
    a <- as.double(actual[[name]])
    same <- length(a) == length(e) && all(is.na(a) == is.na(e))
    if (same) {
      ok <- !is.na(e)
      tolerance <- if (name %in% scaled) 4 * .Machine$double.eps * abs(e[ok]) else 0
      same <- all(abs(a[ok] - e[ok]) <= tolerance | a[ok] == e[ok])
    }
    if (!same) {
      faults <- c(faults, sprintf("%s: the file says %s, the instance holds %s", name,
                                  paste(head(format(e), 6L), collapse = " "),
                                  paste(head(format(a), 6L), collapse = " ")))
    }
  }
  faults
}

oracle_vrplib <- function(lines, problem) {
  headers <- list()
  sections <- list()
  current <- NULL
  for (line in lines) {
    if (line == "EOF") break
    if (line == "") next
    first <- sub(":.*$", "", oracle_words(line)[1L])
    if (grepl("_SECTION$", first)) {
      current <- first
      sections[[current]] <- list()
    } else if (grepl("^[A-Z0-9_]+[ \t\r\f\v]*:", line)) {
      headers[[sub("[ \t\r\f\v]*:.*$", "", line)]] <- sub("^[ \t\r\f\v]+", "", sub("^[^:]*:", "", line))
      current <- NULL
    } else {
      sections[[current]] <- c(sections[[current]], list(oracle_number(oracle_words(line))))
    }
  }
  n <- oracle_number(headers$DIMENSION)
  by_node <- function(name) {
    rows <- do.call(rbind, sections[[name]])
    rows[order(rows[, 1L]), -1L, drop = FALSE]
  }
  ids <- oracle_number(unlist(lapply(sections$DEPOT_SECTION, as.character)))
  depots <- ids[seq_len(match(-1, ids) - 1L)]
  clients <- setdiff(seq_len(n), depots)
  xy <- if (is.null(sections$NODE_COORD_SECTION)) matrix(NA_real_, n, 2L) else by_node("NODE_COORD_SECTION")
  service <- rep(0, n)
  if (!is.null(sections$SERVICE_TIME_SECTION)) {
    service <- by_node("SERVICE_TIME_SECTION")[, 1L]
  } else if (!is.null(headers$SERVICE_TIME)) {
    service[clients] <- oracle_number(headers$SERVICE_TIME)
  }
  tw <- if (is.null(sections$TIME_WINDOW_SECTION)) cbind(rep(0, n), Inf) else by_node("TIME_WINDOW_SECTION")
  demand <- by_node("DEMAND_SECTION")[, 1L]
  number_or <- function(key, default) if (is.null(headers[[key]])) default else oracle_number(headers[[key]])
  expected <- list(
    depot_x = xy[depots, 1L], depot_y = xy[depots, 2L], client_x = xy[clients, 1L],
    client_y = xy[clients, 2L], client_delivery = demand[clients],
    depot_service = service[depots], client_service = service[clients],
    depot_tw_early = tw[depots, 1L], depot_tw_late = tw[depots, 2L],
    client_tw_early = tw[clients, 1L], client_tw_late = tw[clients, 2L],
    vehicle_capacity = oracle_number(headers$CAPACITY),
    vehicle_num_available = number_or("VEHICLES", max(1L, length(clients))),
    vehicle_max_duration = number_or("DISTANCE", Inf)
  )
  if (headers$EDGE_WEIGHT_TYPE == "EXPLICIT") {
    m <- oracle_weights(oracle_number(unlist(lapply(sections$EDGE_WEIGHT_SECTION, as.character))),
                        headers$EDGE_WEIGHT_FORMAT, n)
    order <- c(depots, clients)
    expected$distance <- m[order, order]
  } else {
    expected$scale <- 1
  }
  compare_fields(expected, problem$recipe)
}

# Weights placed entry by entry in the order of their layout.
oracle_weights <- function(w, format, n) {
  by_column <- grepl("_COL$", format)
  take <- switch(sub("_(ROW|COL)$", "", format),
                 FULL_MATRIX = function(i, j) TRUE, LOWER = function(i, j) j < i,
                 LOWER_DIAG = function(i, j) j <= i, UPPER = function(i, j) j > i,
                 UPPER_DIAG = function(i, j) j >= i, FULL = function(i, j) TRUE)
  m <- matrix(0, n, n)
  k <- 0L
  for (a in seq_len(n)) for (b in seq_len(n)) {
    # A column layout walks the columns as a row layout walks the rows.
    i <- if (by_column) b else a
    j <- if (by_column) a else b
    if (!take(i, j)) next
    k <- k + 1L
    m[i, j] <- w[k]
    if (format != "FULL_MATRIX") m[j, i] <- w[k]
  }
  if (k != length(w)) stop("the weight count does not fit the layout")
  m
}

oracle_table <- function(lines, from) {
  rows <- lines[seq_along(lines) > from & lines != ""]
  do.call(rbind, lapply(rows, function(line) oracle_number(oracle_words(line))))
}

oracle_solomon <- function(lines, problem, convention) {
  at <- grep("^NUMBER", lines, ignore.case = TRUE)[1L]
  fleet <- oracle_number(oracle_words(lines[which(lines != "" & seq_along(lines) > at)[1L]]))
  v <- oracle_table(lines, grep("^CUST[ \t]*NO", lines, ignore.case = TRUE)[1L])
  scale <- if (convention == "dimacs") 10 else 1000
  cl <- v[-1L, , drop = FALSE]
  expected <- list(
    depot_x = v[1L, 2L], depot_y = v[1L, 3L], depot_tw_early = v[1L, 5L] * scale,
    depot_tw_late = v[1L, 6L] * scale, depot_service = v[1L, 7L] * scale,
    client_x = cl[, 2L], client_y = cl[, 3L], client_delivery = cl[, 4L],
    client_tw_early = cl[, 5L] * scale, client_tw_late = cl[, 6L] * scale,
    client_service = cl[, 7L] * scale, vehicle_capacity = fleet[2L],
    vehicle_num_available = if (scale == 10) nrow(cl) else fleet[1L], scale = scale
  )
  compare_fields(expected, problem$recipe, grep("tw_|service", names(expected), value = TRUE))
}

oracle_li_lim <- function(lines, problem) {
  first <- which(lines != "")[1L]
  header <- oracle_number(oracle_words(lines[first]))
  v <- oracle_table(lines, first)
  p <- which(v[, 9L] > 0 & seq_len(nrow(v)) > 1L)
  d <- v[p, 9L] + 1
  expected <- list(
    depot_x = v[1L, 2L], depot_y = v[1L, 3L], depot_tw_early = v[1L, 5L] * 1000,
    depot_tw_late = v[1L, 6L] * 1000, depot_service = v[1L, 7L] * 1000,
    shipment_pickup_x = v[p, 2L], shipment_pickup_y = v[p, 3L],
    shipment_delivery_x = v[d, 2L], shipment_delivery_y = v[d, 3L],
    shipment_amount = v[p, 4L], shipment_delivery_tw_late = v[d, 6L] * 1000,
    shipment_pickup_tw_early = v[p, 5L] * 1000, shipment_pickup_tw_late = v[p, 6L] * 1000,
    shipment_delivery_tw_early = v[d, 5L] * 1000, shipment_pickup_service = v[p, 7L] * 1000,
    shipment_delivery_service = v[d, 7L] * 1000,
    vehicle_num_available = header[1L], vehicle_capacity = header[2L],
    speed = if (header[3L] == 0) 1 else header[3L], scale = 1000
  )
  compare_fields(expected, problem$recipe, grep("tw_|service", names(expected), value = TRUE))
}

oracle_solution <- function(lines, solution) {
  routes <- lapply(grep("^Route", lines, ignore.case = TRUE, value = TRUE), function(line) {
    oracle_number(oracle_words(sub("^[ \t\r\f\v]+", "", sub("^[^:]*:", "", line))))
  })
  cost <- grep("^Cost", lines, ignore.case = TRUE, value = TRUE)
  cost <- if (length(cost)) oracle_number(oracle_words(cost)[2L]) else NA_real_
  faults <- character()
  if (!identical(lapply(routes, as.double), lapply(solution$routes, as.double))) {
    faults <- "routes: the file's stops differ from those read"
  }
  if (!identical(cost, solution$cost)) {
    faults <- c(faults, sprintf("cost: the file says %s, read %s", format(cost), format(solution$cost)))
  }
  faults
}

# Faults of an accepted file: the fields that differ from the file's.
oracle_check <- function(case, bytes, value) {
  lines <- oracle_lines(bytes)
  switch(case$fixture$format,
    vrplib = oracle_vrplib(lines, value),
    solomon = oracle_solomon(lines, value, case$convention),
    li_lim = oracle_li_lim(lines, value),
    solution = oracle_solution(lines, value)
  )
}
