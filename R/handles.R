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

# What users call each kind of object, in messages.
kind_names <- c(nalto_problem_data = "problem", nalto_solution = "solution",
                nalto_cost_evaluator = "cost evaluator", nalto_rng = "generator",
                nalto_local_search = "local search")

kind_of <- function(x) {
  known <- intersect(class(x), names(kind_names))
  if (length(known) > 0) kind_names[[known[1L]]] else NA_character_
}

# A handle without its object: R gives it back with a null address after
# saveRDS() and readRDS().
lost <- function(handle) {
  typeof(handle) == "externalptr" && identical(handle, methods::new("externalptr"))
}

# The live native handle of x, an object of the given class, made again from
# its recipe when it was lost. `arg` names the argument in messages. Every
# exported function reads its handles through here, so users see classed
# errors that name the kind of object, never the native "bad_weak_ptr".
handle_of <- function(x, class, arg = deparse(substitute(x))) {
  if (!inherits(x, class)) wrong_kind(x, class, arg)
  handle <- x$handle
  if (typeof(handle) != "externalptr") lost_handle(class, arg)
  if (!lost(handle)) return(handle)

  cache <- x$cache
  if (is.environment(cache) && !is.null(cache$handle) && !lost(cache$handle)) {
    return(cache$handle)
  }
  remade <- remake(x, class, arg)
  if (is.environment(cache)) cache$handle <- remade
  remade
}

wrong_kind <- function(x, class, arg) {
  given <- kind_of(x)
  given <- if (!is.na(given)) paste("a nalto", given)
           else if (is.null(x)) "NULL"
           else if (is.object(x)) sprintf("a <%s> object", class(x)[1L])
           else paste("a value of type", typeof(x))
  abort(c(
    "{.arg {arg}} must be a nalto {kind_names[[class]]} ({.cls {class}}), not {given}.",
    i = "Arguments may be in the wrong order."
  ), class = c("nalto_wrong_handle", "nalto_handle_error", "nalto_error_argument_type",
               "nalto_error_argument"), call = NULL)
}

remake <- function(x, class, arg) {
  switch(class,
    nalto_problem_data = ,
    nalto_cost_evaluator = {
      if (is.null(x$recipe)) lost_handle(class, arg)
      if (class == "nalto_problem_data") return(remake_problem(x$recipe))
      # Evaluators saved before stop limits carry no stops weight.
      recipe <- x$recipe
      if (length(recipe) == 3L) recipe[[4L]] <- 1
      do.call(nalto_cost_evaluator_build, recipe)
    },
    nalto_solution = {
      if (is.null(x$problem)) lost_handle(class, arg)
      remake_solution(x$problem, nalto_handle_recipe(x$handle))
    },
    nalto_local_search = abort(c(
      "{.arg {arg}}: this local search was saved in another session and is no longer valid.",
      i = "It holds search state that is not saved: create it again with {.fn local_search}."
    ), class = c("nalto_lost_handle", "nalto_handle_error"), call = NULL),
    nalto_rng = abort(c(
      "{.arg {arg}}: this generator was saved in another session and is no longer valid.",
      i = "Its position in the sequence is not saved: create it again with {.fn rng}."
    ), class = c("nalto_lost_handle", "nalto_handle_error"), call = NULL),
    lost_handle(class, arg)
  )
}

lost_handle <- function(class, arg) {
  abort(c(
    "{.arg {arg}}: this nalto {kind_names[[class]]} is no longer valid.",
    i = "Its native object is gone and cannot be made again: create it again."
  ), class = c("nalto_lost_handle", "nalto_handle_error"), call = NULL)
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
