# The users' own ids: each data frame of problem_data() may name its rows
# in an `id` column, and every output speaks of them by those ids. Without
# one, rows are numbered from 1. Internally records are always rows.

id_frames <- c("depots", "clients", "shipments", "vehicle_types", "groups", "breaks")

# The `id` column of a frame, checked: whole numbers, text or a factor,
# unique and never missing. NULL where the frame has none.
frame_id <- function(df, arg, call) {
  value <- if (is.null(df)) NULL else df[["id"]]
  if (is.null(value)) return(NULL)
  if (is.factor(value)) value <- as.character(value)
  if (!(is.character(value) || is.numeric(value))) {
    column_abort(arg, "id", sprintf("hold numbers or text, not %s", class(value)[1L]),
                 class = "column_type", call = call)
  }
  row <- first_bad(!is.na(value))
  if (!is.na(row)) column_abort(arg, "id", "not hold NA", row, value[row], "column_na", call)
  if (is.numeric(value)) {
    row <- first_bad(is.finite(value) & value == trunc(value))
    if (!is.na(row)) column_abort(arg, "id", "hold whole numbers or text", row, value[row],
                                  "column_not_whole", call)
  }
  row <- first_bad(!duplicated(value))
  if (!is.na(row)) {
    first <- match(value[row], value)
    abort(c("Column {.field id} of {.arg {arg}} must hold unique ids.",
            x = "Rows {first} and {row} are both {.val {value[row]}}."),
          class = c("nalto_error_id_duplicate", "nalto_error_column", "nalto_error_argument"),
          call = call)
  }
  value
}

# The ids of every frame that has them.
frame_ids <- function(frames, call) {
  ids <- lapply(id_frames, function(arg) frame_id(frames[[arg]], arg, call))
  names(ids) <- id_frames
  ids[!vapply(ids, is.null, logical(1))]
}

# References to records of `what` (a client's group, a vehicle type's
# depots) as 0-based rows. With ids the values are ids; without, rows from
# 1, checked by ids_of(). NA stays NA where allowed.
id_refs <- function(value, ids, arg, name, max, what, call, allow_na = FALSE) {
  if (is.null(ids)) return(ids_of(value, arg, name, max, what, call, allow_na))
  if (is.factor(value)) value <- as.character(value)
  value <- na_as_number(value)
  if (!allow_na) {
    row <- first_bad(!is.na(value))
    if (!is.na(row)) column_abort(arg, name, "not hold NA", row, value[row], "column_na", call)
  }
  rows <- match_ids(value, ids)
  row <- first_bad(is.na(value) | !is.na(rows))
  if (!is.na(row)) {
    column_abort(arg, name, sprintf("hold ids of the %ss (their column id)", what), row,
                 value[row], "id_unknown", call)
  }
  rows - 1L
}

# The rows (from 1) of the given ids among `ids`; NA for an unknown id.
# Numbers match numbers and text matches text, so 1 never means "01".
match_ids <- function(value, ids) {
  if (is.factor(value)) value <- as.character(value)
  if (is.numeric(ids) != is.numeric(value)) {
    if (all(is.na(value))) return(rep(NA_integer_, length(value)))
    return(match(as.character(value), as.character(ids)))
  }
  match(value, ids)
}

# A problem's ids of one kind (NULL: rows from 1).
problem_ids <- function(problem, what) problem$ids[[what]]

# The ids of records by their rows (from 1).
ids_at <- function(problem, what, rows) {
  ids <- problem_ids(problem, what)
  if (is.null(ids)) as.integer(rows) else ids[rows]
}

# The rows (from 1) of user ids of one kind; NA where not an id of it.
# Without ids, the ids are the rows themselves.
rows_of <- function(problem, what, value, count) {
  ids <- problem_ids(problem, what)
  if (!is.null(ids)) return(match_ids(value, ids))
  ok <- is.numeric(value) & !is.na(value) & value >= 1 & value <= count & value == trunc(value)
  ifelse(ok, as.integer(value), NA_integer_)
}

# The rows of ids given per element with the frame each belongs to.
match_ids_by <- function(problem, frame, value) {
  rows <- rep(NA_integer_, length(value))
  sizes <- problem_summary(problem)
  counts <- c(depots = sizes$num_depots, clients = sizes$num_clients,
              shipments = sizes$num_shipments, breaks = length(problem$break_rows))
  for (f in unique(frame)) {
    at <- frame == f
    rows[at] <- rows_of(problem, f, unname(value[at]), counts[[f]])
  }
  rows
}

# One column of ids for stops of several kinds (a stop table's `id`): each
# stop's id among its own kind's. Numbers where every kind has numbers,
# else text.
mixed_ids <- function(problem, what, rows) {
  kinds <- unique(what)
  parts <- lapply(kinds, function(k) ids_at(problem, k, rows[what == k]))
  text <- any(vapply(parts, is.character, logical(1)))
  out <- if (text) character(length(rows)) else if (all(vapply(parts, is.integer, logical(1))))
    integer(length(rows)) else double(length(rows))
  for (k in seq_along(kinds)) out[what == kinds[k]] <- if (text) as.character(parts[[k]]) else parts[[k]]
  out
}

# Whether two problems both name their stops, so that solutions can move
# between them by ids.
share_ids <- function(a, b) {
  named <- function(p, what, n) n == 0L || !is.null(problem_ids(p, what))
  sa <- problem_summary(a)
  sb <- problem_summary(b)
  named(a, "clients", sa$num_clients) && named(b, "clients", sb$num_clients) &&
    named(a, "shipments", sa$num_shipments) && named(b, "shipments", sb$num_shipments) &&
    (sa$num_clients + sa$num_shipments > 0L)
}
