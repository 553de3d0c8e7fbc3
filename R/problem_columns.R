# Checks of the data frames and arguments problem_data() takes: each error
# names the argument, and the column and row where one is at fault.

# Raises the classed error for a column: it names the argument, the column
# and, where one is at fault, the first offending row (from 1).
column_abort <- function(arg, name, must, row = NULL, value = NULL, class, call) {
  shown <- if (is.null(row)) NULL else if (is.numeric(value)) format(value, digits = 15L) else deparse(value)
  cli::cli_abort(c(
    "Column {.field {name}} of {.arg {arg}} must {must}.",
    x = if (!is.null(row)) "Row {row} is {shown}."
  ), class = c(paste0("nalto_error_", class), "nalto_error_column", "nalto_error_argument"),
  call = call)
}

first_bad <- function(ok) which(!ok)[1L]

# A column of NA only is logical in R; it stands for missing numbers.
na_as_number <- function(value) {
  if (is.logical(value) && all(is.na(value))) as.double(value) else value
}

# A column of a data frame, or its default repeated. `kind` is what it must
# hold: "number" (finite), "coordinate" (finite or NA), "whole" (finite
# whole numbers), "open_whole" (whole or Inf) or "flag" (TRUE or FALSE).
column_of <- function(df, arg, name, default, kind, n, call) {
  value <- if (is.null(df)) NULL else df[[name]]
  if (is.null(value)) {
    return(if (kind == "flag") rep(default, length.out = n) else as.double(rep(default, length.out = n)))
  }
  if (kind == "flag") {
    if (!is.logical(value)) column_abort(arg, name, "be TRUE or FALSE", class = "column_type", call = call)
    row <- first_bad(!is.na(value))
    if (!is.na(row)) column_abort(arg, name, "be TRUE or FALSE", row, value[row], "column_na", call)
    return(value)
  }
  value <- na_as_number(value)
  if (!is.numeric(value)) {
    column_abort(arg, name, sprintf("be numeric, not %s", class(value)[1L]), class = "column_type",
                 call = call)
  }
  value <- as.double(value)
  if (kind != "coordinate") {
    row <- first_bad(!is.na(value))
    if (!is.na(row)) column_abort(arg, name, "not hold NA", row, value[row], "column_na", call)
  }
  open <- kind == "open_whole"
  row <- first_bad(is.na(value) | is.finite(value) | (open & value == Inf))
  if (!is.na(row)) {
    column_abort(arg, name, if (open) "be finite or Inf" else "be finite", row, value[row],
                 "column_not_finite", call)
  }
  if (kind %in% c("whole", "open_whole")) {
    row <- first_bad(!is.finite(value) | value == trunc(value))
    if (!is.na(row)) {
      column_abort(arg, name, "hold whole numbers (scale the data to whole units)", row, value[row],
                   "column_not_whole", call)
    }
    # Beyond 2^53 neighbouring whole numbers share a double: the value may
    # not be the one written.
    row <- first_bad(!is.finite(value) | abs(value) < 2^53)
    if (!is.na(row)) {
      column_abort(arg, name, "hold whole numbers of magnitude below 2^53 (9007199254740992)", row,
                   value[row], "column_range", call)
    }
  }
  value
}

# 1-based ids of records that `what` counts (from 1 to `max`) as 0-based
# integers for the routines; NA stays NA where allowed.
ids_of <- function(value, arg, name, max, what, call, allow_na = FALSE) {
  value <- na_as_number(value)
  if (!is.numeric(value)) {
    column_abort(arg, name, sprintf("hold %s ids, not %s", what, class(value)[1L]),
                 class = "column_type", call = call)
  }
  if (!allow_na) {
    row <- first_bad(!is.na(value))
    if (!is.na(row)) column_abort(arg, name, "not hold NA", row, value[row], "column_na", call)
  }
  row <- first_bad(is.na(value) | (value == trunc(value) & value >= 1 & value <= max))
  if (!is.na(row)) {
    column_abort(arg, name, sprintf("hold %s ids from 1 to %s", what, format(max)), row, value[row],
                 "id_out_of_range", call)
  }
  as.integer(value) - 1L
}

# The reload depots of each vehicle type: a list column of depot ids, or a
# numeric column of one id each (NA for none).
reload_ids <- function(value, nv, nd, call) {
  if (is.null(value)) return(rep(list(integer()), nv))
  if (!is.list(value)) value <- lapply(value, function(v) v[!is.na(v)])
  lapply(seq_len(nv), function(row) {
    ids <- value[[row]]
    if (length(ids) == 0L) return(integer())
    if (!is.numeric(ids) || anyNA(ids) || any(ids != trunc(ids) | ids < 1 | ids > nd)) {
      column_abort("vehicle_types", "reload_depots", sprintf("hold lists of depot ids from 1 to %d", nd),
                   row, ids, "id_out_of_range", call)
    }
    as.integer(ids) - 1L
  })
}

# The fleet sizes: whole numbers of at least 1, refused with the first
# offending row before anything is built (a negative or NA size would
# otherwise reach the solver as a huge fleet).
fleet_column <- function(vehicle_types, n, call) {
  value <- vehicle_types[["num_available"]]
  if (is.null(value)) value <- rep(1L, n)
  valid <- if (is.numeric(value)) {
    !is.na(value) & value >= 1 & value <= .Machine$integer.max & value == trunc(value)
  } else {
    rep(FALSE, n)
  }
  if (!all(valid)) {
    row <- which(!valid)[1L]
    shown <- if (is.numeric(value)) format(value[row]) else deparse(value[row])
    cli::cli_abort(c(
      "Column {.field num_available} of {.arg vehicle_types} must hold whole numbers of at least 1.",
      x = "Row {row} is {shown}."
    ), class = c("nalto_invalid_fleet_size", "nalto_invalid_column", "nalto_error_column",
                 "nalto_error_argument"),
    call = call)
  }
  as.integer(value)
}

# The columns problem_data() reads from each argument.
known_columns <- list(
  depots = c("x", "y", "tw_early", "tw_late", "service"),
  clients = c("x", "y", "delivery", "pickup", "service", "tw_early", "tw_late", "release_time",
              "prize", "required", "group"),
  vehicle_types = c("num_available", "capacity", "fixed_cost", "tw_early", "tw_late",
                    "max_duration", "max_distance", "unit_distance_cost", "unit_duration_cost",
                    "start_depot", "end_depot", "reload_depots", "max_reloads", "profile",
                    "start_late", "max_overtime", "unit_overtime_cost", "initial_load"),
  shipments = c("pickup_x", "pickup_y", "delivery_x", "delivery_y", "pickup_tw_early",
                "pickup_tw_late", "pickup_service", "delivery_tw_early", "delivery_tw_late",
                "delivery_service", "amount", "prize", "required"),
  groups = "required"
)

# The columns of amounts, read once per load dimension.
load_columns <- list(clients = c("delivery", "pickup"), vehicle_types = c("capacity", "initial_load"),
                     shipments = "amount")

# The name of a column of amounts in each dimension: `delivery` itself
# without named dimensions, else `delivery_weight`, `delivery_volume`, ...
load_names <- function(name, dims) if (is.null(dims)) name else paste(name, dims, sep = "_")

# A data frame argument (NULL where optional), with a warning for columns
# that are not read: usually a misspelt name. `dims` are the names of the
# load dimensions, which rename the columns of amounts.
frame_arg <- function(df, arg, call, optional = TRUE, dims = NULL) {
  if (is.null(df) && optional) return(NULL)
  if (!is.data.frame(df)) {
    cli::cli_abort("{.arg {arg}} must be a data frame, not {.obj_type_friendly {df}}.",
                   class = c("nalto_error_argument_type", "nalto_error_argument"), call = call)
  }
  known <- known_columns[[arg]]
  amounts <- load_columns[[arg]]
  if (!is.null(dims) && length(amounts)) {
    known <- c(setdiff(known, amounts), unlist(lapply(amounts, load_names, dims)))
  }
  unknown <- setdiff(names(df), known)
  if (length(unknown) > 0L) {
    cli::cli_warn(c("{.arg {arg}} has column{?s} {.field {unknown}}, which {?is/are} not used.",
                    i = "Known columns: {.field {known}}."),
                  class = "nalto_warning_unknown_column", call = call)
  }
  df
}

choice_arg <- function(value, choices, arg, call) {
  if (is.character(value) && length(value) == length(choices) && all(value == choices)) {
    return(choices[1L])
  }
  if (!is.character(value) || length(value) != 1L || !value %in% choices) {
    cli::cli_abort("{.arg {arg}} must be one of {.val {choices}}.",
                   class = c("nalto_error_argument_value", "nalto_error_argument"), call = call)
  }
  value
}

positive_arg <- function(value, arg, call) {
  if (!is.numeric(value) || length(value) != 1L || !is.finite(value) || value <= 0) {
    shown <- shown_value(value)
    cli::cli_abort(c("{.arg {arg}} must be a single finite number above 0.", x = "It is {shown}."),
                   class = c("nalto_error_argument_value", "nalto_error_argument"), call = call)
  }
  as.double(value)
}

# A number per profile: one value is the same for all.
rates_arg <- function(value, arg, call) {
  if (length(value) == 1L) return(positive_arg(value, arg, call))
  bad <- if (is.numeric(value) && length(value) > 0L) first_bad(is.finite(value) & value > 0) else 1L
  if (!is.na(bad)) {
    cli::cli_abort(c("{.arg {arg}} must hold finite numbers above 0, one per profile.",
                     x = if (is.numeric(value) && length(value)) "Element {bad} is {value[bad]}."),
                   class = c("nalto_error_argument_value", "nalto_error_argument"), call = call)
  }
  as.double(value)
}

# The names of the load dimensions, or NULL for the one unnamed dimension.
dimensions_arg <- function(dims, call) {
  if (is.null(dims)) return(NULL)
  if (!is.character(dims) || length(dims) == 0L || anyNA(dims) || any(!nzchar(dims)) ||
      anyDuplicated(dims)) {
    cli::cli_abort("{.arg load_dimensions} must be NULL or distinct non-empty names.",
                   class = c("nalto_error_argument_value", "nalto_error_argument"), call = call)
  }
  dims
}
