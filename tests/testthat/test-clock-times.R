# Clock times in problem_data() and out of a solution's data frame.

# One depot and two clients, durations in seconds: depot -> 1 takes 30 min,
# 1 -> 2 10 min, 2 -> depot 20 min. Client 1 opens and closes at 09:00 and
# takes 15 min; client 2 opens at 09:45 and takes 5 min. The shift opens at
# 08:00 on 2 May 2024 in Tokyo.
tokyo <- function(hhmm, day = "2024-05-02") as.POSIXct(paste(day, hhmm), tz = "Asia/Tokyo")
clock_fixture <- function(clients = NULL, vehicles = NULL, ...) {
  d <- matrix(c(0, 1800, 1200,
                1800, 0, 600,
                1200, 600, 0), 3, byrow = TRUE)
  if (is.null(clients)) {
    clients <- data.frame(tw_early = tokyo(c("09:00", "09:45")),
                          tw_late = tokyo(c("09:00", "11:00")),
                          service = as.difftime(c(15, 5), units = "mins"))
  }
  if (is.null(vehicles)) vehicles <- data.frame(tw_early = tokyo("08:00"))
  problem_data(data.frame(x = 0, y = 0), clients, vehicles, distance = d, ...)
}

test_that("clock times become seconds from midnight and come back in their time zone", {
  problem <- clock_fixture()
  # Midnight in Tokyo: 08:00 is 28,800 s, 09:00 32,400, 09:45 35,100,
  # 11:00 39,600; 15 and 5 min are 900 and 300 s.
  expect_equal(problem$recipe$vehicle_tw_early, 28800)
  expect_equal(problem$recipe$client_tw_early, c(32400, 35100))
  expect_equal(problem$recipe$client_tw_late, c(32400, 39600))
  expect_equal(problem$recipe$client_service, c(900, 300))
  expect_equal(problem$clock$origin, tokyo("00:00"))

  # Route 1, 2: leave at 08:30 to reach client 1 at 09:00, leave it at
  # 09:15, reach client 2 at 09:25 and wait 20 min for 09:45, leave at
  # 09:50, back at 10:10.
  check <- function(stops) {
    expect_s3_class(stops$arrival, "POSIXct")
    expect_identical(attr(stops$arrival, "tzone"), "Asia/Tokyo")
    expect_identical(attr(stops$service_start, "tzone"), "Asia/Tokyo")
    expect_equal(format(stops$arrival, "%H:%M"), c("08:30", "09:00", "09:25", "10:10"))
    expect_equal(format(stops$service_start, "%H:%M"), c("08:30", "09:00", "09:45", "10:10"))
    expect_equal(stops$wait, as.difftime(c(0, 0, 1200, 0), units = "secs"))
    expect_equal(stops$time_warp, as.difftime(c(0, 0, 0, 0), units = "secs"))
  }
  sol <- solution(problem, list(c(1, 2)))
  stops <- as.data.frame(sol)
  check(stops)
  # The data frame still builds the solution back.
  expect_identical(routes(solution(problem, stops)), routes(sol))

  # Saved and read back in a session on another clock, the times are the
  # same instants shown in Tokyo.
  skip_if_not_installed("callr")
  path <- tempfile(fileext = ".rds")
  on.exit(unlink(path))
  saveRDS(sol, path)
  again <- callr::r(function(path, lib) {
    library(nalto, lib.loc = lib)
    as.data.frame(readRDS(path))
  }, args = list(path = path, lib = dirname(find.package("nalto"))), env = c(TZ = "America/Lima"))
  check(again)
})

test_that("the origin and the time zone follow the rules for mixed and missing clock times", {
  # 2024-03-10 in New York: clocks jump from 02:00 to 03:00, so 08:00 is
  # 7 h (25,200 s) after midnight, not 8 h.
  ny <- as.POSIXct("2024-03-10 08:00", tz = "America/New_York")
  p <- problem_data(data.frame(x = 0, y = 0), data.frame(x = 1, y = 0, tw_early = ny))
  expect_equal(p$recipe$client_tw_early, 25200)

  # The first clock-time column sets the zone: the vehicles' 08:00 in UTC
  # is 17:00 in Tokyo, so the origin is midnight of 2 May in Tokyo and the
  # shift opens 61,200 s after it.
  p <- clock_fixture(vehicles = data.frame(tw_early = as.POSIXct("2024-05-02 08:00", tz = "UTC")))
  expect_equal(p$clock$tz, "Asia/Tokyo")
  expect_equal(p$recipe$vehicle_tw_early, 61200)

  # Durations in window columns count from the origin: 08:00 is 28,800 s.
  p <- clock_fixture(vehicles = data.frame(tw_early = as.difftime(8, units = "hours")))
  expect_equal(p$recipe$vehicle_tw_early, 28800)

  # A given origin: 06:00 makes 09:00 10,800 s.
  p <- clock_fixture(origin = tokyo("06:00"))
  expect_equal(p$recipe$client_tw_early, c(10800, 13500))
  p <- clock_fixture(origin = "2024-05-02 06:00")
  expect_equal(p$clock$origin, tokyo("06:00"))

  # Numbers and an origin: the numbers are seconds from it, reported on
  # its clock.
  p <- problem_data(data.frame(x = 0, y = 0), data.frame(x = 3, y = 4, tw_early = 60),
                    origin = as.POSIXct("2024-01-01 12:00", tz = "UTC"))
  stops <- as.data.frame(solution(p, list(1)))
  expect_equal(format(stops$service_start[2], "%H:%M", tz = "UTC"), "12:01")

  # Without clock times nothing changes.
  p <- problem_data(data.frame(x = 0, y = 0), data.frame(x = 3, y = 4, tw_early = 60))
  expect_null(p$clock)
  expect_type(as.data.frame(solution(p, list(1)))$arrival, "double")
})

test_that("hms durations are read as seconds", {
  skip_if_not_installed("hms")
  clients <- data.frame(tw_early = hms::hms(hours = c(9, 9.75)), tw_late = hms::hms(hours = c(9, 11)),
                        service = hms::hms(minutes = c(15, 5)))
  p <- clock_fixture(clients = clients,
                     vehicles = data.frame(tw_early = hms::hms(hours = 8)))
  expect_equal(p$recipe$client_tw_early, c(32400, 35100))
  expect_equal(p$recipe$client_service, c(900, 300))
})

test_that("clock times that cannot be seconds from the origin are refused", {
  two <- tokyo(c("09:00", "09:45"))
  cases <- list(
    # A clock time where a duration belongs.
    list(clients = data.frame(service = two), class = "nalto_error_column_type",
         message = "durations"),
    # Dates have no time of day.
    list(clients = data.frame(tw_early = as.Date("2024-05-02") + 0:1),
         class = "nalto_error_column_type", message = "not dates"),
    # Row 2 at 09:45.5.
    list(clients = data.frame(tw_early = two + c(0, 0.5)), class = "nalto_error_column_not_whole",
         message = "Row 2 is"),
    list(clients = data.frame(service = as.difftime(c(1, 1.5), units = "secs")),
         class = "nalto_error_column_not_whole", message = "whole seconds"),
    # 09:00 is before an origin at 09:30.
    list(clients = data.frame(tw_early = two), origin = tokyo("09:30"),
         class = "nalto_error_column_range", message = "before the origin"),
    list(clients = data.frame(tw_early = two), origin = "tomorrow",
         class = "nalto_error_argument", message = "`origin` must"),
    list(clients = data.frame(tw_early = two), origin = tokyo(c("01:00", "02:00")),
         class = "nalto_error_argument", message = "`origin` must"),
    # Only open ends: no date to take midnight from.
    list(clients = data.frame(tw_late = .POSIXct(c(Inf, Inf), "UTC")),
         vehicles = data.frame(tw_early = 0), class = "nalto_error_argument",
         message = "Give `origin`")
  )
  for (case in cases) {
    args <- list(clients = case$clients)
    args$origin <- case$origin
    args$vehicles <- case$vehicles
    expect_error(do.call(clock_fixture, args), case$message, fixed = TRUE, class = case$class)
  }
})

test_that("lateness is a duration and unservable windows are told in clock times", {
  # Client 1 closes at 08:10, 30 min from a depot whose shift opens at 08:00.
  clients <- data.frame(tw_early = tokyo(c("08:00", "09:45")), tw_late = tokyo(c("08:10", "11:00")),
                        service = as.difftime(c(15, 5), units = "mins"))
  problem <- suppressMessages(clock_fixture(clients))
  stops <- as.data.frame(solution(problem, list(c(1, 2))))
  expect_s3_class(stops$late, "difftime")
  expect_equal(stops$late, as.difftime(c(0, 1200, 0, 0), units = "secs"))
  expect_s3_class(stops$excess_duration, "difftime")
  found <- check_problem(problem)
  expect_identical(found$id, 1L)
  expect_match(found$reason, "closes at 2024-05-02 08:10:00, reached at 2024-05-02 08:30:00")
})
