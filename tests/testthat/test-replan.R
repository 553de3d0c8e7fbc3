# A planted day on a plane: one depot "D", six clients, one shipment, three
# vans of capacity 10. Route 1 delivers 11, 12, 13 along the x axis; route
# 2 picks up at 14, takes shipment s1 and delivers 15; route 3 serves 16.
day_frames <- function() {
  list(depots = data.frame(id = "D", x = 0, y = 0),
       clients = data.frame(id = 11:16, x = c(2, 4, 6, 0, 0, -4), y = c(0, 0, 0, 3, 6, 0),
                            delivery = c(3, 3, 3, 0, 4, 5), pickup = c(0, 0, 0, 2, 0, 0),
                            tw_late = c(Inf, Inf, Inf, Inf, Inf, 4)),
       vehicle_types = data.frame(id = "van", num_available = 3, capacity = 10, max_duration = 100),
       shipments = data.frame(id = "s1", pickup_x = 0, pickup_y = -2, delivery_x = 0,
                              delivery_y = -5, amount = 2))
}

day_problem <- function(f = day_frames()) {
  problem_data(f$depots, f$clients, f$vehicle_types, shipments = f$shipments)
}

day_plan <- function(problem = day_problem()) {
  solution(problem, list(c(11, 12, 13), c(client = 14, pickup = "s1", delivery = "s1", client = 15),
                         16), "van")
}

# Solves a replanned problem from its warm start and gives the stop table
# in the day's words.
replanned_stops <- function(rest) {
  result <- suppressWarnings(solve(rest, replan_routes(rest), max_iterations = 300, seed = 3,
                                   time_limit = 5))
  replan_stops(result)
}

# The amount each stop changes the load by, from the planted frames: what
# an oracle needs to follow the load along a route.
amounts <- function(f = day_frames()) {
  c(stats::setNames(f$clients$delivery, paste("client", f$clients$id)),
    `delivery s1` = 2)
}

test_that("replan() keeps done stops done, next stops first and goods on their vehicles", {
  rest <- suppressWarnings(replan(day_plan(), now = 5, done = c(11, 14)))
  v <- replan_vehicles(rest)
  expect_equal(v$vehicle_type, c("van#1", "van#2"))
  expect_equal(v$next_id, c("12", "s1"))
  # Route 1 was due at 12 at 4: it is there now. Route 2 left 14 at 3 and
  # drives 5 to the pickup at (0, -2).
  expect_equal(v$arrival, c(5, 8))
  stops <- replanned_stops(rest)
  visits <- stops[!stops$kind %in% c("depot", "reload"), ]
  expect_false(any(paste(visits$kind, visits$id) %in% c("client 11", "client 14")))
  expect_false(anyDuplicated(paste(visits$kind, visits$id)) > 0)
  expect_true(all(stops$service_start >= 5))
  first <- stops[stops$stop == 1 & !is.na(stops$from_route), ]
  expect_equal(paste(first$kind, first$id), c("client 12", "pickup s1"))
  on <- function(kind, id) unique(stops$vehicle_type[stops$kind == kind & stops$id == id])
  expect_equal(on("client", "13"), "van#1")
  expect_equal(on("client", "15"), "van#2")
  expect_equal(on("delivery", "s1"), "van#2")
  # The load leaving each vehicle's start, followed stop by stop: what it
  # carries (2 picked up at 14 for van#2) plus its deliveries, less each.
  carried <- c(`van#1` = 0, `van#2` = 2, van = 0)
  for (r in unique(stops$route)) {
    s <- stops[stops$route == r, ]
    change <- amounts()[paste(s$kind, s$id)]
    change[is.na(change)] <- 0
    inner <- seq_len(nrow(s))[-c(1L, nrow(s))]
    if (!is.na(s$from_route[1L])) inner <- inner[-1L]
    start <- carried[[s$vehicle_type[1L]]] + sum(change[inner])
    expect_equal(s$load[inner], start - cumsum(change[inner]), ignore_attr = TRUE)
    expect_true(start <= 10)
  }
})

test_that("replan() places vehicles, not yet out or on the road, from `now` on", {
  f <- day_frames()
  f$vehicle_types$tw_early <- 2  # shifts start before now
  problem <- day_problem(f)
  plan <- day_plan(problem)
  rest <- suppressWarnings(replan(plan, now = 6, done = 11,
                                  positions = data.frame(route = 1, x = 3, y = 0)))
  v <- replan_vehicles(rest)
  expect_equal(v$arrival, 6 + 1)  # one unit from (3, 0) to 12
  stops <- replanned_stops(rest)
  starts <- stops[stops$stop == 1, ]
  expect_true(all(starts$service_start >= 6))
  expect_true(all(stops$arrival[stops$kind == "depot" & stops$stop > 1] <= 100))
  # Route 3's van has not left: its stop 16 waits at the depot for any van
  # leaving it, whose window closed at 4 (served late).
  expect_false("van#3" %in% stops$vehicle_type)
  expect_warning(replan(plan, now = 6, done = 11), class = "nalto_warning_replan_late")
})

test_that("cancelled and added stops leave and join the plan, goods on board stay", {
  f <- day_frames()
  f$clients <- rbind(f$clients[f$clients$id != 13, ],
                     data.frame(id = c(17, 18), x = c(7, -2), y = c(0, 2), delivery = c(0, 2),
                                pickup = c(1, 0), tw_late = Inf))
  today <- day_problem(f)
  rest <- suppressWarnings(replan(day_plan(), now = 5, done = data.frame(kind = "client", id = 11),
                                  problem = today))
  stops <- replanned_stops(rest)
  expect_false(13 %in% stops$id[stops$kind == "client"])
  expect_setequal(as.character(stops$id[stops$kind == "client"]), c("12", "14", "15", "16", "17", "18"))
  # 18 waits at the depot: only a van leaving it may take it.
  expect_equal(stops$vehicle_type[stops$kind == "client" & stops$id == 18], "van")
  # 13 was cancelled with its goods loaded: they ride on with van#1, on
  # top of the pickup at 17.
  van1 <- as.data.frame(solution(rest, list(17), "van#1"))
  expect_equal(van1$load, c(3, 4, 0))
  expect_error(solution(rest, list(18), "van#1"), class = "nalto_error_routes")
})

test_that("replan() refuses bad arguments, naming them", {
  plan <- day_plan()
  cases <- list(
    list(args = list(now = -1), class = "nalto_error_replan_now"),
    list(args = list(now = "10:40"), class = "nalto_error_replan_now"),
    list(args = list(now = Sys.time()), class = "nalto_error_replan_now"),
    list(args = list(now = 5, done = 99), class = "nalto_error_replan_done"),
    list(args = list(now = 5, done = c(shelf = 11)), class = "nalto_error_replan_done"),
    list(args = list(now = 5, done = data.frame(id = 11)), class = "nalto_error_replan_done"),
    list(args = list(now = 5, positions = data.frame(route = 7, x = 0, y = 0)),
         class = "nalto_error_replan_positions"),
    list(args = list(now = 5, positions = data.frame(route = 1, x = NA, y = 0)),
         class = "nalto_error_replan_positions"),
    list(args = list(now = 5, positions = data.frame(route = 1, x = 0)),
         class = "nalto_error_replan_positions")
  )
  for (case in cases) {
    expect_error(do.call(replan, c(list(plan), case$args)), class = case$class)
  }
  expect_error(replan(42, now = 5), class = "nalto_error_argument")
  expect_error(replan_routes(day_problem()), class = "nalto_error_argument")
  unplanned <- solution(day_problem(), list(c(11, 12)), "van")
  expect_error(replan(unplanned, now = 5, done = 13), "no route of the plan visits",
               class = "nalto_error_replan_done")
})

test_that("replan() reads `now` as a clock time where the problem has clock times", {
  at <- function(hhmm) as.POSIXct(paste("2024-03-01", hhmm), tz = "UTC")
  f <- day_frames()
  f$clients$tw_late <- NULL
  f$vehicle_types$tw_early <- at("08:00")
  f$vehicle_types$max_duration <- NULL
  problem <- problem_data(f$depots, f$clients, f$vehicle_types, shipments = f$shipments)
  plan <- day_plan(problem)
  now <- at("08:00") + 5
  rest <- replan(plan, now = now, done = 11)
  v <- replan_vehicles(rest)
  expect_s3_class(v$leaves, "POSIXct")
  expect_equal(v$leaves, now)
  stops <- replanned_stops(rest)
  expect_true(all(stops$service_start >= now))
  expect_error(replan(plan, now = at("07:00") - 86400), class = "nalto_error_replan_now")
})

test_that("with given matrices, a vehicle on the road starts at its next stop's place", {
  f <- day_frames()
  xy <- rbind(c(0, 0), cbind(f$clients$x, f$clients$y), c(0, -2), c(0, -5))
  m <- unname(round(as.matrix(stats::dist(xy))))
  problem <- problem_data(f$depots, f$clients, f$vehicle_types, distance = m, shipments = f$shipments)
  rest <- suppressWarnings(replan(day_plan(problem), now = 5, done = c(11, 14)))
  expect_equal(replan_vehicles(rest)$arrival, c(5, 8))
  # From 12 at (4, 0), 13 at (6, 0) is two away, and the depot six more.
  van1 <- as.data.frame(solution(rest, list(13), "van#1"))
  expect_equal(van1$arrival, c(5, 7, 13))
  expect_error(replan(day_plan(problem), now = 5, positions = data.frame(route = 1, x = 1, y = 0)),
               class = "nalto_error_replan_positions")
})

test_that("a vehicle on the road keeps the breaks it has not begun, the others keep theirs", {
  f <- day_frames()
  lunch <- data.frame(id = "lunch", vehicle_type = "van", tw_early = 3, tw_late = 30, duration = 4)
  problem <- problem_data(f$depots, f$clients, f$vehicle_types, shipments = f$shipments,
                          breaks = lunch)
  plan <- solution(problem, list(c(11, "break" = "lunch", 12, 13), c(client = 14, pickup = "s1",
                                 delivery = "s1", client = 15), 16), "van")
  st <- as.data.frame(plan)
  begun <- st$service_start[st$kind == "break" & st$route == 1]
  expect_lt(begun, 6)
  rest <- suppressWarnings(replan(plan, now = 6, done = c(11, 14)))
  stops <- replanned_stops(rest)
  brk <- stops[stops$kind == "break", ]
  # Route 1 began its lunch before 6: it takes none; route 2 takes its own
  # unless it had begun it too.
  expect_false(any(brk$vehicle_type == "van#1"))
  later <- st$service_start[st$kind == "break" & st$route == 2] >= 6
  expect_equal(sum(brk$vehicle_type == "van#2"),
               as.integer(later && any(stops$vehicle_type == "van#2")))
  expect_equal(unique(brk$id[brk$vehicle_type == "van#2"]), if (later) "lunch#2" else character())
  expect_true(all(brk$service_start >= 6))
  home <- unique(stops$route[stops$vehicle_type == "van"])
  expect_equal(sum(brk$vehicle_type == "van"), length(home))
})
