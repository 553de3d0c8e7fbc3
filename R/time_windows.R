# Several time windows per stop: `tw_early` and `tw_late` as list columns
# (made with I()), one vector of equal length per row. Service starts in
# one of them; a vehicle that arrives between two waits for the next.

# The windows of one kind of stop, or NULL when both columns are plain
# (one window per stop, read as ever). Gives the first window's start and
# the last one's end per row, and each row's windows as the flat pairs
# start, end, ... the routine takes (none for a stop with one window).
# Touching windows act as one, so they are joined.
window_columns <- function(df, arg, early_name, late_name, n, call) {
  early <- if (is.null(df)) NULL else df[[early_name]]
  late <- if (is.null(df)) NULL else df[[late_name]]
  if (!is.list(early) && !is.list(late)) return(NULL)
  for (name in c(early_name, late_name)) {
    if (!is.list(df[[name]])) {
      column_abort(arg, name, sprintf("be a list column as %s is (both made with I())",
                                      setdiff(c(early_name, late_name), name)),
                   class = "column_type", call = call)
    }
  }
  first <- last <- double(n)
  windows <- vector("list", n)
  for (row in seq_len(n)) {
    e <- window_ends(early[[row]], arg, early_name, row, open = FALSE, call)
    l <- window_ends(late[[row]], arg, late_name, row, open = TRUE, call)
    if (length(e) > max_windows) {
      column_abort(arg, early_name, sprintf("hold at most %d windows per row", max_windows), row, e,
                   "column_range", call)
    }
    if (length(e) != length(l) || length(e) == 0L) {
      column_abort(arg, late_name, sprintf("hold one end per start of %s, and at least one", early_name),
                   row, l, "column_range", call)
    }
    k <- first_bad(e <= l)
    if (!is.na(k)) {
      column_abort(arg, late_name, sprintf("not end a window before it starts (window %d)", k),
                   row, l, "column_range", call)
    }
    k <- first_bad(utils::head(l, -1L) <= e[-1L])
    if (!is.na(k)) {
      column_abort(arg, early_name, sprintf("hold sorted windows that do not overlap (windows %d and %d)", k, k + 1L),
                   row, e, "column_range", call)
    }
    # Joined where one window ends as the next starts.
    keep <- c(TRUE, e[-1L] > utils::head(l, -1L))
    e <- e[keep]
    l <- l[c(keep[-1L], TRUE)]
    first[row] <- e[1L]
    last[row] <- l[length(l)]
    windows[[row]] <- if (length(e) > 1L) as.vector(rbind(e, l)) else double()
  }
  list(early = first, late = last, windows = windows)
}

# The most windows the solver evaluates exactly for one stop.
max_windows <- 4L

# One row's window starts or ends, in seconds where they are clock times
# (already converted), checked as the single-window columns are.
window_ends <- function(v, arg, name, row, open, call) {
  v <- as.double(unclass(v))
  ok <- !anyNA(v) & all(v >= 0) & all(is.finite(v) | open & v == Inf) &
    all(!is.finite(v) | v == trunc(v) & v < 2^53)
  if (!ok) {
    column_abort(arg, name, if (open) "hold whole numbers of at least 0, or Inf" else "hold whole numbers of at least 0",
                 row, v, "column_range", call)
  }
  v
}

# Which window each stop of a schedule is served in (from 1): the first
# that has not closed on arrival, else the last one (late).
served_window <- function(arrival, windows) {
  vapply(seq_along(arrival), function(k) {
    w <- windows[[k]]
    if (length(w) < 4L) return(1L)
    ends <- w[c(FALSE, TRUE)]
    at <- which(ends >= arrival[k])
    if (length(at)) at[1L] else length(ends)
  }, integer(1))
}
