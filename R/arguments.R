# Checks of the scalar arguments of the exported functions, made in R so
# that a bad value is refused naming the argument, before any native call;
# and the one guard every native call of an exported function goes through.

# Every error of the package is a `nalto_error`, below its own classes, so
# that one handler catches them all.
abort <- function(message, ..., class = NULL, call = .envir, .envir = parent.frame()) {
  cli::cli_abort(message, ..., class = unique(c(class, "nalto_error")), call = call,
                 .envir = .envir)
}

# Errors about an argument's value name it.
argument_abort <- function(message, call, class = "nalto_error_argument_value",
                           env = parent.frame()) {
  abort(message, class = unique(c(class, "nalto_error_argument")), call = call, .envir = env)
}

# A value as a message shows it: a number or a flag as R prints it, any
# other value by its type.
shown_value <- function(value) {
  if ((is.numeric(value) || is.logical(value)) && length(value) == 1L && !is.object(value)) {
    format(value, digits = 15L)
  } else if (is.character(value) && length(value) == 1L && !is.object(value)) {
    paste("the string", encodeString(value, quote = "\""))
  } else {
    cli::format_inline("{.obj_type_friendly {value}}")
  }
}

single_number <- function(value) {
  is.numeric(value) && !is.object(value) && length(value) == 1L
}

# A count: a whole number of at least `min`; with `inf`, `Inf` (no limit)
# too, and a count beyond 2^53, which no search reaches, is no limit as
# well. Without `inf`, at most `max`.
count_arg <- function(value, arg, call, min = 0, inf = TRUE, max = .Machine$integer.max) {
  ok <- single_number(value) && !is.na(value) && value >= min &&
    (if (inf) value == Inf || value == trunc(value) else is.finite(value) && value == trunc(value) && value <= max)
  if (!ok) {
    shown <- shown_value(value)
    argument_abort(c(if (inf) "{.arg {arg}} must be a whole number of at least {min}, or {.code Inf} for no limit."
                     else "{.arg {arg}} must be a whole number from {min} to {max}.",
                     x = "It is {shown}."), call)
  }
  value <- as.double(value)
  if (inf && value > 2^53) Inf else value
}

# Seconds: a number of at least 0, or `Inf`.
seconds_arg <- function(value, arg, call) {
  if (!(single_number(value) && !is.na(value) && value >= 0)) {
    shown <- shown_value(value)
    argument_abort(c("{.arg {arg}} must be a number of seconds of at least 0, or {.code Inf} for no limit.",
                     x = "It is {shown}."), call)
  }
  as.double(value)
}

# A cost to reach: `NA` for none, else a whole number that a double holds
# exactly, as every cost is.
target_arg <- function(value, arg, call) {
  if ((is.logical(value) || is.numeric(value)) && length(value) == 1L && is.na(value) &&
      !is.nan(value)) {
    return(NA_real_)
  }
  if (!(single_number(value) && is.finite(value) && value == trunc(value) && abs(value) < 2^53)) {
    shown <- shown_value(value)
    argument_abort(c("{.arg {arg}} must be {.code NA} (no target) or a whole number of magnitude below 2^53.",
                     x = "It is {shown}."), call)
  }
  as.double(value)
}

# A weight: a finite number of at least 0; `vector` allows one or more.
weight_arg <- function(value, arg, call, vector = FALSE) {
  ok <- is.numeric(value) && !is.object(value) &&
    (if (vector) length(value) >= 1L else length(value) == 1L) && all(is.finite(value)) &&
    all(value >= 0)
  if (!ok) {
    bad <- if (is.numeric(value) && length(value) > 1L) first_bad(is.finite(value) & value >= 0)
    shown <- if (!is.null(bad) && !is.na(bad)) paste("Element", bad, "is", format(value[bad]))
             else paste("It is", shown_value(value))
    argument_abort(c(if (vector) "{.arg {arg}} must hold finite numbers of at least 0, one or more."
                     else "{.arg {arg}} must be a finite number of at least 0.",
                     x = "{shown}."), call)
  }
  as.double(value)
}

flag_arg <- function(value, arg, call) {
  if (!(is.logical(value) && length(value) == 1L && !is.na(value))) {
    shown <- shown_value(value)
    argument_abort(c("{.arg {arg}} must be {.code TRUE} or {.code FALSE}.", x = "It is {shown}."),
                   call)
  }
  value
}

# A solution handed to a routine of a problem must be of a problem of the
# same shape: the routine reads its stops as indices into the problem's
# own records. `problem` is the problem the routine works on. A solution of
# another such problem is made again in `problem`: its routes carry the
# figures of the problem they were evaluated in.
fitted_solution <- function(solution, problem, arg, problem_arg, call) {
  own <- solution$problem
  if (is.null(own) || identical(own, problem)) return(solution)
  if (share_ids(own, problem)) return(solution_by_ids(solution, problem, arg, problem_arg, call))
  have <- problem_summary(own)
  need <- problem_summary(problem)
  sizes <- c(clients = "num_clients", shipments = "num_shipments", depots = "num_depots",
             `vehicle types` = "num_vehicle_types")
  differ <- names(sizes)[vapply(sizes, function(s) have[[s]] != need[[s]], logical(1))]
  if (length(differ) == 0L &&
      !identical(vehicles_available(own, have$num_vehicle_types),
                 vehicles_available(problem, need$num_vehicle_types))) {
    differ <- "vehicles of each type"
  }
  if (length(differ)) {
    what <- differ[1L]
    counts <- if (what %in% names(sizes)) c(have[[sizes[[what]]]], need[[sizes[[what]]]])
    argument_abort(c("{.arg {arg}} is a solution of another problem than {.arg {problem_arg}}.",
                     x = if (length(counts)) "Its problem has {counts[1]} {what}, {.arg {problem_arg}} {counts[2]}."
                         else "Their problems differ in the number of {what}."),
                   call, class = "nalto_error_argument_mismatch")
  }
  tryCatch(solution(problem, routes(solution), route_vehicle_types(solution)),
           nalto_error = function(e) {
             argument_abort(c("{.arg {arg}} is a solution of another problem than {.arg {problem_arg}}, and its routes do not fit {.arg {problem_arg}}.",
                              x = "{conditionMessage(e)}"),
                            call, class = "nalto_error_argument_mismatch")
           })
}

# A solution of another problem whose stops have ids, carried over by
# them: its stops that the problem has keep their routes and order, the
# others are dropped, and new stops are left to the solver. Routes keep
# their vehicle type by id (by row without vehicle type ids, when the
# problem has that many types); a route whose type is gone is dropped.
solution_by_ids <- function(solution, problem, arg, problem_arg, call) {
  old <- solution$problem
  routes <- routes(solution)
  types <- route_type_rows(solution)
  old_types <- problem_ids(old, "vehicle_types")
  new_types <- problem_ids(problem, "vehicle_types")
  types <- if (!is.null(old_types) && !is.null(new_types)) match_ids(old_types[types], new_types)
           else ifelse(types <= problem_summary(problem)$num_vehicle_types, types, NA_integer_)
  kept <- lapply(routes, function(route) {
    kinds <- names(route)
    if (is.null(kinds)) kinds <- rep("client", length(route))
    frame <- ifelse(kinds %in% c("pickup", "delivery"), "shipments",
                    ifelse(kinds == "reload", "depots", "clients"))
    known <- !is.na(match_ids_by(problem, frame, route))
    route[known]
  })
  keep <- !is.na(types) & lengths(kept) > 0L &
    vapply(kept, function(r) any(names(r) != "reload") || is.null(names(r)), logical(1))
  tryCatch(solution(problem, kept[keep], ids_at(problem, "vehicle_types", types[keep])),
           nalto_error = function(e) {
             argument_abort(c("{.arg {arg}} is a solution of another problem than {.arg {problem_arg}}; carried over by the stops' ids, its routes do not fit {.arg {problem_arg}}.",
                              x = "{conditionMessage(e)}"),
                            call, class = "nalto_error_argument_mismatch")
           })
}

# A cost evaluator prices one problem's loads: one load penalty per load
# dimension.
check_penalties <- function(cost_evaluator, problem, arg, call) {
  penalties <- cost_evaluator$recipe[[1L]]
  dims <- problem_summary(problem)$num_load_dimensions
  if (!is.null(penalties) && length(penalties) != dims) {
    num <- length(penalties)
    argument_abort(c("{.arg {arg}} has {num} load penalt{?y/ies}; the problem has {dims} load dimension{?s}.",
                     i = "Give {.fn cost_evaluator} one {.arg load_penalties} per load dimension."),
                   call, class = "nalto_error_argument_mismatch")
  }
  invisible()
}

# Runs a native routine of an exported function. The R checks come first,
# so a refusal by the core means one of them is missing: it still reaches
# the user as a classed error, with the core's message. Where the caller
# knows which argument the core can only be refusing, `arg` and `class`
# say so. Only errors are caught; interrupts and warnings pass as they are.
native <- function(routine, ..., call = parent.frame(), arg = NULL,
                   class = "nalto_error_internal") {
  list(...)  # forced first: the arguments' own errors are not the routine's
  tryCatch(routine(...), error = function(e) {
    if (any(startsWith(class(e), "nalto_"))) stop(e)
    message <- core_message(e)
    abort(c(if (is.null(arg)) "The routing core refused the call." else "{.arg {arg}} {?was/were} refused.",
                     x = "{message}"),
                   class = unique(c(class, "nalto_error")), call = call)
  })
}

# A message of the core in the words of the R interface: its own name and
# its names of fields that R users know by their column names left out.
core_message <- function(e) {
  message <- conditionMessage(e)
  words <- c("service_duration" = "service", "shift_duration" = "max_duration")
  for (w in names(words)) message <- gsub(w, words[[w]], message, fixed = TRUE)
  message <- gsub(" \\((Trova|trova)[^)]*\\)", "", message)
  message <- gsub("(Trova|trova)(::[A-Za-z_:]+)?", "the solver", message)
  gsub(" (vehicle)", "", message, fixed = TRUE)
}
