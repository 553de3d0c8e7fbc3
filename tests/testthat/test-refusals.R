# Refused calls release everything they converted or built: R's heap, as
# gc() reports it, and the process stay flat over many refused calls.

r_heap_mb <- function() sum(gc()[, 2])

# ASan's quarantine keeps freed memory, so the process size means nothing
# in the sanitized run.
rss_mb <- function() {
  if (!file.exists("/proc/self/status") || nzchar(Sys.getenv("NALTO_SANITIZED"))) {
    return(NA_real_)
  }
  status <- readLines("/proc/self/status")
  as.numeric(gsub("[^0-9]", "", grep("^VmRSS:", status, value = TRUE))) / 1024
}

# Calls refuse(i) `times` times; each call must fail. Each call gets fresh
# arguments of about a megabyte, so a leak of them shows at once. The
# process size is only watched where the refused call builds native
# objects: R's own allocator does not give fresh megabytes back at once.
# NALTO_REFUSAL_CALLS sets the count of every loop, for long runs by hand.
expect_flat <- function(refuse, times = 40L, slack_mb = 2, native = FALSE) {
  times <- as.integer(Sys.getenv("NALTO_REFUSAL_CALLS", times))
  for (i in 1:3) try(refuse(0L), silent = TRUE)  # warm up
  heap <- r_heap_mb()
  rss <- rss_mb()
  for (i in seq_len(times)) {
    err <- tryCatch({
      refuse(i)
      NULL
    }, error = identity)
    if (is.null(err)) stop("the call was not refused")
  }
  expect_lt(r_heap_mb() - heap, slack_mb)
  if (native && !is.na(rss)) expect_lt(rss_mb() - rss, 16)
}

big_matrix <- function(i, n = 360L) matrix(as.double(i %% 7L), n, n)

test_that("a problem refused after a large matrix was converted leaks nothing", {
  # R itself refuses the distance (not a vector) after the duration matrix.
  args <- base_args()
  args$distance <- new.env()
  expect_flat(function(i) {
    args$duration <- big_matrix(i)
    create(args)
  })
  expect_error(create(args), "not a matrix")

  # Refused by a type check, a numeric check and the instance's validation.
  refusals <- list(
    function(m) list(distance = m, client_x = 1:5),
    function(m) list(distance = replace(m, length(m), 0.5), duration = m),
    function(m) list(distance = m, duration = m)  # wrong size for 9 locations
  )
  for (change in refusals) {
    expect_flat(function(i) {
      m <- big_matrix(i)
      args <- base_args()
      changes <- change(m)
      args[names(changes)] <- changes
      create(args)
    })
  }
})

test_that("problems and matrices refused after their coordinates were converted leak nothing", {
  args <- base_args()
  nv <- length(args$vehicle_num_available)
  args$distance <- args$duration <- NULL
  args <- c(args, list(vehicle_profile = integer(nv), vehicle_start_late = args$vehicle_tw_late,
                       vehicle_initial_load = double(nv), vehicle_max_overtime = double(nv),
                       vehicle_unit_overtime_cost = double(nv),
                       client_windows = list(), shipment_pickup_windows = list(),
                       shipment_delivery_windows = list(), client_skills = list(),
                       shipment_skills = list(), vehicle_skills = list(),
                       vehicle_max_stops = rep(Inf, nv), breaks = nalto:::no_breaks, distance = NULL, duration = NULL,
                       metric = "euclidean", rounding = "nearest", scale = 1, speed = 1,
                       matrix = "dense"))
  from_coordinates <- function(args) do.call(nalto:::nalto_problem_data_build, args)
  expect_no_error(from_coordinates(args))
  refusals <- list(
    function(x) list(client_x = x),  # one coordinate per client expected
    function(x) list(metric = new.env(), client_x = x),
    function(x) list(speed = 0, client_x = x[seq_along(args$client_x)]),
    # The second profile's speed, after every record was built.
    function(x) list(scale = c(1, 1), speed = c(1, 0), client_x = x[seq_along(args$client_x)])
  )
  for (change in refusals) {
    expect_flat(function(i) {
      changed <- args
      changes <- change(as.double(seq_len(1.3e5)) + i)
      changed[names(changes)] <- changes
      from_coordinates(changed)
    })
  }
  xs <- function(i) as.double(seq_len(1.3e5)) + i
  expect_flat(function(i) nalto:::nalto_coordinate_matrix(xs(i), xs(i)[-1], "euclidean", "nearest", 1))
  expect_flat(function(i) nalto:::nalto_coordinate_matrix(xs(i), replace(xs(i), 7, NaN), "euclidean",
                                                          "nearest", 1))
})

test_that("refused solutions, evaluators and generators leak nothing", {
  data <- create(base_args())
  generator <- nalto:::nalto_rng_create(1L)
  route <- list(type = c(1L, 1L), idx = c(0L, 1L))
  expect_flat(function(i) {
    # Many valid routes, then one of the wrong type.
    routes <- c(rep(list(route), 2e3), list(1:3))
    nalto:::nalto_solution_from_routes(data, routes, integer(length(routes)))
  })
  expect_flat(function(i) {
    nalto:::nalto_solution_from_routes(data, list(route), rep(7L, 1.3e5))
  })
  expect_flat(function(i) nalto:::nalto_cost_evaluator_create(rep(1, 1.3e5), "a", 1))
  expect_flat(function(i) nalto:::nalto_solution_random(data, data), times = 200L)
  expect_flat(function(i) nalto:::nalto_rng_create(c(i, i)), times = 200L)
})

test_that("routines refused on their handles or parameters leak nothing", {
  data <- create(grid_args(300L, seed = 3L))
  ce <- nalto:::nalto_cost_evaluator_create(20, 6, 6)
  sol <- nalto:::nalto_solution_random(data, nalto:::nalto_rng_create(1L))
  ls <- search_for(data)
  readers <- list(
    function() nalto:::nalto_problem_data_summary(sol),
    function() nalto:::nalto_solution_summary(data),
    function() nalto:::nalto_solution_routes(ce),
    function() nalto:::nalto_solution_unplanned(NULL),
    function() nalto:::nalto_solution_stops(data, ce),
    function() nalto:::nalto_penalised_cost(sol, ce),
    function() nalto:::nalto_local_search_info(data),
    function() nalto:::nalto_local_search_run(ls, ce, sol, TRUE, FALSE),
    function() nalto:::nalto_solve(data, NULL, list(num_neighbours = "a"), 1L, NULL)
  )
  for (refuse in readers) expect_flat(function(i) refuse(), times = 200L)

  # Refused after the problem data was copied into the new search.
  expect_flat(function(i) search_for(data, neighbours = 0L), times = 100L, native = TRUE)
})

test_that("files refused after their lines were read and checked leak nothing", {
  # 20,000 nodes whose last demand is refused, after every row was split
  # into tokens and read as numbers.
  n <- 20000L
  path <- tempfile(fileext = ".vrp")
  writeLines(c(sprintf("DIMENSION : %d", n), "CAPACITY : 10", "EDGE_WEIGHT_TYPE : EUC_2D",
               "NODE_COORD_SECTION", sprintf("%d %d %d", seq_len(n), seq_len(n) %% 997L, seq_len(n) %% 991L),
               "DEMAND_SECTION", sprintf("%d 1", seq_len(n - 1L)), sprintf("%d 0x1", n),
               "DEPOT_SECTION", "1", "-1"), path)
  expect_error(read_vrplib(path), class = "nalto_error_read_not_numeric")
  expect_flat(function(i) read_vrplib(path), times = 20L)
})

test_that("problem_data() refuses bad values in R, naming the argument, column and row", {
  depots <- data.frame(x = 0, y = 0)
  clients <- data.frame(x = c(3, 0), y = c(0, 4))
  m <- matrix(c(0, 3, 4, 3, 0, 5, 4, 5, 0), 3)
  # args, class, what the message names
  cases <- list(
    list(list(clients = transform(clients, group = c(1, Inf))), "nalto_error_id_out_of_range",
         c("`clients`", "group", "Row 2 is Inf")),
    list(list(clients = transform(clients, group = c(1, 1e12))), "nalto_error_id_out_of_range",
         c("`clients`", "group", "Row 2 is 1e+12")),
    list(list(clients = transform(clients, delivery = c(1, 2^53 + 1))), "nalto_error_column_range",
         c("`clients`", "delivery", "2^53", "Row 2 is 9007199254740992")),
    list(list(clients = transform(clients, tw_late = c(-2^60, Inf))), "nalto_error_column_range",
         c("`clients`", "tw_late", "Row 1")),
    list(list(vehicle_types = data.frame(fixed_cost = 2^54)), "nalto_error_column_range",
         c("`vehicle_types`", "fixed_cost", "Row 1")),
    list(list(clients = transform(clients, x = c(0, 1e300)), metric = "great_circle"),
         "nalto_error_column_range", c("`clients`", "longitudes", "Row 2 is 1e+300")),
    list(list(depots = data.frame(x = -361, y = 0), metric = "great_circle"),
         "nalto_error_column_range", c("`depots`", "longitudes", "Row 1 is -361")),
    list(list(speed = 1e300), "nalto_error_argument_value", c("`speed`", "duration would be 0")),
    list(list(scale = 1e-300), "nalto_error_argument_value", c("`scale`", "distance would be 0")),
    list(list(scale = 0.19, rounding = "truncate"), "nalto_error_argument_value", "`scale`"),
    list(list(scale = 1e-300, rounding = "none"), "nalto_error_argument_value", "`scale`"),
    list(list(speed = c(1, 1e10)), "nalto_error_argument_value", c("`speed` (profile 2)")),
    list(list(scale = 1e-8, metric = "great_circle"), "nalto_error_argument_value", "`scale`")
  )
  for (value in list(NA, NaN, 0, -1, Inf, "1")) {
    for (arg in c("scale", "speed")) {
      cases <- c(cases, list(list(stats::setNames(list(m, value), c("distance", arg)),
                                  "nalto_error_argument_value", sprintf("`%s`", arg))))
    }
  }
  for (case in cases) {
    args <- modifyList(list(depots = depots, clients = clients), case[[1]])
    err <- tryCatch(expect_no_warning(do.call(problem_data, args)), error = identity)
    expect_s3_class(err, case[[2]])
    expect_s3_class(err, "nalto_error_argument")
    for (part in case[[3]]) expect_match(conditionMessage(err), part, fixed = TRUE)
  }

  # At the edges: 2^53 - 1, longitudes of either convention, a scale that
  # keeps the longest distance, locations all in one place.
  expect_s3_class(problem_data(depots, transform(clients, delivery = c(1, 2^53 - 1))),
                  "nalto_problem_data")
  expect_s3_class(problem_data(depots, transform(clients, x = c(-180, 359)), metric = "great_circle"),
                  "nalto_problem_data")
  expect_s3_class(problem_data(depots, clients, scale = 0.1), "nalto_problem_data")
  expect_s3_class(problem_data(data.frame(x = c(1, 1), y = 2), scale = 1e-300), "nalto_problem_data")
})

test_that("scale and speed beside given matrices are checked, and unused with a warning", {
  depots <- data.frame(x = 0, y = 0)
  clients <- data.frame(x = c(3, 0), y = c(0, 4))
  m <- matrix(c(0, 3, 4, 3, 0, 5, 4, 5, 0), 3)
  expect_warning(problem_data(depots, clients, distance = m, scale = 2), "`scale` is not used",
                 class = "nalto_warning_unused_argument")
  expect_warning(problem_data(depots, clients, distance = m, speed = 2, scale = 1),
                 "`scale` and `speed` are not used", class = "nalto_warning_unused_argument")
  expect_no_warning(problem_data(depots, clients, distance = m))
})

test_that("a refusal by the core that the R checks miss still reaches the user classed", {
  data <- create(base_args())
  err <- expect_error(nalto:::native(nalto:::nalto_solve, data, NULL, list(num_neighbours = "a"), 1L,
                                     NULL),
                      class = "nalto_error_internal")
  expect_s3_class(err, "nalto_error")
  expect_match(conditionMessage(err), "num_neighbours must be a single number.", fixed = TRUE)
  # Classed errors of the package pass as they are.
  err <- expect_error(nalto:::native(function() nalto:::handle_of(1, "nalto_rng", "rng")),
                      class = "nalto_wrong_handle")
  expect_false(inherits(err, "nalto_error_internal"))
  # Warnings are not turned into errors.
  expect_warning(expect_identical(nalto:::native(function() {
    warning("careful")
    1
  }), 1), "careful")
})
