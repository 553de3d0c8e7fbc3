# Fuzzes nalto's registered routines with mutated valid argument lists.
#
#   Rscript tests/fuzz/fuzz.R [--calls N] [--seed S] [--first I] [--batch B]
#                             [--timeout SEC] [--memory-mb MB] [--out DIR]
#   Rscript tests/fuzz/fuzz.R --seed S --replay I     # reruns case I here, verbosely
#
# Each of the N cases calls one routine with mutated arguments (wrong types,
# lengths, NA, NaN, Inf, huge values, stale or wrong-kind handles, the
# extreme instances of the hardening scenarios, which are the first cases of
# every run) and, when it gives a result, the routines that use that result.
# Cases run in batches in child processes, so a crash or a hang costs only
# its case: the driver records it and resumes with the next case.
#
# A call passes when it raises an R error or returns a result that passes
# its checks (costs and counts >= 0, penalised costs between the real cost
# and the real cost plus penalties, ...). The run fails (exit status 1) on
# any crash, sanitizer report, hang (a call running longer than the
# timeout), wrong result, or R error whose text is a C++ library's own
# (std::bad_alloc, vector::...) instead of a message of nalto; the routines'
# own "bad_weak_ptr" for a handle whose object is gone is their contract (the
# exported functions say which object was lost).
# The package is loaded from the library path (R_LIBS); with libasan in
# LD_PRELOAD the children run sanitized (see scripts/sanitize.sh).

file_arg <- grep("^--file=", commandArgs(), value = TRUE)
here <- normalizePath(dirname(sub("^--file=", "", file_arg[1L])))
source(file.path(here, "driver.R"))
driver_setup(here, "child.R", "calls",
             list(cases = "2000", batch = "100", timeout = "10", out = "nalto-fuzz"))

# C++ library texts that must not reach the user as an error message.
internal_text <- "bad_weak_ptr|bad_alloc|bad_array_new_length|std::|vector::|basic_string|_M_"
report_pattern <- "AddressSanitizer|UndefinedBehaviorSanitizer|LeakSanitizer|runtime error:"

tally <- c(calls = 0, errors = 0, results = 0, wrong = 0, crashes = 0, hangs = 0,
           sanitizer = 0, internal = 0)
faults <- data.frame(case = integer(), call = integer(), routine = character(), kind = character(),
                     detail = character())
add_fault <- function(case, call, routine, kind, detail) {
  faults[nrow(faults) + 1L, ] <<- list(case, call, routine, kind, detail)
}
error_texts <- list()

next_case <- first_case
num_cases <- first_case + num_cases - 1L
silent_starts <- 0L
started <- Sys.time()
while (next_case <= num_cases) {
  last <- min(next_case + batch - 1L, num_cases)
  err_file <- file.path(out_dir, sprintf("stderr-%d.txt", next_case))
  p <- processx::process$new(command[1L], c(command[-1L], next_case, last),
                             stdout = "|", stderr = err_file, cleanup_tree = TRUE)
  current <- list(case = next_case, call = 0L, routine = "(start-up)")
  done_upto <- next_case - 1L
  heard <- FALSE
  since <- Sys.time()
  handle <- function(line) {
    parts <- strsplit(line, " ", fixed = TRUE)[[1L]]
    tag <- parts[1L]
    if (!tag %in% c("C", "E", "R", "V", "D")) return()
    heard <<- TRUE
    case <- as.integer(parts[2L])
    if (tag == "D") {
      done_upto <<- case
      current <<- list(case = case + 1L, call = 0L, routine = "(drawing the case)")
      since <<- Sys.time()
      return()
    }
    call <- as.integer(parts[3L])
    text <- paste(parts[-(1:3)], collapse = " ")
    switch(tag,
      C = {
        current <<- list(case = case, call = call, routine = text)
        since <<- Sys.time()
        tally[["calls"]] <<- tally[["calls"]] + 1
      },
      E = {
        tally[["errors"]] <<- tally[["errors"]] + 1
        key <- paste(current$routine, ":", substr(text, 1L, 100L))
        error_texts[[key]] <<- (if (is.null(error_texts[[key]])) 0 else error_texts[[key]]) + 1
        # The routines' contract for a handle whose object is gone.
        if (grepl(internal_text, text) && trimws(text) != "bad_weak_ptr") {
          tally[["internal"]] <<- tally[["internal"]] + 1
          add_fault(case, call, current$routine, "internal error text", text)
        }
      },
      R = tally[["results"]] <<- tally[["results"]] + 1,
      V = {
        tally[["wrong"]] <<- tally[["wrong"]] + 1
        add_fault(case, call, current$routine, "wrong result", text)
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
    stop("The fuzz child cannot start (see its stderr above).")
  }
  if (hung) {
    tally[["hangs"]] <- tally[["hangs"]] + 1
    add_fault(current$case, current$call, current$routine, "hang",
              sprintf("no answer within %g s", timeout))
  } else {
    crash <- crash_of(err, status, report_pattern)
    if (crash$sanitizer) tally[["sanitizer"]] <- tally[["sanitizer"]] + 1
    tally[["crashes"]] <- tally[["crashes"]] + 1
    add_fault(current$case, current$call, current$routine, crash$kind, crash$detail)
    writeLines(err, file.path(out_dir, sprintf("crash-case-%d.txt", current$case)))
  }
  next_case <- current$case + 1L
}
elapsed <- as.double(difftime(Sys.time(), started, units = "secs"))

cat(sprintf("nalto fuzz: seed %d, cases %d to %d%s, %.0f s\n", seed, first_case, num_cases,
            if (sanitized) " (sanitized)" else "", elapsed))
cat(sprintf("calls %d | R errors %d | results %d | wrong results %d | crashes %d | sanitizer reports %d | hangs %d | internal error texts %d\n",
            tally[["calls"]], tally[["errors"]], tally[["results"]], tally[["wrong"]],
            tally[["crashes"]], tally[["sanitizer"]], tally[["hangs"]], tally[["internal"]]))

counts <- unlist(error_texts)
if (length(counts)) {
  writeLines(sprintf("%6d  %s", counts[order(-counts)], names(counts)[order(-counts)]),
             file.path(out_dir, "errors.txt"))
}
utils::write.table(faults, file.path(out_dir, "faults.tsv"), sep = "\t", row.names = FALSE, quote = FALSE)
if (nrow(faults)) {
  # One line per distinct fault, with the first case that shows it.
  key <- paste(faults$kind, faults$routine, substr(gsub("0x[0-9a-f]+|[0-9]+", "#", faults$detail), 1L, 120L))
  shown <- faults[!duplicated(key), ]
  cat(sprintf("\n%d faults, %d distinct (all in %s):\n", nrow(faults), nrow(shown),
              file.path(out_dir, "faults.tsv")))
  for (k in seq_len(nrow(shown))) {
    f <- shown[k, ]
    cat(sprintf("- case %d, call %d (%s): %s: %s\n  replay: Rscript tests/fuzz/fuzz.R --seed %d --replay %d\n",
                f$case, f$call, f$routine, f$kind, substr(f$detail, 1L, 400L), seed, f$case))
  }
  quit(status = 1L)
}
cat("No faults.\n")
