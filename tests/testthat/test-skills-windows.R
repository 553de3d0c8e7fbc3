# Skills, several time windows per stop and stops per route, as R users
# give them.

line_problem <- function(clients, vehicle_types = NULL, ...) {
  problem_data(data.frame(x = 0, y = 0), clients, vehicle_types, ...)
}

test_that("skills restrict stops to the vehicle types that have them all", {
  clients <- data.frame(id = c("fish", "gas", "any", "both"), x = c(1, 2, 3, 4), y = 0)
  clients$skills <- I(list("cold", 7, character(), c("cold", "7")))
  fleet <- data.frame(id = c("fridge", "tech", "plain"), num_available = 2)
  fleet$skills <- I(list(c("cold", "7"), 7, NULL))
  problem <- line_problem(clients, fleet)
  expect_identical(problem$skills, c("cold", "7"))
  for (seed in 1:5) {
    stops <- as.data.frame(solve(problem, max_iterations = 200, seed = seed, progress = FALSE))
    type <- stops$vehicle_type[match(c("fish", "gas", "both"), stops$id)]
    expect_equal(type[c(1, 3)], c("fridge", "fridge"))
    expect_true(type[2] %in% c("fridge", "tech"))
  }
  # An atomic column is one skill per row, NA for none.
  atomic <- line_problem(transform(clients[1:3, 1:3], skills = c("cold", NA, NA)),
                         data.frame(skills = c("cold", NA)))
  expect_error(solution(atomic, list("fish"), 2), "Client fish needs the skill \"cold\", which vehicle type 2 lacks",
               class = "nalto_error_routes")
  expect_s3_class(solution(atomic, list("fish"), 1), "nalto_solution")
})

test_that("a stop no vehicle type may serve is refused by its id", {
  clients <- data.frame(id = c("a", "b"), x = 1:2, y = 0, skills = c(NA, "cold"))
  expect_error(line_problem(clients, data.frame(skills = "gas")),
               "Client \"b\" needs the skill \"cold\", which no vehicle type has",
               class = "nalto_error_unservable_skills")
  clients$skills <- I(list(character(), c("cold", "gas")))
  expect_error(line_problem(clients, data.frame(skills = c("gas", "cold"))),
               "no vehicle type has together", class = "nalto_error_unservable_skills")
  expect_error(line_problem(transform(clients[c("x", "y")], skills = I(list(TRUE, 1))), NULL),
               class = "nalto_error_column_type")
})

# One client at distance 10 (travel time 10) from the depot, its windows
# given per case: where its service starts, in which window, how late.
test_that("the driver waits for the next window and is late only after the last", {
  cases <- list(
    # arrival 10 before the first window [15, 25]: wait 5
    list(early = c(15, 40), late = c(25, 50), start = 15, window = 1L, late_by = 0),
    # arrival 10 inside the first window [0, 12]
    list(early = c(0, 20), late = c(12, 30), start = 10, window = 1L, late_by = 0),
    # arrival 10 between [0, 5] and [20, 30]: wait until 20
    list(early = c(0, 20), late = c(5, 30), start = 20, window = 2L, late_by = 0),
    # arrival 10 after the last window [6, 8]: late by 2
    list(early = c(0, 6), late = c(5, 8), start = 10, window = 2L, late_by = 2)
  )
  for (case in cases) {
    clients <- data.frame(x = c(10, 20), y = 0)
    clients$tw_early <- I(list(case$early, 0))
    clients$tw_late <- I(list(case$late, 1000))
    stops <- as.data.frame(solution(line_problem(clients), list(1:2)))
    row <- stops[stops$kind == "client" & stops$id == 1, ]
    expect_equal(c(row$service_start, row$window, row$late), c(case$start, case$window, case$late_by),
                 label = paste(case$early, case$late, collapse = " "))
    expect_equal(stops$window[stops$id == 2 & stops$kind == "client"], 1L)
    # The solver's time warp is the same lateness at this first stop.
    expect_equal(row$time_warp, case$late_by)
  }
})

test_that("windows in list columns are checked row by row; touching ones join", {
  make <- function(early, late) {
    clients <- data.frame(x = 1:2, y = 0)
    clients$tw_early <- I(early)
    clients$tw_late <- I(late)
    clients
  }
  cases <- list(
    list(make(list(c(0, 10), 0), list(5, 9)), "one end per start"),
    list(make(list(c(0, 10), 0), list(c(12, 20), 9)), "sorted windows that do not overlap"),
    list(make(list(c(0, 10), 0), list(c(5, 8), 9)), "not end a window before it starts"),
    list(make(list(c(0, NA), 0), list(c(5, 9), 9)), "whole numbers"),
    list(make(list(seq(0, 40, 10), 0), list(seq(5, 45, 10), 9)), "at most 4 windows")
  )
  for (case in cases) {
    expect_error(line_problem(case[[1]]), case[[2]], class = "nalto_error_column")
  }
  plain_late <- make(list(c(0, 10), 0), list(c(5, 20), 9))
  plain_late$tw_late <- c(20, 9)
  expect_error(line_problem(plain_late), "list column", class = "nalto_error_column_type")
  touching <- line_problem(make(list(c(0, 5), 0), list(c(5, 9), 9)))
  expect_identical(touching$recipe$client_windows[[1]], double())
  expect_equal(touching$recipe$client_tw_late[1], 9)
})

test_that("windows may be clock times, and survive saveRDS()", {
  at <- function(hhmm) as.POSIXct(paste("2027-01-04", hhmm), tz = "UTC")
  clients <- data.frame(id = c("shop", "bar"), x = c(600, 1200), y = 0)
  clients$tw_early <- I(list(at(c("08:00", "14:00")), at("08:00")))
  clients$tw_late <- I(list(at(c("12:00", "18:00")), at("20:00")))
  problem <- problem_data(data.frame(x = 0, y = 0, tw_early = at("12:00")), clients)
  stops <- as.data.frame(solution(problem, list(c("shop", "bar"))))
  # Leaving at 12:00, the shop is reached at 12:10 and waits for 14:00.
  expect_equal(format(stops$service_start[2], "%H:%M"), "14:00")
  expect_equal(stops$window[2], 2L)
  back <- unserialize(serialize(problem, NULL))
  expect_equal(as.data.frame(solution(back, list(c("shop", "bar")))), stops)
})

test_that("max_stops bounds the stops of a route", {
  clients <- data.frame(x = c(1, 2, 3, 4, 5), y = 0)
  shipments <- data.frame(pickup_x = 1, pickup_y = 1, delivery_x = 2, delivery_y = 1)
  problem <- line_problem(clients, data.frame(num_available = 3, max_stops = c(3)),
                          shipments = shipments)
  for (seed in 1:3) {
    result <- solve(problem, max_iterations = 300, seed = seed, progress = FALSE)
    expect_true(result$is_feasible)
    expect_true(all(summary(result$solution)$routes$stops <= 3))
  }
  expect_error(line_problem(clients, data.frame(max_stops = 0)), "at least 1",
               class = "nalto_error_column_range")
  over <- solution(problem, list(1:5, c(pickup = 1, delivery = 1)))
  s <- summary(over)
  expect_false(s$is_feasible)
  expect_equal(s$routes$excess_stops, c(2, 0))
})
