# Several independent runs of one solve, each a future of the user's plan.
# They are polled from here rather than gathered in one call, so that the
# progress shows finished runs, an interrupt keeps the runs that finished,
# and a worker that dies costs only its own run.
solve_runs <- function(one, seeds, progress, call) {
  if (inherits(future::plan(), "sequential")) {
    cli::cli_inform(c("The {length(seeds)} runs go one after another, each with the whole time limit.",
                      i = "To run them side by side, set a parallel plan first, e.g. {.code future::plan(future::multisession)}."),
                    class = "nalto_message_sequential_runs", .frequency = "once",
                    .frequency_id = "nalto_sequential_runs")
  }
  state <- new.env(parent = emptyenv())
  state$results <- vector("list", length(seeds))
  state$failures <- rep(NA_character_, length(seeds))
  state$futures <- vector("list", length(seeds))
  state$interrupted <- FALSE
  bar <- if (isTRUE(progress)) runs_bar(length(seeds)) else NULL

  tryCatch({
    for (k in seq_along(seeds)) {
      seed <- seeds[[k]]
      state$futures[[k]] <- future::future(one(seed), seed = NULL, packages = "nalto",
                                           globals = list(one = one, seed = seed))
      collect_runs(state, bar)
      if (state$interrupted) break
    }
    while (!state$interrupted && any(pending_runs(state))) {
      Sys.sleep(0.05)
      collect_runs(state, bar)
    }
  }, interrupt = function(e) state$interrupted <- TRUE)
  if (state$interrupted) collect_runs(state, bar, cancel = TRUE)
  if (!is.null(bar)) cli::cli_progress_done(id = bar$id)
  runs_outcome(state, seeds, call)
}

pending_runs <- function(state) {
  started <- !vapply(state$futures, is.null, logical(1))
  done <- !vapply(state$results, is.null, logical(1)) | !is.na(state$failures)
  started & !done
}

# Takes in the runs that have finished; with `cancel`, drops the others.
collect_runs <- function(state, bar, cancel = FALSE) {
  for (k in which(pending_runs(state))) {
    f <- state$futures[[k]]
    if (!future::resolved(f)) {
      if (cancel && exists("cancel", envir = asNamespace("future"))) {
        try(getExportedValue("future", "cancel")(f), silent = TRUE)
      }
      next
    }
    # The run's own interrupt warning gives way to the one for all runs.
    value <- tryCatch(withCallingHandlers(future::value(f), nalto_warning_interrupted = function(w) {
      invokeRestart("muffleWarning")
    }), error = function(e) e)
    if (inherits(value, "nalto_result")) {
      state$results[[k]] <- value
      # An interrupt inside a run that this process runs ends that run
      # with its best solution: no further run is started.
      if (identical(value$stop_reason, "interrupted")) state$interrupted <- TRUE
    } else {
      state$failures[[k]] <- if (inherits(value, "error")) conditionMessage(value) else "no result"
    }
    if (!is.null(bar)) update_runs_bar(bar, state)
  }
}

runs_bar <- function(total) {
  bar <- new.env(parent = emptyenv())
  bar$best <- "none yet"
  bar$id <- cli::cli_progress_bar("Runs", total = total,
                                  format = "{cli::pb_bar} {cli::pb_current}/{cli::pb_total} runs | best {best}",
                                  .envir = bar)
  bar
}

update_runs_bar <- function(bar, state) {
  finished <- Filter(Negate(is.null), state$results)
  if (length(finished)) bar$best <- format(best_of(finished, seq_along(finished))$cost,
                                           big.mark = ",", scientific = FALSE)
  cli::cli_progress_update(id = bar$id, set = length(finished) + sum(!is.na(state$failures)),
                           .envir = bar)
}

# The best finished run, with one row per run, and the warnings that say
# what did not finish.
runs_outcome <- function(state, seeds, call) {
  finished <- !vapply(state$results, is.null, logical(1))
  if (!any(finished)) {
    failed <- state$failures[!is.na(state$failures)]
    if (state$interrupted) {
      abort("Interrupted before any of the {length(seeds)} runs finished.",
            class = "nalto_error_interrupted", call = call)
    }
    abort(c("None of the {length(seeds)} runs gave a result.", x = "{failed[1L]}"),
          class = "nalto_error_runs_failed", call = call)
  }
  best <- best_of(state$results[finished], seeds[finished])
  status <- ifelse(finished, vapply(seq_along(seeds), function(k) {
    if (finished[k]) state$results[[k]]$stop_reason else ""
  }, ""), ifelse(is.na(state$failures), "not finished", "failed"))
  pick <- function(field, empty) {
    vapply(seq_along(seeds), function(k) if (finished[k]) state$results[[k]][[field]] else empty,
           empty)
  }
  best$runs <- data.frame(seed = seeds, cost = pick("cost", NA_real_),
                          is_feasible = pick("is_feasible", NA),
                          iterations = pick("iterations", NA_real_),
                          elapsed = pick("elapsed", NA_real_), stop_reason = status)
  if (any(!is.na(state$failures))) {
    bad <- which(!is.na(state$failures))
    cli::cli_warn(c("{length(bad)} of the {length(seeds)} runs failed; the best of the others is returned.",
                    x = "Run {bad[1L]} (seed {seeds[bad[1L]]}): {state$failures[bad[1L]]}"),
                  class = "nalto_warning_runs_failed")
  }
  if (state$interrupted) {
    cli::cli_warn("Interrupted: returning the best of the {sum(finished)} run{?s} that finished.",
                  class = "nalto_warning_interrupted")
  }
  best
}

# Runs times threads beyond the machine's cores would only slow each other
# down: refused, saying how many there are. Runs under the sequential plan
# take turns, so only their threads count.
check_oversubscribed <- function(runs, threads, call) {
  if (threads == 1) return(invisible())
  cores <- future::availableCores()
  if (is.na(cores)) return(invisible())
  workers <- if (runs > 1) min(runs, future::nbrOfWorkers()) else 1
  if (workers * threads > cores) {
    abort(c("{.arg threads} = {threads} with {workers} run{?s} at a time needs {workers * threads} cores; the machine has {cores}.",
            i = "Use fewer threads or fewer parallel workers."),
          class = c("nalto_error_argument_value", "nalto_error_argument"), call = call)
  }
  invisible()
}
