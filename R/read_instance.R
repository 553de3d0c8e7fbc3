# From a file's values to an instance: the checks that problem_data() and
# the core would make anyway, made here against the line each value came
# from, and the instance built with the reader's attributes.

# Bytes of memory free for new data (RAM and swap); Inf where the system
# does not say.
memory_available <- function() {
  info <- tryCatch(suppressWarnings(readLines("/proc/meminfo", n = 30L)), error = function(e) character())
  kb <- function(key) {
    line <- grep(paste0("^", key, ":"), info, value = TRUE)
    if (length(line) == 1L) as.numeric(gsub("[^0-9]", "", line)) * 1024 else NA_real_
  }
  total <- kb("MemAvailable") + kb("SwapFree")
  if (is.na(total)) Inf else total
}

# An instance of n locations holds `matrices` n by n matrices of 8-byte
# values: refused before anything of that size is allocated when memory
# cannot hold them.
check_matrix_memory <- function(src, n, matrices, line, available = memory_available()) {
  need <- as.double(n)^2 * 8 * matrices
  if (need > available) {
    gib <- function(bytes) format(bytes / 2^30, digits = 3L)
    read_abort(src, line, "memory",
               sprintf("%s locations need %s GiB for their matrix; %s GiB of memory is available.",
                       shown(n), gib(need), gib(available)))
  }
  invisible(need)
}

# The matrix routine's rounding of scaled distances: `raw` holds squared
# plane distances, computed as the core does, so the values are its own.
rounded_arc <- function(raw, scale, rounding) {
  value <- sqrt(raw * (scale * scale))
  if (rounding == "nearest") floor(value + 0.5) else floor(value)
}

# Squared distances from point i to every point.
squared_from <- function(x, y, i) (x - x[i])^2 + (y - y[i])^2

# Every distance and travel time between the points must stay within the
# instance's largest time, 2^40, once scaled: the bounding box says so for
# any real file; otherwise the farthest pair, which lies on the convex hull,
# is refused at the line of the one farther out from the other points'
# median, naming the other's line.
check_spread <- function(src, x, y, lines, scale, speed, rounding) {
  factor <- scale * max(1, 1 / speed)
  fits <- function(raw) {
    value <- rounded_arc(raw, factor, rounding)
    is.finite(value) && value <= max_time
  }
  if (length(x) < 2L || fits(diff(range(x))^2 + diff(range(y))^2)) return(invisible())
  hull <- grDevices::chull(x, y)
  far <- c(0, hull[1L], hull[1L])
  for (i in hull) {
    d <- squared_from(x[hull], y[hull], match(i, hull))
    j <- which.max(d)
    if (d[j] > far[1L]) far <- c(d[j], i, hull[j])
  }
  if (fits(far[1L])) return(invisible())
  pair <- far[2:3]
  out <- pmax(abs(x[pair] - stats::median(x)), abs(y[pair] - stats::median(y)))
  at <- lines[if (out[1L] > out[2L]) pair else rev(pair)]
  read_abort(src, at[1L], "value",
             sprintf("This location is %s from the one on line %d: %s beyond 2^40, the largest distance or time of an instance.",
                     shown(sqrt(far[1L])), at[2L],
                     if (factor == 1) "that is" else paste("times", shown(factor), "that is")))
}

# Fixed cost per vehicle above the distance of any solution: each stop is
# left once and the depot (point 1) once per route, each time by at most its
# longest arc, which ends on the convex hull. A power of 10 keeps the vehicle
# count readable in a cost. Refused on the fleet's line when it cannot be an
# exact whole number.
vehicle_first_cost <- function(src, x, y, scale, rounding, num_vehicles, line) {
  longest <- numeric(length(x))
  for (i in grDevices::chull(x, y)) longest <- pmax(longest, rounded_arc(squared_from(x, y, i), scale, rounding))
  bound <- sum(longest[-1L]) + num_vehicles * longest[1L]
  cost <- 10^ceiling(log10(max(bound, 1) + 1))
  if (!(cost < 2^53)) {
    read_abort(src, line, "value",
               sprintf("With %s vehicles, a cost per vehicle above any distance (%s) is beyond 2^53.",
                       shown(num_vehicles), shown(cost)))
  }
  cost
}

# Rows whose window opens after it closes, refused at the first. Times are
# shown in the file's units, `scale` times smaller than the instance's.
check_windows <- function(src, early, late, lines, scale = 1) {
  bad <- which(early > late)[1L]
  if (!is.na(bad)) {
    read_abort(src, lines[bad], "value",
               sprintf("The time window opens at %s, after it closes at %s.",
                       shown(early[bad] / scale), shown(late[bad] / scale)))
  }
}

# problem_data() on the reader's values. They are checked against their
# lines beforehand; whatever the instance still refuses is a read error of
# the file as a whole, with the refusal as its parent.
reader_build <- function(src, ...) {
  tryCatch(problem_data(...), error = function(e) {
    read_abort(src, NA, "instance", "Its data make no valid instance.", parent = e)
  })
}

# Readers keep what is needed to interpret the instance's numbers.
reader_problem <- function(problem, name, scale, vehicle_cost = 0, node_ids = NULL) {
  attr(problem, "name") <- name
  attr(problem, "scale") <- scale
  attr(problem, "vehicle_cost") <- vehicle_cost
  attr(problem, "node_ids") <- node_ids
  problem
}
