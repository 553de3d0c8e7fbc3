# Skills and stop limits through the full-model builder.
skill_args <- function(client_skills = list(), shipment_skills = list(),
                       vehicle_skills = list(), vehicle_max_stops = c(Inf, Inf)) {
  args <- base_args()
  nv <- length(args$vehicle_num_available)
  d <- args$distance
  args$distance <- args$duration <- NULL
  c(args, list(vehicle_profile = integer(nv), vehicle_start_late = args$vehicle_tw_late,
               vehicle_initial_load = double(nv), vehicle_max_overtime = double(nv),
               vehicle_unit_overtime_cost = double(nv), client_windows = list(),
               shipment_pickup_windows = list(), shipment_delivery_windows = list(),
               client_skills = client_skills,
               shipment_skills = shipment_skills, vehicle_skills = vehicle_skills,
               vehicle_max_stops = vehicle_max_stops, breaks = nalto:::no_breaks, distance = d, duration = d,
               metric = NULL, rounding = NULL, scale = NULL, speed = NULL, matrix = NULL))
}
build <- function(args) do.call(nalto:::nalto_problem_data_build, args)
visits <- function(type, idx) list(type = as.integer(type), idx = as.integer(idx))

test_that("a user's route with a stop its vehicle type may not serve is refused", {
  data <- build(skill_args(client_skills = list(1L, integer(), integer(), integer(), integer()),
                           shipment_skills = list(c(1L, 2L)),
                           vehicle_skills = list(integer(), c(2L, 1L))))
  expect_error_exactly(
    nalto:::nalto_solution_from_routes(data, list(visits(1, 1), visits(1, 0)), c(0L, 0L)),
    "Vehicle type 0 of route 1 cannot serve client 0: it lacks a skill the stop needs.")
  expect_error_exactly(
    nalto:::nalto_solution_from_routes(data, list(visits(c(2, 3), c(0, 0))), 0L),
    "Vehicle type 0 of route 0 cannot serve shipment 0: it lacks a skill the stop needs.")
  sol <- nalto:::nalto_solution_from_routes(data, list(visits(c(1, 2, 3), c(0, 0, 0))), 1L)
  expect_identical(nalto:::nalto_solution_summary(sol)$num_clients, 1L)
})

test_that("stops no vehicle type may serve and stop limits out of range are refused", {
  expect_error_exactly(build(skill_args(client_skills = list(integer(), 3L, integer(), integer(), integer()),
                                        vehicle_skills = list(1L, 2L))),
                       "Client 1 has skills that no vehicle type has.")
  expect_error_exactly(build(skill_args(shipment_skills = list(3L))),
                       "Shipment 0 has skills that no vehicle type has.")
  expect_error_exactly(build(skill_args(client_skills = list(1L))),
                       "skills (client) has 1 elements; expected one per client (5).")
  for (bad in list(c(0, Inf), c(2.5, Inf), c(NA, Inf), c(-Inf, 2))) {
    expect_error(build(skill_args(vehicle_max_stops = bad)),
                 "max_stops (vehicle) must be a whole number >= 1 or Inf", fixed = TRUE)
  }
})

test_that("stops beyond a route's limit are reported and priced", {
  data <- build(skill_args(vehicle_max_stops = c(2, Inf)))
  sol <- nalto:::nalto_solution_from_routes(
    data, list(visits(c(1, 1, 2, 3), c(0, 1, 0, 0)), visits(1, 2)), c(0L, 1L))
  # The routines' lists keep their fields; feasibility counts the excess.
  s <- nalto:::nalto_solution_summary(sol)
  expect_false(s$is_feasible)
  expect_false(nalto:::nalto_solution_routes(sol)[[1L]]$is_feasible)
  expect_true(nalto:::nalto_solution_routes(sol)[[2L]]$is_feasible)
  free <- nalto:::nalto_penalised_cost(nalto:::nalto_cost_evaluator_build(1, 1, 1, 0), sol)
  priced <- nalto:::nalto_penalised_cost(nalto:::nalto_cost_evaluator_build(1, 1, 1, 4), sol)
  expect_identical(priced - free, 8)
})
