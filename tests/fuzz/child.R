# Runs fuzz cases first..last of a seed in this process and reports each
# call on stdout, one line each, for the driver (fuzz.R) to follow:
#   C <case> <call> <routine>   a call starts
#   E <case> <call> <message>   it raised an R error
#   R <case> <call>             it returned a result that passed its checks
#   V <case> <call> <fault>     it returned a wrong result
#   D <case>                    the case is done
# Usage: Rscript child.R <dir of the harness> <seed> <first> <last> [verbose]
args <- commandArgs(trailingOnly = TRUE)
here <- args[1L]
seed <- as.integer(args[2L])
first <- as.integer(args[3L])
last <- as.integer(args[4L])
verbose <- isTRUE(args[5L] == "verbose")

suppressPackageStartupMessages(library(nalto))
source(file.path(here, "..", "testthat", "helper-instances.R"))
source(file.path(here, "cases.R"))
source(file.path(here, "checks.R"))

say <- function(...) {
  cat(..., "\n", sep = "")
  flush(stdout())
}
one_line <- function(text) gsub("[\r\n]+", " ", paste(text, collapse = " "))

# Calls f; reports the call and what came of it; returns the value or NULL.
run_call <- function(i, j, routine, f) {
  say("C ", i, " ", j, " ", routine)
  out <- tryCatch(list(value = f()), error = function(e) e)
  if (inherits(out, "error")) {
    say("E ", i, " ", j, " ", one_line(conditionMessage(out)))
    return(NULL)
  }
  out
}

for (i in seq.int(first, last)) {
  case <- tryCatch(draw_case(seed, i), error = function(e) e)
  if (inherits(case, "error")) {
    say("V ", i, " 0 the harness could not draw the case: ", one_line(conditionMessage(case)))
    say("D ", i)
    next
  }
  if (verbose) {
    message(sprintf("case %d: %s(%s)", i, case$routine, case$note))
  }
  signed_inputs <- case$routine %in% c("problem_data_create", "problem_data_build") &&
    has_negative(case$args)
  fn <- routine_fn(case$routine)
  out <- run_call(i, 1L, case$routine, function() do.call(fn, unname(case$args)))
  if (!is.null(out)) {
    faults <- tryCatch(check_result(case$routine, out$value, case$args),
                       error = function(e) paste("the check failed:", conditionMessage(e)))
    if (length(faults)) say("V ", i, " 1 ", one_line(faults)) else say("R ", i, " 1")
    j <- 1L
    calls <- follow_ups(case$routine, out$value, case$args, case$world)
    for (name in names(calls)) {
      j <- j + 1L
      res <- run_call(i, j, name, calls[[name]])
      if (!is.null(res)) {
        if (length(res$value)) say("V ", i, " ", j, " ", one_line(res$value)) else say("R ", i, " ", j)
      } else {
        break  # later calls build on this one
      }
    }
  }
  rm(case, out)
  if (i %% 25L == 0L) invisible(gc())
  say("D ", i)
}
