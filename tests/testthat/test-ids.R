# Users' own ids: given in `id` columns, used by references and reported by
# every output, for each type of id.

ids_problem <- function(make) {
  depots <- data.frame(id = make(c(7, 9)), x = c(0, 10), y = c(0, 0))
  clients <- data.frame(id = make(c(30, 10, 20, 40, 50)), x = c(3, 0, -3, 9, 11),
                        y = c(0, 4, 0, 2, -2), delivery = c(2, 3, 2, 1, 1),
                        group = make(c(NA, NA, NA, 5, 5)), name = c("A", "B", "C", "D", "E"))
  shipments <- data.frame(id = make(c(2, 1)), pickup_x = c(1, 2), pickup_y = c(1, 2),
                          delivery_x = c(-1, 8), delivery_y = c(-1, 1), amount = c(1, 2))
  groups <- data.frame(id = make(5), required = TRUE)
  vehicle_types <- data.frame(id = make(c(100, 200)), num_available = c(2, 1), capacity = c(5, 6),
                              start_depot = make(c(7, 9)), end_depot = make(c(7, 9)))
  vehicle_types$reload_depots <- I(list(make(9), make(numeric())))
  problem_data(depots, clients, vehicle_types, shipments = shipments, groups = groups)
}

id_makers <- list(
  character = function(v) ifelse(is.na(v), NA_character_, paste0("k", v)),
  factor = function(v) factor(ifelse(is.na(v), NA_character_, paste0("k", v))),
  numbers = function(v) v
)

test_that("ids of every type go through references and every output", {
  for (type in names(id_makers)) {
    make <- id_makers[[type]]
    as_given <- function(v) if (type == "numbers") v else as.character(make(v))
    problem <- ids_problem(make)
    sol <- solve(problem, time_limit = 2, max_iterations = 300, seed = 1, progress = FALSE)$solution
    stops <- as.data.frame(sol)
    ids_of_kind <- list(depot = c(7, 9), reload = c(7, 9), client = c(30, 10, 20, 40, 50),
                        pickup = c(2, 1), delivery = c(2, 1))
    for (kind in unique(stops$kind)) {
      expect_true(all(stops$id[stops$kind == kind] %in% as_given(ids_of_kind[[kind]])),
                  label = paste(type, kind))
    }
    expect_true(all(stops$vehicle_type %in% as_given(c(100, 200))), label = type)
    # The group's one visited client, and depot 9 is the start of type 200.
    expect_equal(sum(stops$id %in% as_given(c(40, 50)) & stops$kind == "client"), 1L, label = type)
    first <- stops[!duplicated(stops$route), ]
    expect_equal(first$id, as_given(ifelse(first$vehicle_type == as_given(100), 7, 9)), label = type)

    # routes(), vehicle types and data frames build the same solution again.
    again <- solution(problem, routes(sol), route_vehicle_types(sol))
    expect_identical(routes(again), routes(sol), label = type)
    expect_identical(routes(solution(problem, stops)), routes(sol), label = type)
    expect_true(all(unlist(routes(sol)) %in% as_given(c(7, 9, 30, 10, 20, 40, 50, 2, 1))))

    s <- summary(sol)
    expect_equal(s$vehicles$vehicle_type, as_given(c(100, 200)), label = type)
    expect_true(all(s$routes$vehicle_type %in% as_given(c(100, 200))), label = type)
    left <- solution_unplanned(sol)$clients
    expect_true(all(left %in% as_given(c(40, 50))), label = type)
    expect_match(format(sol)[2L], paste0("\\(type ", as_given(c(100, 200)), "\\)", collapse = "|"))

    path <- tempfile(fileext = ".rds")
    saveRDS(list(problem, sol), path)
    back <- readRDS(path)
    expect_identical(routes(back[[2L]]), routes(sol), label = type)
    expect_identical(as.data.frame(back[[2L]])$id, stops$id, label = type)
    expect_identical(routes(solution(back[[1L]], routes(sol), route_vehicle_types(sol))),
                     routes(sol), label = type)
  }
})

test_that("a solution names unknown ids and numbers of a problem with text ids", {
  problem <- ids_problem(id_makers$character)
  expect_error(solution(problem, list(c("k30", "k99"))), "k99.*no id of the problem's clients",
               class = "nalto_error_routes")
  expect_error(solution(problem, list(1)), class = "nalto_error_routes")
  expect_error(solution(problem, list("k30"), vehicle_types = "k300"),
               "ids of the problem's vehicle types", class = "nalto_error_vehicle_types")
  expect_error(solution(problem, list(c("k30", "k30"))), "Client k30 is visited more than once",
               class = "nalto_error_routes")
})

test_that("id columns and references by id are checked", {
  depots <- data.frame(id = c("a", "b"), x = 0, y = 0)
  clients <- data.frame(x = 1:2, y = 0)
  cases <- list(
    list(depots = data.frame(id = c("a", "a"), x = 0, y = 0), class = "nalto_error_id_duplicate",
         message = "Rows 1 and 2"),
    list(depots = data.frame(id = c("a", NA), x = 0, y = 0), class = "nalto_error_column_na"),
    list(depots = data.frame(id = c(1, 1.5), x = 0, y = 0), class = "nalto_error_column_not_whole"),
    list(vehicle_types = data.frame(start_depot = "c"), class = "nalto_error_id_unknown",
         message = "start_depot"),
    list(vehicle_types = data.frame(end_depot = 1), class = "nalto_error_id_unknown"),
    list(vehicle_types = data.frame(reload_depots = I(list(c("a", "z")))),
         class = "nalto_error_id_unknown", message = "reload_depots"),
    list(clients = data.frame(x = 1:2, y = 0, group = c("g", "h")),
         groups = data.frame(id = c("g", "i")), class = "nalto_error_id_unknown", message = "group")
  )
  for (case in cases) {
    args <- list(depots = if (is.null(case$depots)) depots else case$depots,
                 clients = if (is.null(case$clients)) clients else case$clients,
                 vehicle_types = case$vehicle_types, groups = case$groups)
    err <- expect_error(do.call(problem_data, args), class = case$class)
    if (!is.null(case$message)) expect_match(conditionMessage(err), case$message)
  }
})

test_that("group labels without a groups frame name the groups", {
  clients <- data.frame(id = c("x", "y", "z"), x = 1:3, y = 0, group = c("north", NA, "north"))
  problem <- problem_data(data.frame(x = 0, y = 0), clients)
  expect_equal(problem_summary(problem)$num_groups, 1L)
  expect_error(solution(problem, list(c("x", "z"))), "second client of group north",
               class = "nalto_error_routes")
})

test_that("as.data.frame(columns =) joins the user's columns to the stops", {
  depots <- data.frame(id = "hub", x = 0, y = 0, name = "Depot")
  clients <- data.frame(id = c("a", "b"), x = c(1, 2), y = 0, name = c("Ann", "Bob"),
                        day = as.Date(c("2027-01-04", "2027-01-05")))
  problem <- problem_data(depots, clients)
  expect_identical(names(problem$columns$clients), c("name", "day"))
  stops <- as.data.frame(solution(problem, list(c("b", "a"))), columns = c("name", "day"))
  expect_equal(stops$name, c("Depot", "Bob", "Ann", "Depot"))
  expect_equal(stops$day, as.Date(c(NA, "2027-01-05", "2027-01-04", NA)))
  expect_error(as.data.frame(solution(problem, list("a")), columns = "street"),
               "street.*name.*day", class = "nalto_error_argument_value")
})

test_that("a warm start carries routes over by ids when a client is added or removed", {
  depots <- data.frame(id = "hub", x = 0, y = 0)
  clients <- data.frame(id = c("a", "b", "c", "d"), x = c(1, 2, -1, -2), y = c(0, 0, 1, 1))
  fleet <- data.frame(num_available = 2, capacity = 10)
  before <- solution(problem_data(depots, clients, fleet), list(c("a", "b"), c("c", "d")))
  added <- problem_data(depots, rbind(clients, data.frame(id = "e", x = 3, y = 0)), fleet)
  result <- solve(added, before, max_iterations = 0, seed = 1, progress = FALSE)
  expect_setequal(unlist(routes(result)), c("a", "b", "c", "d", "e"))
  removed <- problem_data(depots, clients[-2, ], fleet)
  result <- solve(removed, before, max_iterations = 0, seed = 1, progress = FALSE)
  expect_setequal(unlist(routes(result)), c("a", "c", "d"))
  # Without ids a solution of another problem is still refused, saying what differs.
  plain <- problem_data(depots[-1], clients[-1], fleet)
  bigger <- problem_data(depots[-1], rbind(clients, data.frame(id = "e", x = 3, y = 0))[-1], fleet)
  expect_error(solve(bigger, solution(plain, list(1:2)), max_iterations = 0),
               "4 clients.*5", class = "nalto_error_argument_mismatch")
})

test_that("unservable and late stops are named by their ids", {
  clients <- data.frame(id = c("near", "heavy"), x = c(1, 2), y = 0, delivery = c(1, 50))
  problem <- problem_data(data.frame(x = 0, y = 0), clients, data.frame(capacity = 10))
  expect_equal(check_problem(problem)$id, "heavy")
  late <- problem_data(data.frame(x = 0, y = 0),
                       data.frame(id = c("p", "q"), x = c(5, 0), y = c(0, 10), tw_late = c(5, 10)),
                       data.frame(num_available = 1))
  # p then q: q is reached at 5 + 11 = 16, 6 after its window closes.
  expect_warning(solve(late, solution(late, list(c("p", "q"))), max_iterations = 0,
                       progress = FALSE),
                 "client q late by 6", class = "nalto_warning_infeasible")
})

test_that("routes_sf() names vehicle types by their ids", {
  skip_if_not_installed("sf")
  problem <- ids_problem(id_makers$character)
  sol <- solution(problem, list(c("k30", "k10"), c("k20", reload = "k9", "k40")), c("k200", "k100"))
  expect_identical(routes_sf(sol)$vehicle_type, c("k200", "k100"))
})
