# Random problems for the solve fuzz, drawn through problem_data() with
# the whole model, and random argument sets for solve(). Everything comes
# from R's generator, which the caller seeds from (seed, case).

one_of <- function(x, prob = NULL) x[[sample.int(length(x), 1L, prob = prob)]]
chance <- function(p) stats::runif(1L) < p
ints <- function(n, lo, hi) if (n == 0L) numeric() else as.double(sample.int(hi - lo + 1L, n, replace = TRUE) + lo - 1L)

case_seed <- function(seed, case) {
  as.integer((as.double(seed) * 1000003 + case) %% 2147483646) + 1L
}

# The arguments of problem_data() for one random instance, and how exactly
# the re-check can redo its arithmetic. `size` forces a number of clients.
# `extreme` allows fleets of a million vehicles, which take memory in
# proportion (bench/soak.R leaves them out, to see the memory of the rest).
draw_instance <- function(size = NULL, huge = chance(0.04), extreme = TRUE) {
  nc <- if (!is.null(size)) size else {
    band <- one_of(c("none", "tiny", "small", "medium", "large"), c(0.04, 0.46, 0.3, 0.15, 0.05))
    switch(band, none = 0L, tiny = sample.int(10L, 1L), small = sample(11:60, 1L),
           medium = sample(61:200, 1L), large = sample(201:400, 1L))
  }
  nd <- one_of(1:3, c(0.6, 0.25, 0.15))
  ns <- if (nc > 0L && nc <= 200L && chance(0.25)) sample(0:min(20L, nc), 1L)
        else if (nc == 0L && chance(0.3)) sample.int(4L, 1L) else 0L
  dims <- one_of(list(NULL, "w", c("w", "v"), c("w", "v", "n")), c(0.55, 0.1, 0.25, 0.1))
  nk <- max(1L, length(dims))
  # Values far beyond any route, to probe the sums and casts of the core.
  big <- if (huge) one_of(c(1e9, 1e12, 1e15, 2^62)) else 1
  side <- one_of(c(100, 1000))

  depots <- data.frame(x = ints(nd, 0, side), y = ints(nd, 0, side))
  clients <- if (nc == 0L && chance(0.5)) NULL else data.frame(x = ints(nc, 0, side), y = ints(nc, 0, side))
  shipments <- if (ns == 0L) NULL else data.frame(pickup_x = ints(ns, 0, side), pickup_y = ints(ns, 0, side),
                                                   delivery_x = ints(ns, 0, side), delivery_y = ints(ns, 0, side))
  np <- one_of(1:3, c(0.75, 0.15, 0.1))
  explicit <- chance(0.5)
  inp <- list(depots = depots, clients = clients, vehicle_types = NULL, shipments = shipments,
              groups = NULL, distance = NULL, duration = NULL, load_dimensions = dims)
  if (explicit) {
    x <- c(depots$x, clients$x, rbind(shipments$pickup_x, shipments$delivery_x))
    y <- c(depots$y, clients$y, rbind(shipments$pickup_y, shipments$delivery_y))
    base <- round(as.matrix(stats::dist(cbind(x, y))))
    n <- nrow(base)
    noisy <- function(m) {
      if (chance(0.3)) m <- m + matrix(ints(n * n, 0, 20), n)  # asymmetric, no triangle inequality
      if (chance(0.95)) diag(m) <- 0
      m * if (huge && chance(0.5)) big else 1
    }
    dist <- lapply(seq_len(np), function(k) noisy(base))
    dur <- if (chance(0.5)) NULL else lapply(dist, function(m) round(m * stats::runif(1L, 0.3, 2)))
    inp$distance <- if (np == 1L && chance(0.7)) dist[[1L]] else dist
    inp$duration <- if (is.null(dur)) NULL else if (np == 1L && !is.list(inp$distance)) dur[[1L]] else dur
    horizon_unit <- max(base)
  } else {
    inp$rounding <- one_of(c("nearest", "truncate", "none"), c(0.6, 0.38, 0.02))
    inp$scale <- one_of(list(1, 10, 0.5, 100), c(0.5, 0.3, 0.1, 0.1))
    inp$speed <- if (np > 1L) c(1, stats::runif(np - 1L, 0.3, 2)) else one_of(list(1, 1, 0.5, 2))
    if (inp$rounding == "none") inp$scale <- 1
    if (inp$rounding == "none") inp$speed <- rep(1, np)
    # Entries computed when the solver asks, as large instances hold them.
    if (inp$rounding != "none" && chance(0.3)) inp$matrix <- "none"
    horizon_unit <- side * 1.5 * max(inp$scale) / min(inp$speed)
  }
  num_profiles <- if (explicit) (if (is.list(inp$distance)) length(inp$distance) else 1L) else length(inp$speed)

  # Time: a horizon a few trips long; windows none, loose or tight.
  tw <- one_of(c("none", "loose", "tight"), c(0.45, 0.3, 0.25))
  horizon <- round(horizon_unit * one_of(c(3, 6, 12)) + 100)
  if (nc > 0L && !is.null(clients)) {
    for (k in seq_len(nk)) {
      suffix <- if (is.null(dims)) "" else paste0("_", dims[k])
      if (chance(0.8)) clients[[paste0("delivery", suffix)]] <- ints(nc, 0, 20) * if (huge && chance(0.3)) big else 1
      if (chance(0.35)) clients[[paste0("pickup", suffix)]] <- ints(nc, 0, 15) * (stats::runif(nc) < 0.6)
    }
    if (chance(0.4)) clients$service <- ints(nc, 0, 20)
    if (tw != "none") {
      early <- ints(nc, 0, round(horizon * 0.7))
      width <- if (tw == "loose") ints(nc, round(horizon / 10), round(horizon / 2)) else ints(nc, 5, 80)
      clients$tw_early <- early
      clients$tw_late <- early + width
      if (chance(0.15)) clients$tw_late[sample.int(nc, 1L)] <- Inf
    }
    if (chance(0.15)) {
      late <- if (is.null(clients$tw_late)) rep(horizon, nc) else pmin(clients$tw_late, horizon)
      clients$release_time <- floor(stats::runif(nc) * late * (stats::runif(nc) < 0.5))
    }
    if (chance(0.2)) {
      clients$required <- stats::runif(nc) < 0.6
      clients$prize <- ints(nc, 0, 200) * if (huge && chance(0.5)) big else 1
    } else if (chance(0.1)) {
      clients$prize <- ints(nc, 0, 50)
    }
    if (nc >= 2L && chance(0.2)) {
      ng <- sample.int(max(1L, min(5L, nc %/% 2L)), 1L)
      members <- sample.int(nc, min(nc, ng * sample(2:4, 1L)))
      group <- rep(NA_real_, nc)
      group[members] <- rep_len(seq_len(ng), length(members))
      clients$group <- group
      if (!is.null(clients$required)) clients$required[members] <- FALSE
      if (chance(0.05) && !is.null(clients$required)) clients$required[members[1L]] <- TRUE
      if (chance(0.7)) inp$groups <- data.frame(required = stats::runif(ng) < 0.5)
    }
  }
  if (ns > 0L) {
    for (k in seq_len(nk)) {
      if (chance(0.8)) shipments[[if (is.null(dims)) "amount" else paste0("amount_", dims[k])]] <- ints(ns, 0, 15)
    }
    if (tw != "none") {
      shipments$pickup_tw_early <- ints(ns, 0, round(horizon * 0.5))
      shipments$pickup_tw_late <- shipments$pickup_tw_early + ints(ns, 20, round(horizon / 3))
      shipments$delivery_tw_early <- shipments$pickup_tw_early + ints(ns, 0, round(horizon / 4))
      shipments$delivery_tw_late <- shipments$delivery_tw_early + ints(ns, 20, round(horizon / 2))
    }
    if (chance(0.4)) {
      shipments$pickup_service <- ints(ns, 0, 10)
      shipments$delivery_service <- ints(ns, 0, 10)
    }
    if (chance(0.25)) {
      shipments$required <- stats::runif(ns) < 0.5
      shipments$prize <- ints(ns, 0, 300)
    }
  }
  if (chance(0.3)) {
    depots$tw_early <- ints(nd, 0, 20)
    depots$tw_late <- if (chance(0.2)) rep(Inf, nd) else round(horizon * stats::runif(nd, 1.2, 2))
  }
  if (chance(0.2)) depots$service <- ints(nd, 0, 15)

  # Vehicle types, or the default fleet.
  stops <- nc + ns
  if (!chance(0.08)) {
    nt <- one_of(1:4, c(0.55, 0.25, 0.12, 0.08))
    vt <- data.frame(num_available = ints(nt, 1, max(1L, one_of(c(2L, 5L, ceiling(stops / 3), stops + 2L)))))
    if (chance(0.05)) vt$num_available <- rep(1, nt)
    if (extreme && chance(0.03)) vt$num_available[1L] <- one_of(c(1e6, .Machine$integer.max))
    for (k in seq_len(nk)) {
      if (chance(0.85)) {
        total <- (if (!is.null(clients) && nc > 0L) sum(clients[[paste0("delivery", if (is.null(dims)) "" else paste0("_", dims[k]))]], na.rm = TRUE) else 0) + 30
        routes_wanted <- one_of(c(1, 2, 4, 8, 16))
        vt[[if (is.null(dims)) "capacity" else paste0("capacity_", dims[k])]] <-
          pmax(0, round(total / routes_wanted * stats::runif(nt, 0.6, 1.5)))
      }
    }
    if (chance(0.3)) vt$fixed_cost <- ints(nt, 0, 1000) * if (huge) big else 1
    if (chance(0.3)) vt$unit_distance_cost <- ints(nt, 0, 5)
    if (chance(0.3)) vt$unit_duration_cost <- ints(nt, 0, 3)
    if (nd > 1L && chance(0.6)) {
      vt$start_depot <- ints(nt, 1, nd)
      vt$end_depot <- if (chance(0.5)) vt$start_depot else ints(nt, 1, nd)
    }
    if (chance(0.25)) {
      vt$tw_early <- ints(nt, 0, round(horizon / 5))
      vt$tw_late <- vt$tw_early + ints(nt, round(horizon / 2), horizon * 2)
      if (chance(0.5)) vt$start_late <- vt$tw_early + floor((vt$tw_late - vt$tw_early) * stats::runif(nt))
      if (chance(0.2)) vt$tw_late[1L] <- Inf
    }
    if (chance(0.25)) {
      vt$max_duration <- round(horizon * stats::runif(nt, 0.05, 0.8))
      if (chance(0.7)) {
        vt$max_overtime <- if (chance(0.3)) rep(Inf, nt) else round(vt$max_duration * stats::runif(nt, 0, 1))
        vt$unit_overtime_cost <- ints(nt, 0, 10)
      }
    }
    if (chance(0.15)) vt$max_distance <- round(horizon_unit * stats::runif(nt, 0.5, 6))
    if (chance(0.35)) {
      # Few vehicles, so that routes reload.
      if (chance(0.5)) vt$num_available <- ints(nt, 1, 2)
      vt$reload_depots <- I(lapply(seq_len(nt), function(i) {
        if (chance(0.2)) integer() else sort(sample.int(nd, sample.int(nd, 1L)))
      }))
      if (chance(0.5)) vt$max_reloads <- if (chance(0.2)) rep(Inf, nt) else ints(nt, 0, 3)
    } else if (nd > 1L && chance(0.05)) {
      vt$reload_depots <- ifelse(stats::runif(nt) < 0.5, NA, ints(nt, 1, nd))  # one id per type
    }
    if (chance(0.1)) {
      for (k in seq_len(nk)) {
        cap <- vt[[if (is.null(dims)) "capacity" else paste0("capacity_", dims[k])]]
        if (!is.null(cap)) vt[[if (is.null(dims)) "initial_load" else paste0("initial_load_", dims[k])]] <- floor(cap * stats::runif(nt, 0, 0.5))
      }
    }
    if (num_profiles > 1L) vt$profile <- ints(nt, 1, num_profiles)
    if (huge && chance(0.3)) {
      vt$tw_late <- rep(big, nt)
      vt$start_late <- NULL
      vt$tw_early <- NULL
    }
    inp$vehicle_types <- vt
  }
  if (huge && !is.null(clients) && nc > 0L && chance(0.3)) clients$tw_late <- rep(big, nc)
  if (huge && !is.null(clients) && nc > 0L && !is.null(clients$tw_early) && chance(0.5)) {
    clients$tw_early <- NULL
  }
  inp$depots <- depots
  inp$clients <- clients
  inp$shipments <- shipments
  # Sums of such values leave the range where doubles are whole: the
  # re-check then compares with a relative slack.
  inp$tolerance <- if (huge && big > 2^40) 1e-9 else 0
  inp
}

# The same instance with other places, fixed costs and now and then
# another number of load dimensions: a problem of the same sizes.
twin_instance <- function(inp) {
  shift <- function(v) v + ints(length(v), 1, 50)
  inp$depots$x <- shift(inp$depots$x)
  if (!is.null(inp$clients)) inp$clients$x <- shift(inp$clients$x)
  if (!is.null(inp$distance)) {
    bump <- function(m) { m <- m + 7; diag(m) <- 0; m }
    inp$distance <- if (is.list(inp$distance)) lapply(inp$distance, bump) else bump(inp$distance)
    inp$duration <- NULL
  }
  if (!is.null(inp$vehicle_types)) inp$vehicle_types$fixed_cost <- ints(nrow(inp$vehicle_types), 100, 5000)
  if (chance(0.2)) {
    # Another number of load dimensions: amounts are dropped, capacities default.
    inp$load_dimensions <- if (is.null(inp$load_dimensions)) c("w", "v") else NULL
    keep <- function(df) if (is.null(df)) NULL else df[, !grepl("^(delivery|pickup|capacity|initial_load|amount)", names(df)), drop = FALSE]
    inp$clients <- keep(inp$clients)
    inp$vehicle_types <- keep(inp$vehicle_types)
    inp$shipments <- keep(inp$shipments)
  }
  inp
}

problem_of <- function(inp) {
  names <- c("depots", "clients", "vehicle_types", "distance", "duration", "shipments", "groups",
             "load_dimensions",
             if (is.null(inp$distance)) c("rounding", "scale", "speed", "matrix"))
  args <- inp[intersect(names, names(inp))]
  do.call(nalto::problem_data, args[!vapply(args, is.null, TRUE)])
}

# Arguments for one call of solve(): limits that keep every call short.
draw_solve_args <- function(size) {
  args <- list(progress = FALSE)
  bounded <- size <= 100L && chance(0.3)
  if (bounded) {
    args$time_limit <- Inf
    args$max_iterations <- one_of(c(0, 1, 2, 5, 20, 50))
  } else {
    args$time_limit <- one_of(c(0, 0.001, 0.005, 0.01, 0.02, 0.05, 0.1, 0.2),
                              c(0.1, 0.15, 0.15, 0.15, 0.15, 0.15, 0.1, 0.05))
    if (chance(0.4)) args$max_iterations <- one_of(c(0, 1, 3, 10, 100, Inf))
  }
  if (chance(0.2)) args$max_no_improvement <- one_of(c(0, 1, 5, 50, Inf))
  if (chance(0.15)) args$target_cost <- one_of(c(0, 1, 1000, 1e6, 1e18, -1))
  if (chance(0.6)) args$start <- one_of(c("construct", "savings", "sweep", "regret", "random"))
  args$seed <- one_of(list(sample.int(100000L, 1L), 1L, 0L, -7L, .Machine$integer.max, -.Machine$integer.max),
                      c(0.8, 0.05, 0.05, 0.03, 0.04, 0.03))
  if (chance(0.2)) args$num_neighbours <- one_of(c(1, 2, 5, 40, 1000))
  if (chance(0.2)) args$threads <- 2L
  if (chance(0.15)) {
    lo <- sample.int(5L, 1L)
    args$min_perturbations <- lo
    args$max_perturbations <- lo + sample(0:30, 1L)
  }
  args
}

# A wrong argument for solve(): each must be refused with a classed error.
bad_solve_args <- function(args) {
  wrong <- one_of(list(
    list(time_limit = -1), list(time_limit = NA_real_), list(time_limit = "1"), list(time_limit = c(1, 2)),
    list(max_iterations = -1), list(max_iterations = NA_real_), list(max_iterations = 1.5),
    list(max_no_improvement = -2), list(target_cost = "cheap"), list(target_cost = c(1, 2)),
    list(seed = 1.5), list(seed = NA_integer_), list(seed = 2^31), list(seed = "1"),
    list(start = "greedy"), list(start = NA_character_), list(start = c("sweep", "regret")),
    list(num_neighbours = 0), list(num_neighbours = -3), list(num_neighbours = NA_real_),
    list(min_perturbations = 5, max_perturbations = 2), list(min_perturbations = -1),
    list(max_perturbations = 0), list(max_perturbations = NA_real_),
    list(runs = 0), list(runs = 1.5), list(runs = NA), list(progress = NA), list(progress = "yes"),
    list(time_limt = 1), list(seeds = 3), list(17),
    list(threads = 0), list(threads = 1.5), list(threads = NA), list(threads = 10000)
  ))
  if (is.null(names(wrong))) c(args, wrong) else utils::modifyList(args, wrong)
}
