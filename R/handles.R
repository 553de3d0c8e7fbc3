# R objects around native handles. A handle does not survive saveRDS() and
# readRDS(): it comes back without its object. So each object keeps what is
# needed to make its native object again (a recipe, and for a solution the
# problem it belongs to), makes it on first use in the new session, and
# keeps the new handle in its cache for later uses.
wrap <- function(handle, class, recipe = NULL, problem = NULL) {
  structure(list(handle = handle, recipe = recipe, problem = problem,
                 cache = new.env(parent = emptyenv())),
            class = class)
}

lost <- function(handle) {
  typeof(handle) == "externalptr" && identical(handle, methods::new("externalptr"))
}

handle_of <- function(x, class) {
  if (!inherits(x, class)) {
    stop(sprintf("Expected a '%s' object.", class), call. = FALSE)
  }
  handle <- x$handle
  if (!lost(handle)) return(handle)

  cache <- x$cache
  if (is.environment(cache) && !is.null(cache$handle) && !lost(cache$handle)) {
    return(cache$handle)
  }
  remade <- remake(x, class)
  if (is.environment(cache)) cache$handle <- remade
  remade
}

remake <- function(x, class) {
  switch(class,
    nalto_problem_data = ,
    nalto_cost_evaluator = {
      if (is.null(x$recipe)) lost_handle(class)
      create <- if (class == "nalto_problem_data") nalto_problem_data_create else nalto_cost_evaluator_create
      do.call(create, x$recipe)
    },
    nalto_solution = {
      if (is.null(x$problem)) lost_handle(class)
      remake_solution(x$problem, nalto_handle_recipe(x$handle))
    },
    nalto_local_search = cli::cli_abort(c(
      "This local search was saved in another session and cannot be restored.",
      i = "It holds search state that is not saved: create it again with {.fn local_search}."
    ), class = "nalto_lost_handle", call = NULL),
    nalto_rng = cli::cli_abort(c(
      "This generator was saved in another session and cannot be restored.",
      i = "Its position in the sequence is not saved: create it again with {.fn rng}."
    ), class = "nalto_lost_handle", call = NULL),
    lost_handle(class)
  )
}

lost_handle <- function(class) {
  cli::cli_abort("This {.cls {class}} object has lost its native object and cannot be restored.",
                 class = "nalto_lost_handle", call = NULL)
}

# The recipe lists the number of routes, then per route its vehicle type,
# its number of stops and each stop's activity type and index.
remake_solution <- function(problem, recipe) {
  num_routes <- recipe[1L]
  routes <- vector("list", num_routes)
  types <- integer(num_routes)
  at <- 2L
  for (r in seq_len(num_routes)) {
    types[r] <- recipe[at]
    stops <- recipe[at + 1L + seq_len(2L * recipe[at + 1L])]
    routes[[r]] <- list(type = stops[c(TRUE, FALSE)], idx = stops[c(FALSE, TRUE)])
    at <- at + 2L + length(stops)
  }
  nalto_solution_from_routes(handle_of(problem, "nalto_problem_data"), routes, types)
}
