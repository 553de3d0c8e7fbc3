# Fuzz cases for nalto's registered routines. A case is drawn from
# (seed, index) alone, so any case can be replayed in a fresh process.
# Sourced by child.R; needs nalto loaded and the instance builders of
# tests/testthat/helper-instances.R.

imax <- .Machine$integer.max

# Values that broke or could break a conversion, a count or a sum.
special_doubles <- c(NA, NaN, Inf, -Inf, 1e300, -1e300, imax, -imax, imax + 1, 2^53, 2^53 + 2,
                     -2^53, 2^62, -2^62, 2^63, -1, 0, 0.5, -0.5, 1e8, 1e9, 1e15, 5e-324)
special_ints <- c(NA, imax, -imax, -1L, 0L, 1L, 2L, 100000000L, 1000000000L, 65536L)

pick <- function(x) x[[sample.int(length(x), 1L)]]

# Routines and their argument names, in call order.
routines <- list(
  hello = character(), cpp_standard = character(), has_cxx20 = character(),
  rng_create = "seed",
  handle_recipe = "handle",
  problem_data_create = names(formals(nalto:::nalto_problem_data_create)),
  problem_data_build = names(formals(nalto:::nalto_problem_data_build)),
  coordinate_matrix = c("x", "y", "metric", "rounding", "scale"),
  problem_data_summary = "data",
  problem_data_shared_matrices = "data",
  solution_random = c("data", "rng"),
  solution_from_routes = c("data", "routes", "vehicle_types"),
  cost_evaluator_create = c("load_penalties", "tw_penalty", "dist_penalty"),
  penalised_cost = c("cost_evaluator", "solution"),
  solution_summary = "solution",
  solution_routes = "solution",
  solution_unplanned = "solution",
  local_search_create = c("data", "num_neighbours", "seed", "min_perturbations", "max_perturbations"),
  local_search_run = c("local_search", "solution", "cost_evaluator", "exhaustive", "shuffle"),
  local_search_info = "local_search",
  solve = c("data", "initial", "params", "seed", "progress")
)

# How often each routine is drawn: the ones with rich arguments more often.
routine_weights <- c(problem_data_create = 6, problem_data_build = 3,
                     coordinate_matrix = 2, solution_from_routes = 3, solve = 2,
                     cost_evaluator_create = 2, local_search_create = 2, local_search_run = 2)
weight_of <- function(name) if (is.na(routine_weights[name])) 1 else routine_weights[[name]]

routine_fn <- function(name) getFromNamespace(paste0("nalto_", name), "nalto")

# Routes and vehicle types that rebuild a solution, from its recipe.
routes_of <- function(solution) {
  recipe <- nalto:::nalto_handle_recipe(solution)
  routes <- vector("list", recipe[1L])
  types <- integer(recipe[1L])
  at <- 2L
  for (r in seq_along(routes)) {
    types[r] <- recipe[at]
    stops <- recipe[at + 1L + seq_len(2L * recipe[at + 1L])]
    routes[[r]] <- list(type = stops[c(TRUE, FALSE)], idx = stops[c(FALSE, TRUE)])
    at <- at + 2L + length(stops)
  }
  list(routes = routes, vehicle_types = types)
}

solve_params <- function() {
  list(num_neighbours = 10, min_perturbations = 1, max_perturbations = 5, load_penalty = 20,
       tw_penalty = 6, dist_penalty = 6, progress_interval = 0, acceptance_threshold = 0.0005,
       threshold_horizon = 100, restart_after = 50, time_limit = 0.5, max_iterations = 30,
       max_no_improvement = Inf, target_cost = NA_real_)
}

# Valid objects to call the routines with; the instance is small or rich.
make_world <- function(problem_args) {
  data <- do.call(nalto:::nalto_problem_data_create, unname(problem_args))
  solution <- nalto:::nalto_solution_random(data, nalto:::nalto_rng_create(1L))
  list(problem_args = problem_args, data = data, solution = solution,
       rng = nalto:::nalto_rng_create(2L),
       cost_evaluator = nalto:::nalto_cost_evaluator_create(20, 6, 6),
       local_search = nalto:::nalto_local_search_create(data, 10L, 3L, 1L, 5L))
}

valid_args <- function(routine, world) {
  solution <- world$solution
  switch(routine,
    hello = , cpp_standard = , has_cxx20 = list(),
    rng_create = list(seed = 7L),
    handle_recipe = list(handle = solution),
    problem_data_create = world$problem_args,
    problem_data_build = coordinate_args(world$problem_args),
    coordinate_matrix = list(x = world$problem_args$client_x, y = world$problem_args$client_y,
                             metric = pick(c("euclidean", "great_circle")),
                             rounding = pick(c("nearest", "truncate")), scale = pick(c(1, 10))),
    problem_data_summary = , problem_data_shared_matrices = list(data = world$data),
    solution_random = list(data = world$data, rng = world$rng),
    solution_from_routes = c(list(data = world$data), routes_of(solution)),
    cost_evaluator_create = list(load_penalties = 20, tw_penalty = 6, dist_penalty = 6),
    penalised_cost = list(cost_evaluator = world$cost_evaluator, solution = solution),
    solution_summary = , solution_routes = , solution_unplanned = list(solution = solution),
    local_search_create = list(data = world$data, num_neighbours = 10L, seed = 3L,
                               min_perturbations = 1L, max_perturbations = 5L),
    local_search_run = list(local_search = world$local_search, solution = solution,
                            cost_evaluator = world$cost_evaluator, exhaustive = TRUE,
                            shuffle = TRUE),
    local_search_info = list(local_search = world$local_search),
    solve = list(data = world$data, initial = if (runif(1) < 0.5) solution, params = solve_params(), seed = 1L,
                 progress = function(...) FALSE)
  )
}

# The arguments of a problem built from coordinates instead of matrices.
# The full-model routine from coordinates: the vehicle columns it adds at
# their defaults, no matrices.
coordinate_args <- function(problem_args) {
  args <- problem_args[setdiff(names(problem_args), c("distance", "duration"))]
  nv <- length(args$vehicle_num_available)
  c(args, list(vehicle_profile = integer(nv), vehicle_start_late = args$vehicle_tw_late,
               vehicle_initial_load = double(nv), vehicle_max_overtime = double(nv),
               vehicle_unit_overtime_cost = double(nv), client_windows = list(),
               shipment_pickup_windows = list(), shipment_delivery_windows = list(),
               client_skills = list(), shipment_skills = list(), vehicle_skills = list(),
               vehicle_max_stops = rep(Inf, nv), breaks = nalto:::no_breaks, distance = NULL, duration = NULL,
               metric = pick(c("euclidean", "great_circle")),
               rounding = pick(c("nearest", "truncate")), scale = pick(c(1, 10, 1000)),
               speed = pick(c(1, 0.5, 3)), matrix = pick(c("auto", "dense", "none"))))
}

# A handle of another kind than x, or a handle without its object.
other_handle <- function(world) pick(world[c("data", "solution", "rng", "cost_evaluator", "local_search")])
stale <- function(handle) unserialize(serialize(handle, NULL))

# Sets a few random elements of an atomic vector to one special value.
set_special <- function(x) {
  if (length(x) == 0L) return(x)
  value <- if (is.integer(x) && runif(1) < 0.7) pick(special_ints) else pick(special_doubles)
  if (is.logical(x)) value <- pick(list(NA, value))
  at <- if (runif(1) < 0.3) seq_along(x) else sample.int(length(x), min(length(x), pick(1:3)))
  x[at] <- value
  x
}

# One mutation of an argument value; world provides handles.
mutate_value <- function(x, world, depth = 0L) {
  if (typeof(x) == "externalptr") {
    return(switch(pick(c("stale", "other", "other", "null", "number", "list")),
      stale = stale(x), other = other_handle(world), null = NULL, number = 1,
      list = list(x)))
  }
  if (is.function(x)) {
    return(pick(list(function(...) NA, function(...) stop("callback failed"),
                     function(...) "yes", function(...) logical(), function(...) c(TRUE, TRUE),
                     function(...) { gc(); FALSE }, function(...) TRUE, 1, "f")))
  }
  if (is.list(x) && !is.data.frame(x) && length(x) > 0L && depth < 2L && runif(1) < 0.6) {
    i <- sample.int(length(x), 1L)
    x[i] <- list(mutate_value(x[[i]], world, depth + 1L))
    return(x)
  }
  kind <- pick(c("type", "length0", "length1", "longer", "shorter", "huge", "special",
                 "special", "special", "special", "index", "dim", "null"))
  n <- length(x)
  switch(kind,
    type = pick(list(as.character(x), suppressWarnings(as.integer(unlist(x))),
                     as.double(unlist(x)), as.logical(unlist(x)), as.list(x),
                     as.complex(unlist(x)), other_handle(world), environment())),
    length0 = x[0],
    length1 = if (n) x[1] else x,
    longer = if (n) c(x, x[n]) else if (is.list(x)) list(0L) else 0,
    shorter = if (n) x[-n] else x,
    huge = if (n) rep_len(x, pick(c(1e5, 2^20))) else x,
    special = if (is.atomic(x)) set_special(x) else x,
    index = if (is.numeric(x) && n) { x[sample.int(n, 1L)] <- pick(c(n, n + 1L, -2L, 2^31, imax)); x } else x,
    dim = if (is.matrix(x)) pick(list(x[-1, , drop = FALSE], x[, -1, drop = FALSE], t(x)[0, ],
                                      as.vector(x), rbind(x, x)[, seq_len(ncol(x))]))
          else if (is.atomic(x)) matrix(x, nrow = 1L) else x,
    null = NULL
  )
}

# A vehicle fleet of k types, each copied from type 1 of args.
with_types <- function(args, k, num_available) {
  vehicle <- grep("^vehicle_", names(args), value = TRUE)
  for (name in vehicle) args[[name]] <- rep(args[[name]][1L], k)
  args$vehicle_reload_depots <- rep(list(integer()), k)
  args$vehicle_num_available <- rep_len(num_available, k)
  args
}

# The scenarios of the hardening issue, run first by every fuzz run.
scenarios <- list(
  list(note = "fleet c(-1, 1)", routine = "problem_data_create",
       change = function(a, w) { a$vehicle_num_available <- c(-1L, 1L); a }),
  list(note = "fleet c(NA, 1)", routine = "problem_data_create",
       change = function(a, w) { a$vehicle_num_available <- c(NA, 1L); a }),
  list(note = "fleet of a billion", routine = "problem_data_create",
       change = function(a, w) { a$vehicle_num_available <- c(1000000000L, 1L); a }),
  list(note = "fleet of integer max", routine = "problem_data_create",
       change = function(a, w) { a$vehicle_num_available <- c(imax, imax); a }),
  list(note = "five types of 1e8 vehicles", routine = "problem_data_create",
       change = function(a, w) with_types(a, 5L, 100000000L)),
  list(note = "penalty weights 1e300", routine = "cost_evaluator_create",
       change = function(a, w) list(load_penalties = 1e300, tw_penalty = 1e300, dist_penalty = 1e300)),
  list(note = "penalty weights Inf", routine = "cost_evaluator_create",
       change = function(a, w) list(load_penalties = Inf, tw_penalty = Inf, dist_penalty = Inf)),
  list(note = "penalty weights NaN", routine = "cost_evaluator_create",
       change = function(a, w) list(load_penalties = NaN, tw_penalty = NaN, dist_penalty = NaN)),
  list(note = "solve with penalty 1e300", routine = "solve",
       change = function(a, w) { a$params[c("load_penalty", "tw_penalty", "dist_penalty")] <- 1e300; a }),
  list(note = "distances 2^62", routine = "problem_data_create",
       change = function(a, w) { a$distance[] <- 2^62; diag(a$distance) <- 0; a }),
  list(note = "distances 2^53", routine = "problem_data_create",
       change = function(a, w) { a$distance[] <- 2^53; diag(a$distance) <- 0; a }),
  list(note = "distances and durations 2^53, unit cost 2^53", routine = "problem_data_create",
       change = function(a, w) {
         a$distance[] <- 2^53; diag(a$distance) <- 0; a$duration <- a$distance
         a$vehicle_unit_distance_cost[] <- 2^53; a$vehicle_unit_duration_cost[] <- 2^53; a
       }),
  list(note = "prizes and fixed costs 2^53", routine = "problem_data_create",
       change = function(a, w) {
         a$client_prize[] <- 2^53; a$shipment_prize[] <- 2^53
         a$vehicle_fixed_cost[] <- 2^53; a$client_required[] <- FALSE; a
       }),
  list(note = "time windows and service 2^53", routine = "problem_data_create",
       change = function(a, w) {
         a$client_service[] <- 2^53; a$client_tw_early[] <- 2^53; a$client_release_time[] <- 2^53; a
       }),
  list(note = "loads 2^53", routine = "problem_data_create",
       change = function(a, w) { a$client_delivery[] <- 2^53; a$client_pickup[] <- 2^53; a$shipment_amount[] <- 2^53; a }),
  list(note = "coordinates 1e300", routine = "problem_data_build",
       change = function(a, w) { a$client_x[] <- 1e300; a }),
  list(note = "scale 2^53 from coordinates", routine = "problem_data_build",
       change = function(a, w) { a$scale <- 2^53; a }),
  list(note = "a matrix of 2^20 locations", routine = "coordinate_matrix",
       change = function(a, w) { a$x <- a$y <- as.double(seq_len(2^20)); a }),
  list(note = "stale data handle", routine = "problem_data_summary",
       change = function(a, w) list(data = stale(w$data))),
  list(note = "stale solution handle", routine = "solution_summary",
       change = function(a, w) list(solution = stale(w$solution))),
  list(note = "stale local search", routine = "local_search_run",
       change = function(a, w) { a$local_search <- stale(a$local_search); a }),
  list(note = "wrong-kind handle", routine = "penalised_cost",
       change = function(a, w) list(cost_evaluator = w$solution, solution = w$cost_evaluator))
)

# Draws case i of a run: the routine, its arguments and a note saying how
# they were made. Scenarios come first.
draw_case <- function(seed, i) {
  set.seed((seed * 100003 + i) %% imax)
  problem_args <- if (runif(1) < 0.5) base_args() else rich_args(15L, 3L, seed = sample.int(1000L, 1L))
  world <- make_world(problem_args)
  # grid_args() seeds R's generator itself: draw the mutations afresh.
  set.seed((seed * 100019 + 7 * i) %% imax)
  if (i <= length(scenarios)) {
    s <- scenarios[[i]]
    args <- s$change(valid_args(s$routine, world), world)
    return(list(routine = s$routine, args = args, note = s$note, world = world))
  }
  routine <- sample(names(routines), 1L, prob = vapply(names(routines), weight_of, 0))
  args <- valid_args(routine, world)
  notes <- character()
  if (length(args)) {
    for (m in seq_len(pick(c(1L, 1L, 1L, 2L, 2L, 3L)))) {
      name <- pick(names(args))
      before <- args[[name]]
      # A conversion that R refuses (a list of lists to integer) gives NULL.
      args[name] <- list(tryCatch(mutate_value(before, world), error = function(e) NULL))
      notes <- c(notes, sprintf("%s: %s", name, describe(args[[name]])))
    }
  }
  list(routine = routine, args = keep_bounded(routine, args), note = paste(notes, collapse = "; "),
       world = world)
}

# A solve that a mutation made endless is no fault; keep one limit.
keep_bounded <- function(routine, args) {
  if (routine != "solve" || !is.list(args$params)) return(args)
  small <- function(v) is.numeric(v) && length(v) == 1L && !is.na(v) && v <= 1000
  if (!small(args$params$time_limit) && !small(args$params$max_iterations)) {
    args$params$time_limit <- 0.5
  }
  args
}

describe <- function(x) {
  if (is.null(x)) return("NULL")
  if (typeof(x) == "externalptr") return("<externalptr>")
  if (is.function(x)) return(paste(deparse(x), collapse = " "))
  if (length(x) > 20L) {
    return(sprintf("%s of length %d, starting %s", typeof(x), length(x), describe(head(if (is.atomic(x)) as.vector(x) else x, 5L))))
  }
  text <- paste(deparse(x, width.cutoff = 200L, nlines = 3L), collapse = " ")
  if (nchar(text) > 160L) text <- sprintf("%s... (%s of length %d)", substr(text, 1L, 150L), typeof(x), length(x))
  text
}
