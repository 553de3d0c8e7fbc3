# Writing and reading solutions in the VRPLIB .sol layout.

# Stop numbers of a solution's routes: the problem's node ids of its clients
# and shipment ends (by default clients 1..nC, then each shipment's pickup
# and delivery).
solution_numbers <- function(solution) {
  problem <- solution$problem
  summary <- problem_summary(problem)
  nc <- summary$num_clients
  ids <- attr(problem, "node_ids")
  if (is.null(ids)) ids <- seq_len(nc + 2L * summary$num_shipments)
  lapply(native_routes(solution), function(route) {
    inner <- seq_along(route$type)[-c(1L, length(route$type))]
    type <- route$type[inner]
    idx <- route$idx[inner]
    if (any(type == 0L)) {
      abort("A VRPLIB solution cannot hold reloads at a depot.",
                     class = c("nalto_error_write_reload", "nalto_error"), call = NULL)
    }
    location <- ifelse(type == 1L, idx + 1L, nc + 2L * idx + (type == 3L) + 1L)
    as.integer(ids[location])
  })
}

#' Write and read VRPLIB solution files
#'
#' `write_solution()` writes a solution in the VRPLIB `.sol` layout: one line
#' `Route #k: a b c` per route, listing its stops by their 1-based numbers,
#' then a line `Cost x`. For a problem from [read_vrplib()] or
#' [read_solomon()] the numbers are the client ids (client `i`; node `i + 1`
#' of a VRPLIB file whose depot is node 1); for [read_li_lim()] they are the
#' row ids of the file. Reloads at a depot cannot be written.
#'
#' `read_solution()` reads such a file back. Stop numbers are whole numbers
#' from 1, each listed once; given the problem the solution is for, they
#' must be stops of that problem, and the file becomes a solution of it:
#' `solve(problem, read_solution(path, problem))` improves on the file's
#' routes. Its routes take the vehicle types in order (all of type 1 when
#' type 1 has vehicles enough). Like `write_solution(solution, path)`, it
#' also takes the object first: `read_solution(problem, path)` reads the
#' same.
#'
#' @param solution A `nalto_solution`, a `nalto_result` (its best solution is
#'   written) or a list of integer vectors of stop numbers.
#' @param path Path of the `.sol` file.
#' @param problem Optional: the `nalto_problem_data` the solution is for,
#'   from one of the readers, to refuse stop numbers that are not its stops.
#' @param cost The cost to write. By default, for a solution, its distance
#'   divided by the problem's `scale` attribute (1 when absent); for a list of
#'   routes, none (no `Cost` line).
#' @return `write_solution()` returns `path` invisibly. `read_solution()`
#'   with a problem returns a `nalto_solution` of it, with the file's cost
#'   as its attribute `"cost"` (`NA` when the file has no `Cost` line); it
#'   also keeps the file's stop numbers and cost as the fields `routes` and
#'   `cost`, what `read_solution()` gave before. Without a problem there is
#'   nothing to build a solution of: it returns a list with `routes`, a list
#'   of integer vectors of stop numbers, and `cost`.
#' @section Errors: `read_solution()` refuses a malformed file as
#'   [read_vrplib()] does (class `nalto_error_read`, fields `file`, `line`),
#'   and so a file whose routes are no solution of the problem (more routes
#'   than vehicles, two clients of one group, ...).
#' @export
#' @examples
#' path <- tempfile(fileext = ".sol")
#' write_solution(list(c(1L, 3L), 2L), path, cost = 42)
#' read_solution(path)
#'
#' problem <- read_vrplib(system.file("extdata", "tiny-n6.vrp", package = "nalto"))
#' sol <- read_solution(system.file("extdata", "tiny-n6.sol", package = "nalto"), problem)
#' sol
#' attr(sol, "cost")
#' solve(problem, sol, time_limit = 0.1)
write_solution <- function(solution, path, cost = NULL) {
  if (inherits(solution, "nalto_result")) solution <- solution$solution
  if (inherits(solution, "nalto_solution")) {
    routes <- solution_numbers(solution)
    if (is.null(cost)) {
      scale <- attr(solution$problem, "scale")
      cost <- solution_summary(solution)$distance / if (is.null(scale)) 1 else scale
    }
  } else if (is.list(solution) && all(vapply(solution, is.numeric, logical(1)))) {
    routes <- solution
  } else {
    abort("{.arg solution} must be a {.cls nalto_solution}, a {.cls nalto_result} or a list of integer vectors.",
                   class = c("nalto_error_argument", "nalto_error"))
  }
  if (!is.null(cost) && (!is.numeric(cost) || length(cost) != 1L || !is.finite(cost))) {
    abort("{.arg cost} must be a single finite number.", class = c("nalto_error_argument", "nalto_error"))
  }
  lines <- sprintf("Route #%d: %s", seq_along(routes),
                   vapply(routes, function(r) paste(format(r, scientific = FALSE, trim = TRUE),
                                                    collapse = " "), ""))
  if (!is.null(cost)) lines <- c(lines, paste("Cost", format(cost, digits = 15)))
  writeLines(lines, path)
  invisible(path)
}

#' @rdname write_solution
#' @export
read_solution <- function(path, problem = NULL) {
  if (inherits(path, "nalto_problem_data")) {
    given <- path
    path <- problem
    problem <- given
  }
  src <- reader_source(path, "VRPLIB solution", environment())
  stops <- if (!is.null(problem)) problem_stops(problem)
  lines <- reader_lines(src)
  text <- lines$text
  is_route <- grepl(paste0("^Route", blank, "*#", blank, "*[0-9]+", blank, "*:"), text,
                    ignore.case = TRUE, perl = TRUE)
  is_cost <- grepl(paste0("^Cost(", blank, "|$)"), text, ignore.case = TRUE, perl = TRUE)
  other <- which(!is_route & !is_cost & text != "")[1L]
  if (!is.na(other)) {
    read_abort(src, other, "format", sprintf("%s is neither a route nor the cost.", quoted(text[other])))
  }
  at <- which(is_route)
  number <- sub(paste0("^[^#]*#", blank, "*([0-9]+).*$"), "\\1", text[at], perl = TRUE)
  number <- sub("^0+(?=[0-9])", "", number, perl = TRUE)
  again <- which(duplicated(number))[1L]
  if (!is.na(again)) {
    read_abort(src, at[again], "duplicate", sprintf("Route #%s is given again (first on line %d).",
                                                    number[again], at[match(number[again], number)]))
  }
  # All stops at once, so that a file of many routes or one huge route
  # takes one pass.
  tokens <- tokens_of(trimmed(sub("^[^:]*:", "", text[at], perl = TRUE)))
  line <- rep(at, lengths(tokens))
  max_stop <- if (is.null(stops)) .Machine$integer.max else max(c(stops, 0))
  v <- field_values(src, unlist(tokens), line, field("Stop", TRUE, 1, max_stop, kind = "format"))
  if (!is.null(stops)) {
    bad <- which(!v %in% stops)[1L]
    if (!is.na(bad)) {
      read_abort(src, line[bad], "format", sprintf("Stop %s is not a stop of the problem.", shown(v[bad])))
    }
  }
  twice <- which(duplicated(v))[1L]
  if (!is.na(twice)) {
    read_abort(src, line[twice], "format", sprintf("Stop %s is listed again (first on line %d).",
                                                   shown(v[twice]), line[match(v[twice], v)]))
  }
  routes <- unname(split(as.integer(v), factor(line, levels = at)))

  costs <- which(is_cost)
  if (length(costs) > 1L) read_abort(src, costs[2L], "duplicate", "The cost is given twice.")
  cost <- NA_real_
  if (length(costs) == 1L) {
    tokens <- lines$tokens[[costs]][-1L]
    if (length(tokens) != 1L) read_abort(src, costs, "truncated", "The cost line needs one number.")
    cost <- field_values(src, tokens, costs, field("Cost"))
  }
  if (is.null(problem)) return(list(routes = routes, cost = cost))
  file_solution(routes, cost, problem, stops, at, src)
}

# The routes of a file, by stop numbers, as a solution of the problem: each
# number's place among the problem's stops tells the client, or the
# shipment and which end of it.
file_solution <- function(routes, cost, problem, stops, at, src) {
  sizes <- problem_summary(problem)
  nc <- sizes$num_clients
  # A route without stops is no route of a solution.
  at <- at[lengths(routes) > 0L]
  described <- lapply(routes[lengths(routes) > 0L], function(numbers) {
    p <- match(numbers, stops)
    client <- p <= nc
    list(type = ifelse(client, 1L, ifelse((p - nc) %% 2L == 1L, 2L, 3L)),
         idx = as.integer(ifelse(client, p, (p - nc + 1L) %/% 2L)) - 1L)
  })
  available <- vehicles_available(problem, sizes$num_vehicle_types)
  if (anyNA(available)) available <- c(sizes$num_vehicles, rep(0L, sizes$num_vehicle_types - 1L))
  types <- rep(seq_along(available), available)
  if (length(described) > length(types)) {
    read_abort(src, at[length(types) + 1L], "solution",
               sprintf("The file has %s; the problem has %s.", count(length(described), "route"),
                       count(length(types), "vehicle")))
  }
  sol <- tryCatch(solution_of_rows(problem, described, types[seq_along(described)], NULL),
                  nalto_error_argument = function(e) {
                    read_abort(src, NA_integer_, "solution",
                               paste("The routes are no solution of the problem:", conditionMessage(e)),
                               parent = e)
                  })
  sol$routes <- routes
  sol$cost <- cost
  attr(sol, "cost") <- cost
  sol
}

# The stop numbers of a problem's solutions (see solution_numbers()).
problem_stops <- function(problem) {
  if (!inherits(problem, "nalto_problem_data")) {
    abort("{.arg problem} must be a {.cls nalto_problem_data}, not {.obj_type_friendly {problem}}.",
                   class = c("nalto_error_argument_type", "nalto_error_argument", "nalto_error"))
  }
  ids <- attr(problem, "node_ids")
  if (!is.null(ids)) return(ids)
  summary <- problem_summary(problem)
  seq_len(summary$num_clients + 2L * summary$num_shipments)
}
