# Fuzzes the user-level solve API: random problems through problem_data()
# with the whole model, solved by solve() with random limits, starts,
# seeds, initial solutions and now and then a wrong argument.
#
#   Rscript tests/fuzz/solve_fuzz.R [--cases N] [--seed S] [--first I] [--batch B]
#                                   [--timeout SEC] [--memory-mb MB] [--out DIR]
#   Rscript tests/fuzz/solve_fuzz.R --seed S --replay I   # reruns case I here, verbosely
#
# A case is drawn from (seed, case number) alone (solve_cases.R); its calls
# (problem_data(), an initial solution, one to three solves, a wrong
# argument) run in batches in child processes (solve_child.R), so a crash
# or a hang costs only its case. Every call must end in an error of class
# nalto_error or in a result that passes solve_checks.R: `$cost` is
# penalised_cost() at the weights the result reports (`$cost_evaluator`),
# and a result that says it is feasible is feasible by an independent
# re-check from the input data frames (solve_recheck.R), at the real cost
# the re-check computes.
# The run fails (exit status 1) on a crash, a sanitizer report, a hang (a
# call silent for longer than the timeout), an error without the class
# nalto_error or of class nalto_error_internal (the core refused what the
# R checks let through), or a refuted result. Faults go to DIR/faults.tsv with their
# case numbers, error counts by class and message to DIR/errors.txt.

file_arg <- grep("^--file=", commandArgs(), value = TRUE)
here <- normalizePath(dirname(sub("^--file=", "", file_arg[1L])))
source(file.path(here, "driver.R"))
driver_setup(here, "solve_child.R", "cases",
             list(cases = "500", batch = "50", timeout = "30", out = "nalto-solve-fuzz"))

report_pattern <- "AddressSanitizer|UndefinedBehaviorSanitizer|LeakSanitizer|runtime error:"

tally <- c(cases = 0, calls = 0, errors = 0, results = 0, feasible = 0, inexact = 0, reweighted = 0,
           verdicts = 0, accepted = 0,
           crashes = 0, sanitizer = 0, hangs = 0, unclassed = 0, internal = 0, refuted = 0)
faults <- data.frame(case = integer(), call = integer(), what = character(), kind = character(),
                     detail = character())
add_fault <- function(case, call, what, kind, detail) {
  faults[nrow(faults) + 1L, ] <<- list(case, call, what, kind, detail)
}
error_classes <- list()
features <- list()
error_texts <- list()
accepted <- character()
bump <- function(table, key) {
  table[[key]] <- (if (is.null(table[[key]])) 0 else table[[key]]) + 1
  table
}
# A message with its numbers taken out: one template per kind of error.
template <- function(text) substr(gsub("-?[0-9][0-9.e+]*", "#", text), 1L, 160L)

next_case <- first_case
num_cases <- first_case + num_cases - 1L
silent_starts <- 0L
started <- Sys.time()
while (next_case <= num_cases) {
  last <- min(next_case + batch - 1L, num_cases)
  err_file <- file.path(out_dir, sprintf("stderr-%d.txt", next_case))
  p <- processx::process$new(command[1L], c(command[-1L], next_case, last),
                             stdout = "|", stderr = err_file, cleanup_tree = TRUE)
  current <- list(case = next_case, call = 0L, what = "(start-up)")
  done_upto <- next_case - 1L
  heard <- FALSE
  since <- Sys.time()
  handle <- function(line) {
    parts <- strsplit(line, " ", fixed = TRUE)[[1L]]
    tag <- parts[1L]
    if (!tag %in% c("C", "E", "U", "R", "K", "A", "V", "D")) return()
    heard <<- TRUE
    case <- as.integer(parts[2L])
    if (tag == "D") {
      done_upto <<- case
      tally[["cases"]] <<- tally[["cases"]] + 1
      current <<- list(case = case + 1L, call = 0L, what = "(drawing the case)")
      since <<- Sys.time()
      return()
    }
    call <- as.integer(parts[3L])
    rest <- parts[-(1:3)]
    switch(tag,
      C = {
        current <<- list(case = case, call = call, what = paste(rest, collapse = " "))
        since <<- Sys.time()
        tally[["calls"]] <<- tally[["calls"]] + 1
      },
      E = {
        tally[["errors"]] <<- tally[["errors"]] + 1
        error_classes <<- bump(error_classes, rest[1L])
        error_texts <<- bump(error_texts, paste(rest[1L], ":", template(paste(rest[-1L], collapse = " "))))
        # The core refused what the R checks let through: a check is missing.
        if (identical(rest[1L], "nalto_error_internal")) {
          tally[["internal"]] <<- tally[["internal"]] + 1
          add_fault(case, call, current$what, "internal error", paste(rest[-1L], collapse = " "))
        }
      },
      U = {
        tally[["unclassed"]] <<- tally[["unclassed"]] + 1
        text <- paste(rest[-1L], collapse = " ")
        error_texts <<- bump(error_texts, paste("UNCLASSED", rest[1L], ":", template(text)))
        # An error of nalto's own classes that lacks the common one is told
        # apart from a plain R or C++ error.
        kind <- if (grepl("(^|/)nalto_", rest[1L])) "error without class nalto_error" else "unclassed error"
        add_fault(case, call, current$what, kind, paste0("[", rest[1L], "] ", text))
      },
      R = {
        tally[["results"]] <<- tally[["results"]] + 1
        if (identical(rest[1L], "1")) tally[["feasible"]] <<- tally[["feasible"]] + 1
        if (identical(rest[2L], "0")) tally[["inexact"]] <<- tally[["inexact"]] + 1
        if (identical(rest[3L], "0")) tally[["reweighted"]] <<- tally[["reweighted"]] + 1
        for (f in setdiff(strsplit(rest[4L], ",", fixed = TRUE)[[1L]], "-")) features <<- bump(features, f)
      },
      K = tally[["verdicts"]] <<- tally[["verdicts"]] + 1,
      A = {
        tally[["accepted"]] <<- tally[["accepted"]] + 1
        accepted <<- c(accepted, sprintf("case %d: %s", case, paste(rest, collapse = " ")))
      },
      V = {
        tally[["refuted"]] <<- tally[["refuted"]] + 1
        add_fault(case, call, current$what, "refuted result", paste(rest, collapse = " "))
      })
  }
  hung <- watch_child(p, handle, function() if (heard) timeout else timeout + 60,
                      function() since)
  status <- p$get_exit_status()
  if (!hung && identical(status, 0L) && done_upto == last) {
    next_case <- last + 1L
    unlink(err_file)
    silent_starts <- 0L
    next
  }
  # A crash or hang: blame the case and call under way, go on after it.
  err <- if (file.exists(err_file)) readLines(err_file, warn = FALSE) else character()
  silent_starts <- if (heard) 0L else silent_starts + 1L
  if (silent_starts >= 2L) {
    cat(tail(err, 40L), sep = "\n")
    stop("The solve fuzz child cannot start (see its stderr above).")
  }
  tally[["cases"]] <- tally[["cases"]] + 1
  if (hung) {
    tally[["hangs"]] <- tally[["hangs"]] + 1
    add_fault(current$case, current$call, current$what, "hang",
              sprintf("no answer within %g s", timeout))
  } else {
    crash <- crash_of(err, status, report_pattern)
    if (crash$sanitizer) tally[["sanitizer"]] <- tally[["sanitizer"]] + 1
    tally[["crashes"]] <- tally[["crashes"]] + 1
    add_fault(current$case, current$call, current$what, crash$kind, crash$detail)
    writeLines(err, file.path(out_dir, sprintf("crash-case-%d.txt", current$case)))
  }
  next_case <- current$case + 1L
}
elapsed <- as.double(difftime(Sys.time(), started, units = "secs"))

cat(sprintf("nalto solve fuzz: seed %d, cases %d to %d%s, %.0f s\n", seed, first_case, num_cases,
            if (sanitized) " (sanitized)" else "", elapsed))
cat(sprintf("cases %d | calls %d | classed errors %d | valid results %d (feasible, re-checked: %d; inexact arithmetic: %d; infeasible priced above the default weights: %d) | initial solutions re-checked %d | wrong arguments accepted %d\n",
            tally[["cases"]], tally[["calls"]], tally[["errors"]], tally[["results"]], tally[["feasible"]],
            tally[["inexact"]], tally[["reweighted"]], tally[["verdicts"]], tally[["accepted"]]))
cat(sprintf("crashes %d (sanitizer reports %d) | hangs %d | unclassed errors %d | internal errors %d | refuted results %d\n",
            tally[["crashes"]], tally[["sanitizer"]], tally[["hangs"]], tally[["unclassed"]],
            tally[["internal"]], tally[["refuted"]]))
if (length(features)) {
  counts <- unlist(features)
  cat("feasible results re-checked with:", paste(sprintf("%s %d", names(counts), counts)[order(-counts)], collapse = ", "), "\n")
}
if (length(error_classes)) {
  counts <- unlist(error_classes)
  cat("classed errors by class:", paste(sprintf("%s %d", names(counts), counts)[order(-counts)], collapse = ", "), "\n")
}

counts <- unlist(error_texts)
if (length(counts)) {
  writeLines(sprintf("%6d  %s", counts[order(-counts)], names(counts)[order(-counts)]),
             file.path(out_dir, "errors.txt"))
}
if (length(accepted)) writeLines(accepted, file.path(out_dir, "accepted.txt"))
utils::write.table(faults, file.path(out_dir, "faults.tsv"), sep = "\t", row.names = FALSE, quote = FALSE)
if (nrow(faults)) {
  # One line per distinct fault, with the first case that shows it.
  key <- paste(faults$kind, substr(gsub("0x[0-9a-f]+|-?[0-9][0-9.e+]*", "#", faults$detail), 1L, 100L))
  shown <- faults[!duplicated(key), ]
  cat(sprintf("\n%d faults, %d distinct (all in %s):\n", nrow(faults), nrow(shown),
              file.path(out_dir, "faults.tsv")))
  for (k in seq_len(nrow(shown))) {
    f <- shown[k, ]
    cat(sprintf("- case %d, call %d (%s): %s: %s\n  replay: Rscript tests/fuzz/solve_fuzz.R --seed %d --replay %d\n",
                f$case, f$call, substr(f$what, 1L, 200L), f$kind, substr(f$detail, 1L, 400L), seed, f$case))
  }
  quit(status = 1L)
}
cat("No faults.\n")
