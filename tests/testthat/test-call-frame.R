test_that("the sixteen routines, the solver, the recipe reader, the full-model and coordinate routines, the stop table, the matrix sharing probe and the travel matrix are registered with their argument counts", {
  routines <- getDLLRegisteredRoutines("nalto")$.Call
  counts <- vapply(routines, function(r) r$numParameters, integer(1))
  names(counts) <- vapply(routines, function(r) r$name, character(1))
  expected <- c(
    `_nalto_nalto_cost_evaluator_create` = 3L,
    `_nalto_nalto_cost_evaluator_build` = 4L,
    `_nalto_nalto_cpp_standard` = 0L,
    `_nalto_nalto_has_cxx20` = 0L,
    `_nalto_nalto_handle_recipe` = 1L,
    `_nalto_nalto_hello` = 0L,
    `_nalto_nalto_local_search_create` = 5L,
    `_nalto_nalto_local_search_info` = 1L,
    `_nalto_nalto_local_search_run` = 5L,
    `_nalto_nalto_problem_data_create` = 46L,
    `_nalto_nalto_problem_data_build` = 64L,
    `_nalto_nalto_coordinate_matrix` = 5L,
    `_nalto_nalto_problem_data_summary` = 1L,
    `_nalto_nalto_problem_data_shared_matrices` = 1L,
    `_nalto_nalto_rng_create` = 1L,
    `_nalto_nalto_penalised_cost` = 2L,
    `_nalto_nalto_solution_from_routes` = 3L,
    `_nalto_nalto_solution_with_breaks` = 4L,
    `_nalto_nalto_solution_breaks` = 1L,
    `_nalto_nalto_solution_random` = 2L,
    `_nalto_nalto_solution_routes` = 1L,
    `_nalto_nalto_solution_stops` = 2L,
    `_nalto_nalto_solution_summary` = 1L,
    `_nalto_nalto_solution_unplanned` = 1L,
    `_nalto_nalto_solve` = 5L,
    `_nalto_nalto_travel_matrix` = 4L
  )
  expect_identical(counts[sort(names(counts))], expected[sort(names(expected))])
})

test_that("the build information routines answer through their registered symbols", {
  expect_identical(.Call(nalto:::`_nalto_nalto_cpp_standard`), 20L)
  expect_true(.Call(nalto:::`_nalto_nalto_has_cxx20`))
  expect_identical(.Call(nalto:::`_nalto_nalto_hello`), "nalto: C++ core ready, backed by Trova")
})

test_that("routines are only reachable through registered symbols", {
  expect_error(.Call("_nalto_nalto_hello", PACKAGE = "nalto"))
  expect_error(.Call(nalto:::`_nalto_nalto_rng_create`))  # wrong argument count
})

test_that("integer scalars accept integers, whole doubles and NA only", {
  accepted <- list(3L, 3, NA, NA_integer_, NA_real_, -1L, 2147483647, -2147483647)
  for (seed in accepted) {
    expect_identical(typeof(nalto:::nalto_rng_create(seed)), "externalptr")
  }
  refused <- list(3.5, c(1L, 2L), TRUE, FALSE, integer(), "1", NULL, NaN, Inf,
                  2147483648, -2147483648, 1e12)
  for (seed in refused) {
    expect_error_exactly(nalto:::nalto_rng_create(seed), "Expected single integer value")
  }
})

test_that("vectors of the wrong type are refused with the type message, last argument first", {
  args <- with_args(client_x = 1:5)
  expect_error_exactly(create(args), "Invalid input type, expected 'double' actual 'integer'")

  args <- with_args(vehicle_num_available = c(2, 1))
  expect_error_exactly(create(args), "Invalid input type, expected 'integer' actual 'double'")

  args <- with_args(client_required = c(1L, 1L, 1L, 1L, 0L))
  expect_error_exactly(create(args), "Invalid input type, expected 'logical' actual 'integer'")

  args <- with_args(group_clients = 4L)
  expect_error_exactly(create(args), "Invalid input type, expected 'list' actual 'integer'")

  # Two wrong arguments: the last one is converted first.
  args <- with_args(depot_x = 1:2, duration = matrix("a", 9, 9))
  expect_error_exactly(create(args), "Invalid input type, expected 'double' actual 'character'")
})

test_that("handles are checked for type, null address and kind", {
  expect_error_exactly(nalto:::nalto_problem_data_summary(NULL),
                       "Invalid input type, expected 'externalptr' actual 'NULL'")
  expect_error_exactly(nalto:::nalto_problem_data_summary(1),
                       "Invalid input type, expected 'externalptr' actual 'double'")

  generator <- nalto:::nalto_rng_create(1L)
  expect_error_exactly(nalto:::nalto_problem_data_summary(generator),
                       "Expected a problem data handle; got a handle of another kind.")

  # An external pointer that nalto did not make.
  foreign <- nalto:::`_nalto_nalto_hello`$address
  expect_error_exactly(nalto:::nalto_problem_data_summary(foreign),
                       "Expected a problem data handle; got a handle of another kind.")
})

test_that("a handle restored from a saved workspace is refused with bad_weak_ptr", {
  data <- create(base_args())
  path <- tempfile(fileext = ".rds")
  on.exit(unlink(path))
  saveRDS(data, path)
  restored <- readRDS(path)
  expect_error_exactly(nalto:::nalto_problem_data_summary(restored), "bad_weak_ptr")
  expect_identical(nalto:::nalto_problem_data_summary(data)$num_clients, 5L)
})

test_that("handles are freed by the garbage collector without harm", {
  for (i in 1:200) {
    create(base_args())
    nalto:::nalto_rng_create(i)
  }
  expect_silent(gc())
  expect_identical(nalto:::nalto_problem_data_summary(create(base_args()))$num_vehicles, 3L)
})

test_that("compact integer sequences are read like any other vector", {
  data <- create(with_args(vehicle_num_available = 1:2, vehicle_start_depot = 0:1,
                           vehicle_end_depot = 0:1))
  expect_identical(nalto:::nalto_problem_data_summary(data)$num_vehicles, 3L)
  solution <- nalto:::nalto_solution_from_routes(data, list(list(type = rep(1L, 4L), idx = 0:3)), 0L)
  expect_identical(nalto:::nalto_solution_routes(solution)[[1]]$idx, c(0L, 0:3, 0L))
})
