# Stops planted so that no vehicle type can serve them, one reason each.
test_that("check_problem() names each unservable stop by id and reason, before and after a solve", {
  depots <- data.frame(x = 0, y = 0)
  base <- data.frame(x = c(3, 0, -3, 0), y = c(0, 4, 0, -4), delivery = 1)
  vehicles <- data.frame(num_available = c(2, 1), capacity = c(5, 8), max_distance = c(60, 100),
                         tw_late = 200)
  cases <- list(
    list(name = "demand", clients = transform(base, delivery = c(1, 9, 1, 1)), id = 2L,
         reason = "load 9 is above the capacity \\(8 at most\\)"),
    list(name = "window", clients = transform(base, x = c(3, 0, -30, 0), tw_late = c(Inf, Inf, 20, Inf)),
         id = 3L, reason = "window closes at 20, reached at 30"),
    list(name = "distance", clients = transform(base, y = c(0, 4, 0, -70)), id = 4L,
         reason = "covers 140, beyond max_distance"),
    list(name = "shift", clients = transform(base, x = c(3, 0, -3, 0), service = c(0, 0, 0, 190)),
         id = 4L, reason = "ends at 198 at the earliest, after the shift ends \\(200\\)|ends at 198")
  )
  # The shift case: a 190 service 4 away ends at 198, within 200: no report.
  for (case in cases) {
    for (computed in c(TRUE, FALSE)) {
      xy <- rbind(as.matrix(depots), as.matrix(case$clients[c("x", "y")]))
      problem <- if (computed) problem_data(depots, case$clients, vehicles)
                 else problem_data(depots, case$clients, vehicles, round(as.matrix(dist(xy))))
      found <- check_problem(problem)
      expect_s3_class(found, "data.frame")
      expect_named(found, c("id", "kind", "reason"))
      label <- paste(case$name, computed)
      if (case$name == "shift") {
        expect_identical(nrow(found), 0L, label = label)
        next
      }
      expect_identical(found$id, case$id, label = label)
      expect_identical(found$kind, "client", label = label)
      expect_match(found$reason, case$reason, label = label)
      w <- expect_warning(suppressWarnings(
        solve(problem, time_limit = Inf, max_iterations = 5, seed = 1),
        classes = "nalto_warning_infeasible"), class = "nalto_warning_unservable")
      expect_s3_class(w, "nalto_warning")
      expect_match(conditionMessage(w), paste0("Client ", case$id, ": "), label = label)
    }
  }
})

test_that("shipments, release times and durations are checked, and fine problems report nothing", {
  depots <- data.frame(x = 0, y = 0)
  clients <- data.frame(x = c(3, 4), y = 0, release_time = c(0, 50))
  shipments <- data.frame(pickup_x = c(1, 2), pickup_y = 0, delivery_x = c(2, 90), delivery_y = 0,
                          amount = 1)
  vehicles <- data.frame(num_available = 1, capacity = 5, start_late = 40, max_duration = 100)
  problem <- problem_data(depots, clients, vehicles, shipments = shipments)
  found <- check_problem(problem)
  expect_identical(found$kind, c("client", "shipment"))
  expect_identical(found$id, c(2L, 2L))
  expect_match(found$reason[1], "released at 50, after the latest start")
  expect_match(found$reason[2], "lasts 180")
  fine <- check_problem(problem_data(depots, clients[1, ], vehicles, shipments = shipments[1, ]))
  expect_identical(nrow(fine), 0L)
  expect_named(fine, c("id", "kind", "reason"))
  expect_error(check_problem(list()), class = "nalto_error")
})

test_that("the warning lists a few stops, then how many more", {
  clients <- data.frame(x = 1:6 * 10, y = 0, tw_late = 1)
  problem <- problem_data(data.frame(x = 0, y = 0), clients, data.frame(num_available = 6))
  expect_identical(check_problem(problem)$id, 1:6)
  w <- expect_warning(nalto:::warn_unservable(problem, NULL), class = "nalto_warning_unservable")
  expect_match(conditionMessage(w), "6 stops")
  expect_match(conditionMessage(w), "and 3 more")
})

test_that("an infeasible result warns with the routes and stops at fault", {
  # A 10-unit load in a van of 6, and a client 30 away that closes at 5.
  clients <- data.frame(x = c(30, 2), y = 0, delivery = c(1, 10), tw_late = c(5, Inf))
  problem <- problem_data(data.frame(x = 0, y = 0), clients,
                          data.frame(num_available = 1, capacity = 6, max_distance = 50))
  w <- character()
  result <- withCallingHandlers(solve(problem, time_limit = Inf, max_iterations = 5, seed = 1),
                                nalto_warning_unservable = function(c) invokeRestart("muffleWarning"),
                                nalto_warning_infeasible = function(c) {
                                  w <<- c(w, conditionMessage(c))
                                  invokeRestart("muffleWarning")
                                })
  expect_false(result$is_feasible)
  expect_length(w, 1L)
  expect_match(w, "Route 1: ")
  expect_match(w, "client 1 late by 25")
  expect_match(w, "carries 5 over its capacity")
  expect_match(w, "runs 10 beyond its max_distance")
  expect_no_warning(solve(problem_data(data.frame(x = 0, y = 0), clients[2, ],
                                       data.frame(num_available = 1, capacity = 10)),
                          time_limit = Inf, max_iterations = 5))
})

test_that("several runs warn once, and unplanned required stops are named", {
  clients <- data.frame(x = c(30, 2), y = 0, delivery = c(1, 10), tw_late = c(5, Inf))
  problem <- problem_data(data.frame(x = 0, y = 0), clients,
                          data.frame(num_available = 1, capacity = 6))
  seen <- character()
  withCallingHandlers(solve(problem, runs = 2, time_limit = Inf, max_iterations = 5),
                      nalto_warning = function(w) {
                        seen <<- c(seen, class(w)[1L])
                        invokeRestart("muffleWarning")
                      })
  expect_identical(seen, c("nalto_warning_unservable", "nalto_warning_infeasible"))
  w <- expect_warning(nalto:::warn_infeasible(solution(problem, list(1)), NULL),
                      class = "nalto_warning_infeasible")
  expect_match(conditionMessage(w), "Required but unplanned: client 2.")
})
