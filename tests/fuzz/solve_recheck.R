# An independent re-check of a solution, written from the data frames given
# to problem_data() and the visit order of routes(): it fills in the
# documented defaults itself, builds the matrices itself when they are
# computed from coordinates, and recomputes loads, the schedule, distances
# and the real cost without reading any figure the solver reports.
# Sourced by the solve fuzz child (solve_child.R) and by bench/soak.R.

# The inputs of problem_data() with every default filled in: plain vectors,
# load matrices with one column per dimension, and one distance and one
# duration matrix per profile over depots, clients, then each shipment's
# pickup and delivery.
recheck_instance <- function(inp) {
  dims <- inp$load_dimensions
  nk <- max(1L, length(dims))
  num <- function(df, name, default, n) {
    if (is.null(df) || is.null(df[[name]])) rep(as.double(default), length.out = n) else as.double(df[[name]])
  }
  amounts <- function(df, name, n) {
    cols <- if (is.null(dims)) name else paste(name, dims, sep = "_")
    m <- matrix(0, n, nk)
    for (k in seq_len(nk)) if (!is.null(df) && !is.null(df[[cols[k]]])) m[, k] <- as.double(df[[cols[k]]])
    m
  }
  dep <- inp$depots
  nd <- nrow(dep)
  cl <- inp$clients
  nc <- if (is.null(cl)) 0L else nrow(cl)
  sh <- inp$shipments
  ns <- if (is.null(sh)) 0L else nrow(sh)

  group <- if (is.null(cl$group)) rep(NA_real_, nc) else as.double(cl$group)
  ng <- if (!is.null(inp$groups)) nrow(inp$groups) else if (any(!is.na(group))) max(group, na.rm = TRUE) else 0L
  clients <- list(
    delivery = amounts(cl, "delivery", nc), pickup = amounts(cl, "pickup", nc),
    service = num(cl, "service", 0, nc), early = num(cl, "tw_early", 0, nc),
    late = num(cl, "tw_late", Inf, nc), release = num(cl, "release_time", 0, nc),
    prize = num(cl, "prize", 0, nc),
    required = if (is.null(cl$required)) is.na(group) else as.logical(cl$required),
    group = group)
  shipments <- list(
    amount = amounts(sh, "amount", ns), prize = num(sh, "prize", 0, ns),
    required = if (is.null(sh$required)) rep(TRUE, ns) else as.logical(sh$required),
    p_early = num(sh, "pickup_tw_early", 0, ns), p_late = num(sh, "pickup_tw_late", Inf, ns),
    p_service = num(sh, "pickup_service", 0, ns),
    d_early = num(sh, "delivery_tw_early", 0, ns), d_late = num(sh, "delivery_tw_late", Inf, ns),
    d_service = num(sh, "delivery_service", 0, ns))
  groups <- list(n = ng, required = if (is.null(inp$groups$required)) rep(FALSE, ng)
                                    else as.logical(inp$groups$required))

  vt <- inp$vehicle_types
  if (is.null(vt)) vt <- data.frame(num_available = max(1, nc + ns))
  nt <- nrow(vt)
  total <- colSums(clients$delivery) + colSums(clients$pickup) + colSums(shipments$amount)
  capacity <- amounts(vt, "capacity", nt)
  cap_cols <- if (is.null(dims)) "capacity" else paste("capacity", dims, sep = "_")
  for (k in seq_len(nk)) if (is.null(vt[[cap_cols[k]]])) capacity[, k] <- total[k]
  tw_late <- num(vt, "tw_late", Inf, nt)
  reloads <- vt$reload_depots
  reloads <- if (is.null(reloads)) rep(list(integer()), nt)
             else lapply(seq_len(nt), function(i) { v <- reloads[[i]]; as.integer(v[!is.na(v)]) })
  vehicles <- list(
    n = nt, available = num(vt, "num_available", 1, nt), capacity = capacity,
    initial = amounts(vt, "initial_load", nt),
    fixed = num(vt, "fixed_cost", 0, nt), early = num(vt, "tw_early", 0, nt), late = tw_late,
    start_late = if (is.null(vt$start_late)) tw_late else as.double(vt$start_late),
    shift = num(vt, "max_duration", Inf, nt), max_overtime = num(vt, "max_overtime", 0, nt),
    overtime_cost = num(vt, "unit_overtime_cost", 0, nt),
    max_distance = num(vt, "max_distance", Inf, nt),
    distance_cost = num(vt, "unit_distance_cost", 1, nt),
    duration_cost = num(vt, "unit_duration_cost", 0, nt),
    start = as.integer(num(vt, "start_depot", 1, nt)), end = as.integer(num(vt, "end_depot", 1, nt)),
    reloads = reloads, max_reloads = num(vt, "max_reloads", Inf, nt),
    profile = as.integer(num(vt, "profile", 1, nt)))

  matrices <- if (is.null(inp$distance)) {
    computed_matrices(inp, nd, nc, ns)
  } else {
    as_list <- function(m) if (is.list(m) && !is.data.frame(m)) m else list(m)
    dist <- lapply(as_list(inp$distance), function(m) { m <- as.matrix(m); storage.mode(m) <- "double"; m })
    dur <- if (is.null(inp$duration)) dist
           else lapply(as_list(inp$duration), function(m) { m <- as.matrix(m); storage.mode(m) <- "double"; m })
    list(distance = dist, duration = dur)
  }
  list(num_depots = nd, num_clients = nc, num_shipments = ns, num_dims = nk,
       depots = list(early = num(dep, "tw_early", 0, nd), late = num(dep, "tw_late", Inf, nd),
                     service = num(dep, "service", 0, nd)),
       clients = clients, shipments = shipments, groups = groups, vehicles = vehicles,
       distance = matrices$distance, duration = matrices$duration)
}

# Plane matrices from the coordinates, as problem_data() documents them:
# the Euclidean distance times the scale (times scale / speed for
# durations), made whole by the rounding rule.
computed_matrices <- function(inp, nd, nc, ns) {
  x <- c(inp$depots$x, inp$clients$x, rbind(inp$shipments$pickup_x, inp$shipments$delivery_x))
  y <- c(inp$depots$y, inp$clients$y, rbind(inp$shipments$pickup_y, inp$shipments$delivery_y))
  x <- as.double(x)
  y <- as.double(y)
  dx <- outer(x, x, "-")
  dy <- outer(y, y, "-")
  raw <- dx * dx + dy * dy
  rounding <- if (is.null(inp$rounding)) "nearest" else inp$rounding
  scale <- if (is.null(inp$scale)) 1 else inp$scale
  speed <- if (is.null(inp$speed)) 1 else inp$speed
  np <- max(length(scale), length(speed))
  scale <- rep_len(scale, np)
  speed <- rep_len(speed, np)
  whole <- function(s) {
    v <- sqrt(raw * (s * s))
    v <- switch(rounding, nearest = floor(v + 0.5), truncate = floor(v), none = v)
    dim(v) <- dim(raw)
    v
  }
  list(distance = lapply(scale, whole), duration = lapply(seq_len(np), function(k) whole(scale[k] / speed[k])))
}

# The stops of one route as kinds and ids; unnamed routes list clients.
route_stops <- function(route) {
  kind <- names(route)
  if (is.null(kind)) kind <- rep("client", length(route))
  kind[kind == ""] <- "client"
  kind[kind == "depot"] <- "reload"
  list(kind = kind, id = as.integer(route))
}

# Checks the routes (as routes() gives them) and their vehicle types (from
# 1) against the instance of recheck_instance(). Gives `faults` (what no
# solution may do at all: a client served twice, a shipment split, too
# many vehicles of a type, a forbidden reload, ...), `violations` (what
# makes a valid solution infeasible: excess load, lateness, excess
# distance, missing required visits) and `cost`, the real cost (distance,
# duration and overtime costs, fixed costs and uncollected prizes), NA when
# a route is late. `tolerance` is the relative slack of comparisons, for
# instances with values beyond exact double arithmetic.
recheck_solution <- function(ins, routes, types, tolerance = 0) {
  faults <- character()
  violations <- character()
  fault <- function(...) faults <<- c(faults, sprintf(...))
  violation <- function(...) violations <<- c(violations, sprintf(...))
  above <- function(value, limit) value > limit + (if (tolerance > 0) tolerance * abs(limit) else 0)
  nd <- ins$num_depots
  nc <- ins$num_clients
  ns <- ins$num_shipments
  v <- ins$vehicles
  if (length(types) != length(routes)) fault("%d routes but %d vehicle types", length(routes), length(types))

  client_seen <- integer(nc)
  pickup_seen <- integer(ns)
  delivery_seen <- integer(ns)
  cost <- 0
  prizes <- 0
  used <- integer(v$n)
  # What the routes exercise, for the fuzz's tally of what was re-checked.
  seen <- character()

  for (r in seq_along(routes)) {
    t <- types[r]
    if (is.na(t) || t < 1 || t > v$n) {
      fault("route %d has vehicle type %s", r, format(t))
      next
    }
    used[t] <- used[t] + 1L
    s <- route_stops(routes[[r]])
    kind <- s$kind
    id <- s$id
    n <- length(kind)
    if (!all(kind %in% c("client", "reload", "pickup", "delivery"))) {
      fault("route %d has an unknown stop kind", r)
      next
    }
    limit <- c(client = nc, reload = nd, pickup = ns, delivery = ns)[kind]
    if (any(is.na(id) | id < 1L | id > limit)) {
      fault("route %d has an id out of range", r)
      next
    }
    if (!any(kind != "reload")) fault("route %d serves nothing", r)
    trip <- cumsum(kind == "reload") + 1L
    num_reloads <- sum(kind == "reload")
    if (num_reloads > 0L) seen <- c(seen, "reloads")
    if (any(kind == "pickup")) seen <- c(seen, "shipments")
    if (num_reloads > 0L) {
      if (length(v$reloads[[t]]) == 0L) fault("route %d (type %d) reloads, but its type has no reload depots", r, t)
      else if (num_reloads > v$max_reloads[t]) fault("route %d reloads %d times, more than max_reloads %s", r, num_reloads, format(v$max_reloads[t]))
      bad <- setdiff(id[kind == "reload"], v$reloads[[t]])
      if (length(bad)) fault("route %d reloads at depot %d, not a reload depot of type %d", r, bad[1L], t)
    }
    for (k in which(kind == "client")) client_seen[id[k]] <- client_seen[id[k]] + 1L
    for (k in which(kind == "pickup")) {
      pickup_seen[id[k]] <- pickup_seen[id[k]] + 1L
      d <- which(kind == "delivery" & id == id[k])
      if (length(d) != 1L || d < k || trip[d] != trip[k]) {
        fault("route %d: shipment %d is not delivered after its pickup on the same trip", r, id[k])
      }
    }
    for (k in which(kind == "delivery")) {
      delivery_seen[id[k]] <- delivery_seen[id[k]] + 1L
      if (!any(kind == "pickup" & id == id[k])) fault("route %d delivers shipment %d without its pickup", r, id[k])
    }

    # Locations: depots, then clients, then each shipment's pickup and delivery.
    loc <- ifelse(kind == "reload", id,
           ifelse(kind == "client", nd + id,
           ifelse(kind == "pickup", nd + nc + 2L * id - 1L, nd + nc + 2L * id)))
    sd <- v$start[t]
    ed <- v$end[t]
    path <- c(sd, loc, ed)
    p <- v$profile[t]
    dist <- sum(ins$distance[[p]][cbind(path[-length(path)], path[-1L])])
    if (above(dist, v$max_distance[t])) violation("route %d: distance %s above max_distance %s", r, format(dist), format(v$max_distance[t]))

    # Loads, trip by trip: the trip's deliveries (and on the first trip the
    # initial load) on board at its depot, then each stop's change.
    for (k in seq_len(ins$num_dims)) {
      cap <- v$capacity[t, k]
      for (j in seq_len(num_reloads + 1L)) {
        at <- which(trip == j & kind != "reload")
        cid <- id[at][kind[at] == "client"]
        on_board <- sum(ins$clients$delivery[cid, k]) + if (j == 1L) v$initial[t, k] else 0
        change <- numeric(length(at))
        for (m in seq_along(at)) {
          i <- id[at[m]]
          change[m] <- switch(kind[at[m]],
            client = ins$clients$pickup[i, k] - ins$clients$delivery[i, k],
            pickup = ins$shipments$amount[i, k], delivery = -ins$shipments$amount[i, k])
        }
        peak <- max(on_board, on_board + cumsum(change))
        if (above(peak, cap)) violation("route %d, trip %d: load %s above capacity %s in dimension %d", r, j, format(peak), format(cap), k)
      }
    }

    # The schedule: each stop's window [early, late] and service; a trip may
    # not leave its depot before the release times of its clients.
    release <- vapply(seq_len(num_reloads + 1L), function(j) {
      cid <- id[trip == j & kind == "client"]
      if (length(cid)) max(ins$clients$release[cid]) else 0
    }, 0)
    early <- late <- service <- numeric(n)
    for (k in seq_len(n)) {
      i <- id[k]
      switch(kind[k],
        client = { early[k] <- ins$clients$early[i]; late[k] <- ins$clients$late[i]; service[k] <- ins$clients$service[i] },
        pickup = { early[k] <- ins$shipments$p_early[i]; late[k] <- ins$shipments$p_late[i]; service[k] <- ins$shipments$p_service[i] },
        delivery = { early[k] <- ins$shipments$d_early[i]; late[k] <- ins$shipments$d_late[i]; service[k] <- ins$shipments$d_service[i] },
        reload = { early[k] <- max(ins$depots$early[i], release[trip[k]]); late[k] <- ins$depots$late[i]; service[k] <- ins$depots$service[i] })
    }
    dep <- ins$depots
    early <- c(max(v$early[t], dep$early[sd], release[1L]), early, max(dep$early[ed], v$early[t]))
    late <- c(min(v$start_late[t], dep$late[sd]), late, min(dep$late[ed], v$late[t]))
    service <- c(dep$service[sd], service, 0)
    travel <- ins$duration[[p]][cbind(path[-length(path)], path[-1L])]
    # Starting later never makes a stop earlier, so the route is on time iff
    # it is when it starts as early as it may; its duration is least when it
    # starts as late as it may without being late anywhere (or once every
    # wait is absorbed).
    walk <- function(start) {
      clock <- start + service[1L]
      wait <- 0
      slack <- late[1L] - start
      worst <- max(0, start - late[1L])
      for (k in seq_along(travel)) {
        arrive <- clock + travel[k]
        begin <- max(arrive, early[k + 1L])
        wait <- wait + begin - arrive
        slack <- min(slack, wait + late[k + 1L] - begin)
        if (above(begin, late[k + 1L])) worst <- max(worst, begin - late[k + 1L])
        clock <- begin + service[k + 1L]
      }
      list(end = begin, wait = wait, slack = slack, late = worst)
    }
    first <- walk(early[1L])
    if (first$late > 0 || above(early[1L], late[1L])) {
      violation("route %d is late (by %s at some stop when it starts at %s)", r, format(first$late), format(early[1L]))
      cost <- NA_real_
      next
    }
    start <- early[1L] + min(first$slack, first$wait)
    best <- walk(start)
    if (best$late > 0) fault("harness: route %d is late when started at %s", r, format(start))
    duration <- best$end - start
    max_duration <- v$shift[t] + v$max_overtime[t]
    if (above(duration, max_duration)) {
      violation("route %d: duration %s above max_duration + max_overtime %s", r, format(duration), format(max_duration))
      cost <- NA_real_
      next
    }
    overtime <- max(duration - v$shift[t], 0)
    if (overtime > 0) seen <- c(seen, "overtime")
    if (best$wait > 0) seen <- c(seen, "waits")
    if (any(release > 0)) seen <- c(seen, "release_times")
    cid <- id[kind == "client"]
    sid <- id[kind == "pickup"]
    prizes <- prizes + sum(ins$clients$prize[cid]) + sum(ins$shipments$prize[sid])
    cost <- cost + dist * v$distance_cost[t] + duration * v$duration_cost[t] +
      (if (overtime > 0) overtime * v$overtime_cost[t] else 0) + v$fixed[t]
  }

  twice <- which(client_seen > 1L)
  if (length(twice)) fault("client %d is visited %d times", twice[1L], client_seen[twice[1L]])
  twice <- which(pickup_seen > 1L | delivery_seen > 1L)
  if (length(twice)) fault("shipment %d is served more than once", twice[1L])
  over <- which(used > v$available)
  if (length(over)) fault("%d routes of vehicle type %d, which has %s vehicles", used[over[1L]], over[1L], format(v$available[over[1L]]))
  for (g in seq_len(ins$groups$n)) {
    members <- which(ins$clients$group == g)
    visited <- sum(client_seen[members] > 0L)
    if (visited > 1L) fault("group %d has %d members visited", g, visited)
    if (visited == 0L && ins$groups$required[g]) violation("required group %d is not visited", g)
  }
  missing <- which(ins$clients$required & client_seen == 0L)
  if (length(missing)) violation("required client %d is not visited (%d missing)", missing[1L], length(missing))
  missing <- which(ins$shipments$required & pickup_seen == 0L)
  if (length(missing)) violation("required shipment %d is not served (%d missing)", missing[1L], length(missing))

  uncollected <- sum(ins$clients$prize) + sum(ins$shipments$prize) - prizes
  if (any(client_seen[!is.na(ins$clients$group)] > 0L)) seen <- c(seen, "groups")
  if (any(!ins$clients$required & client_seen == 0L)) seen <- c(seen, "optional_left_out")
  if (sum(used > 0L) > 1L) seen <- c(seen, "vehicle_types")
  if (ins$num_dims > 1L) seen <- c(seen, "load_dimensions")
  list(faults = faults, violations = violations, feasible = length(violations) == 0L,
       cost = cost + uncollected, features = unique(seen))
}
