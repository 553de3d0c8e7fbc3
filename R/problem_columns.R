# Checks of the data frames and arguments problem_data() takes: each error
# names the argument, and the column and row where one is at fault.

# Raises the classed error for a column: it names the argument, the column
# and, where one is at fault, the first offending row (from 1).
column_abort <- function(arg, name, must, row = NULL, value = NULL, class, call) {
  shown <- if (is.null(row)) NULL else if (is.numeric(value)) format(value, digits = 15L) else deparse(value)
  abort(c(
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
    # Every measure, amount, cost and limit is at least 0.
    row <- first_bad(value >= 0)
    if (!is.na(row)) column_abort(arg, name, "be at least 0", row, value[row], "column_negative", call)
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
# column of one id each (NA for none).
reload_ids <- function(value, nv, nd, depot_ids, call) {
  if (is.null(value)) return(rep(list(integer()), nv))
  if (!is.list(value)) value <- lapply(as.list(value), function(v) v[!is.na(v)])
  lapply(seq_len(nv), function(row) {
    ids <- value[[row]]
    if (length(ids) == 0L) return(integer())
    rows <- if (is.null(depot_ids)) {
      if (is.numeric(ids) && !anyNA(ids) && all(ids == trunc(ids) & ids >= 1 & ids <= nd)) ids
    } else {
      match_ids(ids, depot_ids)
    }
    if (is.null(rows) || anyNA(rows)) {
      what <- if (is.null(depot_ids)) sprintf("hold lists of depot ids from 1 to %d", nd)
              else "hold lists of ids of the depots (their column id)"
      column_abort("vehicle_types", "reload_depots", what, row, ids,
                   if (is.null(depot_ids)) "id_out_of_range" else "id_unknown", call)
    }
    as.integer(rows) - 1L
  })
}

# The most stops a route of each vehicle type visits: whole numbers of at
# least 1, or Inf (the default) for no limit.
stop_limits <- function(vehicle_types, n, call) {
  value <- column_of(vehicle_types, "vehicle_types", "max_stops", Inf, "open_whole", n, call)
  row <- first_bad(value >= 1)
  if (!is.na(row)) column_abort("vehicle_types", "max_stops", "be at least 1, or Inf", row, value[row],
                                "column_range", call)
  value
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
    abort(c(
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
  depots = c("id", "x", "y", "tw_early", "tw_late", "service"),
  clients = c("id", "x", "y", "delivery", "pickup", "service", "tw_early", "tw_late", "release_time",
              "prize", "required", "group", "skills"),
  vehicle_types = c("id", "num_available", "capacity", "fixed_cost", "tw_early", "tw_late",
                    "max_duration", "max_distance", "unit_distance_cost", "unit_duration_cost",
                    "start_depot", "end_depot", "reload_depots", "max_reloads", "profile",
                    "start_late", "max_overtime", "unit_overtime_cost", "initial_load", "skills",
                    "max_stops"),
  shipments = c("id", "pickup_x", "pickup_y", "delivery_x", "delivery_y", "pickup_tw_early",
                "pickup_tw_late", "pickup_service", "delivery_tw_early", "delivery_tw_late",
                "delivery_service", "amount", "prize", "required", "skills"),
  groups = c("id", "required"),
  breaks = c("id", "vehicle_type", "tw_early", "tw_late", "duration")
)

# The columns of amounts, read once per load dimension.
load_columns <- list(clients = c("delivery", "pickup"), vehicle_types = c("capacity", "initial_load"),
                     shipments = "amount")

# The name of a column of amounts in each dimension: `delivery` itself
# without named dimensions, else `delivery_weight`, `delivery_volume`, ...
load_names <- function(name, dims) if (is.null(dims)) name else paste(name, dims, sep = "_")

# Common names of the columns problem_data() reads, as other tools and
# benchmark files spell them.
column_synonyms <- c(
  demand = "delivery", lon = "x", lng = "x", long = "x", longitude = "x", lat = "y",
  latitude = "y", ready_time = "tw_early", tw_start = "tw_early", earliest = "tw_early",
  due_date = "tw_late", due_time = "tw_late", tw_end = "tw_late", latest = "tw_late",
  service_time = "service", vehicles = "num_available", count = "num_available"
)

# The known column an unknown name most likely means, or NA: a synonym, the
# same name in other case, or one a small edit away (none for names of up
# to three letters, which are too short to tell a typo from another word).
# Known columns the frame already has are not suggested: the unknown one is
# then something else.
close_column <- function(name, known, present, dims = NULL, amounts = character()) {
  lower <- tolower(name)
  # With named dimensions an amount's own name is never read: always a slip.
  if (!is.null(dims) && lower %in% amounts) return(load_names(lower, dims)[1L])
  absent <- setdiff(known, present)
  if (length(absent) == 0L) return(NA_character_)
  # Shipments spell their ends' columns with a prefix: pickup_lat, ...
  prefix <- regmatches(lower, regexpr("^(pickup|delivery)_", lower))
  base <- if (length(prefix)) substring(lower, nchar(prefix) + 1L) else lower
  candidates <- character()
  if (base %in% names(column_synonyms)) {
    target <- paste0(if (length(prefix)) prefix else "", column_synonyms[[base]])
    candidates <- c(target, load_names(target, dims))
  }
  candidates <- c(candidates, absent[tolower(absent) == lower])
  hit <- intersect(candidates, absent)
  if (length(hit)) return(hit[1L])
  if (nchar(name) <= 3L) return(NA_character_)
  d <- utils::adist(lower, tolower(absent))[1L, ]
  allowed <- ifelse(nchar(absent) >= 8L, 2L, 1L)
  ok <- d <= allowed & nchar(absent) > 3L
  if (!any(ok)) return(NA_character_)
  absent[ok][which.min(d[ok])]
}

# A data frame argument (NULL where optional). A column whose name is close
# to a known one is refused: read as unknown, it would silently drop a
# constraint. Other columns are the user's own (a name, a street) and pass
# quietly. `dims` are the names of the load dimensions, which rename the
# columns of amounts.
frame_arg <- function(df, arg, call, optional = TRUE, dims = NULL) {
  if (is.null(df) && optional) return(NULL)
  if (!is.data.frame(df)) {
    abort("{.arg {arg}} must be a data frame, not {.obj_type_friendly {df}}.",
                   class = c("nalto_error_argument_type", "nalto_error_argument"), call = call)
  }
  known <- frame_columns(arg, dims)
  amounts <- load_columns[[arg]]
  for (name in unread_columns(df, arg, dims)) {
    close <- close_column(name, known, names(df), dims, if (is.null(amounts)) character() else amounts)
    if (is.na(close)) next
    hint <- if (!is.null(dims) && tolower(name) %in% amounts)
      "With {.arg load_dimensions}, amounts are read per dimension: {.field {load_names(tolower(name), dims)}}."
    abort(c("Column {.field {name}} of {.arg {arg}} is not read: did you mean {.field {close}}?",
                     i = "Rename it to {.field {close}}, or to a name the package does not read.",
                     i = hint),
                   class = c("nalto_error_column_unknown", "nalto_error_column", "nalto_error_argument"),
                   call = call)
  }
  plain_frame(df)
}

# A tibble or a data.table as a plain data frame: read the same way, with
# no warnings for absent columns and no other meaning of `[`.
plain_frame <- function(df) {
  if (!is.data.frame(df) || identical(class(df), "data.frame") || inherits(df, "sf")) return(df)
  columns <- lapply(seq_along(df), function(k) df[[k]])
  names(columns) <- names(df)
  structure(columns, class = "data.frame", row.names = .set_row_names(nrow(df)))
}

# The columns problem_data() reads from an argument, with the columns of
# amounts named per load dimension.
frame_columns <- function(arg, dims = NULL) {
  known <- known_columns[[arg]]
  amounts <- load_columns[[arg]]
  if (!is.null(dims) && length(amounts)) {
    known <- c(setdiff(known, amounts), unlist(lapply(amounts, load_names, dims)))
  }
  known
}

# The user's own columns of a data frame: those problem_data() does not read.
unread_columns <- function(df, arg, dims = NULL) {
  if (is.null(df)) return(character())
  setdiff(names(df), frame_columns(arg, dims))
}

choice_arg <- function(value, choices, arg, call) {
  if (is.character(value) && length(value) == length(choices) && all(value == choices)) {
    return(choices[1L])
  }
  if (!is.character(value) || length(value) != 1L || !value %in% choices) {
    abort("{.arg {arg}} must be one of {.val {choices}}.",
                   class = c("nalto_error_argument_value", "nalto_error_argument"), call = call)
  }
  value
}

positive_arg <- function(value, arg, call) {
  if (!is.numeric(value) || length(value) != 1L || !is.finite(value) || value <= 0) {
    shown <- shown_value(value)
    abort(c("{.arg {arg}} must be a single finite number above 0.", x = "It is {shown}."),
                   class = c("nalto_error_argument_value", "nalto_error_argument"), call = call)
  }
  as.double(value)
}

# A number per profile: one value is the same for all.
rates_arg <- function(value, arg, call) {
  if (length(value) == 1L) return(positive_arg(value, arg, call))
  bad <- if (is.numeric(value) && length(value) > 0L) first_bad(is.finite(value) & value > 0) else 1L
  if (!is.na(bad)) {
    abort(c("{.arg {arg}} must hold finite numbers above 0, one per profile.",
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
    abort("{.arg load_dimensions} must be NULL or distinct non-empty names.",
                   class = c("nalto_error_argument_value", "nalto_error_argument"), call = call)
  }
  dims
}

# The user's own columns of each frame, kept with the problem so that they
# can be joined to its solutions' tables. Plain data frames whatever came
# in (tibble, data.table), without copying the columns.
kept_columns <- function(frames, dims) {
  kept <- lapply(names(frames), function(arg) {
    df <- frames[[arg]]
    unread <- unread_columns(df, arg, dims)
    if (length(unread) == 0L) return(NULL)
    plain_frame(df)[unread]
  })
  names(kept) <- names(frames)
  kept[!vapply(kept, is.null, logical(1))]
}
