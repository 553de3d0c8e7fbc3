#' Travel distances and durations between locations
#'
#' `travel_matrix()` reads the distances and durations of a problem between
#' the given locations, as the solver uses them: computed from the
#' coordinates by the problem's rule, or taken from the matrices it was
#' given. Only the entries asked for are read, so it suits large instances.
#'
#' @param problem A `nalto_problem_data` object from [problem_data()].
#' @param from,to Location numbers from 1, in the order of the matrices of
#'   [problem_data()]: the depots, then the clients, then each shipment's
#'   pickup and delivery. Where the depots or clients have text ids (see
#'   the section Ids of [problem_data()]), text names them by those ids.
#'   `to` defaults to `from`.
#' @param profile The profile to read, from 1 (see the section Profiles of
#'   [problem_data()]).
#' @return A list of two numeric matrices, `distance` and `duration`, with
#'   one row per element of `from` and one column per element of `to`,
#'   named by the location numbers (or the ids given).
#' @export
#' @examples
#' depots <- data.frame(x = 0, y = 0)
#' clients <- data.frame(x = c(3, 0, -3), y = c(4, 5, 0))
#' problem <- problem_data(depots, clients, speed = 0.5)
#' travel_matrix(problem, from = 1, to = 2:4)   # from the depot to each client
travel_matrix <- function(problem, from, to = from, profile = 1) {
  call <- environment()
  handle <- handle_of(problem, "nalto_problem_data", "problem")
  size <- problem_summary(problem)
  labels <- list(as.character(from), as.character(to))
  from <- locations_arg(location_ids(problem, from, "from", call), "from", size$num_locations, call)
  to <- locations_arg(location_ids(problem, to, "to", call), "to", size$num_locations, call)
  profile <- locations_arg(profile, "profile", size$num_profiles, call, what = "a profile number")
  if (length(profile) != 1L) {
    argument_abort("{.arg profile} must be one profile number.", call)
  }
  out <- native(nalto_travel_matrix, handle, from - 1L, to - 1L, profile - 1L)
  lapply(out, function(m) {
    dimnames(m) <- labels
    m
  })
}

# Text names depots and clients by their ids: their location numbers, NA
# where none has that id. Numbers are location numbers as they are.
location_ids <- function(problem, value, arg, call) {
  if (is.factor(value)) value <- as.character(value)
  if (!is.character(value)) return(value)
  depots <- problem_ids(problem, "depots")
  clients <- problem_ids(problem, "clients")
  nd <- problem_summary(problem)$num_depots
  at <- match(value, as.character(depots))
  at <- ifelse(is.na(at), match(value, as.character(clients)) + nd, at)
  bad <- first_bad(!is.na(at))
  if (!is.na(bad)) {
    argument_abort(c("{.arg {arg}} must be location numbers, or ids of the problem's depots or clients.",
                     x = "{.val {value[bad]}} is neither."), call)
  }
  at
}

# Whole numbers from 1 to `count`, as integers.
locations_arg <- function(value, arg, count, call, what = "location numbers") {
  ok <- is.numeric(value) && length(value) > 0L && all(is.finite(value)) &&
    all(value == round(value)) && all(value >= 1 & value <= count)
  if (!ok) {
    shown <- shown_value(value)
    argument_abort(c("{.arg {arg}} must be {what} from 1 to {count}.", x = "It is {shown}."), call)
  }
  as.integer(value)
}
