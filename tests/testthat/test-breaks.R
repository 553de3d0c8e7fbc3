# Driver breaks through problem_data(), the stop table and solution().

# Clients a, b, c at 10, 20 on the x axis and 10 on the y axis; vans that
# leave at 0; a 30-minute break that must start at 16.
break_day <- function(breaks = data.frame(vehicle_type = "van", tw_early = 16, tw_late = 16,
                                          duration = 30)) {
  problem_data(data.frame(x = 0, y = 0),
               data.frame(id = c("a", "b", "c"), x = c(10, 20, 0), y = c(0, 0, 10), service = 5),
               data.frame(id = "van", num_available = 2, tw_early = 0, start_late = 0),
               breaks = breaks)
}

test_that("a break is a row of the stop table where the driver takes it", {
  p <- break_day()
  st <- as.data.frame(solution(p, list(c("a", "b", "c")), "van"))
  expect_equal(st$kind, c("depot", "client", "break", "client", "client", "depot"))
  brk <- st[st$kind == "break", ]
  # a is served 10-15; the driver drives on one unit, pauses 16-46 and
  # reaches b at 46 + 9 = 55.
  expect_equal(c(brk$service_start, brk$duration, brk$late), c(16, 30, 0))
  expect_equal(st$service_start[st$id == "b"], 55)
  expect_equal(brk$load, st$load[2])
  expect_true(all(is.na(st$duration[st$kind != "break"])))
  expect_equal(summary(solution(p, st))$duration, 97)
  expect_match(format(solution(p, st))[2], "a [break 1] b c", fixed = TRUE)
})

test_that("solve() plans every break of every used route, and solution() takes them back", {
  p <- break_day(data.frame(id = c("lunch", "rest"), vehicle_type = "van", tw_early = c(20, 60),
                            tw_late = c(40, 90), duration = c(30, 10)))
  res <- solve(p, time_limit = 0.2, seed = 1)
  st <- as.data.frame(res$solution)
  used <- unique(st$route)
  brk <- st[st$kind == "break", ]
  expect_equal(nrow(brk), 2 * length(used))
  expect_true(all(brk$late == 0))
  expect_equal(unname(c(tapply(brk$id, brk$route, paste, collapse = " "))),
               rep("lunch rest", length(used)))
  back <- solution(p, st)
  expect_equal(penalised_cost(cost_evaluator(), back), penalised_cost(cost_evaluator(), res$solution))
  expect_equal(as.data.frame(back), st)
})

test_that("breaks given in routes are priced where they are, others where they cost least", {
  p <- break_day(data.frame(vehicle_type = "van", tw_early = 0, tw_late = 100, duration = 30))
  at_start <- solution(p, list(c("break" = 1, "a", "b", "c")), "van")
  after_a <- solution(p, list(c("a", "break" = 1, "b", "c")), "van")
  best <- solution(p, list(c("a", "b", "c")), "van")
  starts <- function(s) { st <- as.data.frame(s); st$service_start[st$kind == "break"] }
  expect_equal(starts(at_start), 0)
  expect_equal(starts(after_a), 15)
  expect_equal(summary(at_start)$duration, summary(best)$duration)
  expect_error(solution(p, list(c("break" = 1, "a", "break" = 1, "b", "c")), "van"),
               class = "nalto_error_routes")
  expect_error(solution(p, list(c("break" = 2, "a", "b", "c")), "van"), class = "nalto_error_routes")
})

test_that("a break impossible in its window is priced as time warp", {
  p <- problem_data(data.frame(x = 0, y = 0), data.frame(x = 20, y = 0),
                    data.frame(num_available = 1, tw_early = 10, start_late = 10),
                    breaks = data.frame(vehicle_type = 1, tw_early = 5, tw_late = 5, duration = 10))
  s <- solution(p, list(1))
  expect_equal(summary(s)$violations[["time_warp"]], 5)
  st <- as.data.frame(s)
  expect_equal(st$time_warp[st$kind == "break"], 5)
  expect_equal(summary(s)$routes$breaks, 1L)
  expect_warning(solve(p, max_iterations = 5, time_limit = Inf, seed = 1),
                 "break 1 late by 5", class = "nalto_warning_infeasible")
  skip_if_not_installed("sf")
  expect_equal(routes_sf(s)$breaks, 1L)
  expect_false(summary(s)$is_feasible)
})

test_that("breaks take clock times and difftime, and survive saveRDS()", {
  at <- function(hhmm) as.POSIXct(paste("2024-03-01", hhmm), tz = "UTC")
  p <- problem_data(data.frame(x = 0, y = 0, tw_early = at("08:00"), tw_late = at("18:00")),
                    data.frame(x = c(3000, 6000), y = 0,
                               service = as.difftime(c(10, 10), units = "mins")),
                    data.frame(num_available = 1),
                    breaks = data.frame(vehicle_type = 1, tw_early = at("08:00"), tw_late = at("08:30"),
                                        duration = as.difftime(45, units = "mins")))
  st <- as.data.frame(solve(p, time_limit = 0.1, seed = 1)$solution)
  brk <- st[st$kind == "break", ]
  expect_s3_class(brk$service_start, "POSIXct")
  expect_true(brk$service_start >= at("08:00") && brk$service_start <= at("08:30"))
  path <- tempfile(fileext = ".rds")
  saveRDS(p, path)
  again <- readRDS(path)
  expect_equal(as.data.frame(solution(again, list(c(1, 2)))),
               as.data.frame(solution(p, list(c(1, 2)))))
})

test_that("bad breaks are refused, naming the column and row", {
  ok <- data.frame(vehicle_type = "van", tw_early = 0, tw_late = 10, duration = 5)
  cases <- list(
    list(transform(ok, tw_early = 20), "nalto_error_column_range"),
    list(transform(ok, tw_late = -1), "nalto_error_column_negative"),
    list(transform(ok, vehicle_type = "lorry"), "nalto_error_id_unknown"),
    list(ok[c("vehicle_type", "tw_early", "tw_late")], "nalto_error_column_missing"),
    list(transform(ok, duration = 2.5), "nalto_error_column_not_whole"),
    list(ok[rep(1, 4), ], "nalto_error_column_range"),
    list(stats::setNames(ok, c("vehicle_type", "tw_early", "tw_late", "durration")),
         "nalto_error_column_unknown")
  )
  for (case in cases) expect_error(break_day(case[[1]]), class = case[[2]])
  expect_error(problem_data(data.frame(x = 0, y = 0), data.frame(x = 1, y = 1),
                            data.frame(num_available = 1, reload_depots = I(list(1))),
                            breaks = data.frame(vehicle_type = 1, tw_early = 0, tw_late = 9,
                                                duration = 1)),
               class = "nalto_error_column_range")
})
