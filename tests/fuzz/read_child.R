# Runs reader fuzz cases first..last of a seed in this process and reports
# each on stdout, one line each, for the driver (read_fuzz.R):
#   S <case> <format> <file> <note>            the read starts
#   R <case> <outcome> <seconds> <peak MB>     refused or accepted
#   L <case> <edited line> <line of the error> a single-token edit refused
#   F <case> <fault>                           a fault of the case
#   D <case>                                   the case is done
# Usage: Rscript read_child.R <dir of the harness> <seed> <first> <last> [verbose]
args <- commandArgs(trailingOnly = TRUE)
here <- args[1L]
seed <- as.integer(args[2L])
first <- as.integer(args[3L])
last <- as.integer(args[4L])
verbose <- isTRUE(args[5L] == "verbose")

suppressPackageStartupMessages(library(nalto))
source(file.path(here, "read_cases.R"))
source(file.path(here, "read_oracle.R"))

say <- function(...) {
  cat(..., "\n", sep = "")
  flush(stdout())
}
one_line <- function(text) substr(gsub("[\r\n]+", " ", paste(text, collapse = " ")), 1L, 600L)

# The peak resident size is reset before each case (Linux), so that it is
# the case's own.
reset_peak <- function() try(writeLines("5", "/proc/self/clear_refs"), silent = TRUE)
peak_mb <- function() {
  status <- tryCatch(readLines("/proc/self/status"), error = function(e) character())
  line <- grep("^VmHWM:", status, value = TRUE)
  if (length(line)) as.numeric(gsub("[^0-9]", "", line)) / 1024 else NA_real_
}

problems <- list()
problem_for <- function(file) {
  if (is.null(problems[[file]])) problems[[file]] <<- read_vrplib(extdata(file))
  problems[[file]]
}

# What is wrong with a refusal, beyond its being a refusal.
error_faults <- function(e, path, num_lines) {
  message <- conditionMessage(e)
  if (!inherits(e, "nalto_error_read")) {
    return(sprintf("error without class nalto_error_read (%s): %s", class(e)[1L], one_line(message)))
  }
  faults <- character()
  if (!identical(e$file, path)) faults <- c(faults, "error without its file")
  line <- e$line
  if (!is.integer(line) || length(line) != 1L) {
    faults <- c(faults, "error without a line field")
  } else if (!is.na(line)) {
    if (line < 1L || line > num_lines) faults <- c(faults, sprintf("error at line %d of %d", line, num_lines))
    if (!grepl(paste0("Line ", line, ":"), message, fixed = TRUE)) faults <- c(faults, "message without its line")
  }
  if (nchar(message) > 1000L) faults <- c(faults, sprintf("message of %d characters", nchar(message)))
  faults
}

dir <- tempfile("nalto-read-fuzz-")
dir.create(dir)
for (i in seq.int(first, last)) {
  case <- tryCatch(draw_read_case(seed, i), error = function(e) e)
  if (inherits(case, "error")) {
    say("S ", i, " - - (drawing the case)")
    say("R ", i, " harness 0 0")
    say("F ", i, " the harness could not draw the case: ", one_line(conditionMessage(case)))
    say("D ", i)
    next
  }
  fx <- case$fixture
  path <- file.path(dir, paste0("case-", i, ".", tools::file_ext(fx$file)))
  writeBin(case$bytes, path)
  problem <- if (fx$format == "solution" && case$with_problem) problem_for(fx$instance)
  read <- switch(fx$format,
    vrplib = function() read_vrplib(path),
    solomon = function() read_solomon(path, case$convention),
    li_lim = function() read_li_lim(path),
    solution = function() read_solution(path, problem))
  say("S ", i, " ", fx$format, " ", fx$file, " ", one_line(case$note))
  if (verbose) message(sprintf("case %d: %s (%s), file %s", i, fx$file, case$note, path))
  faults <- character()
  reset_peak()
  started <- proc.time()[["elapsed"]]
  out <- tryCatch(withCallingHandlers(
    list(value = read()),
    warning = function(w) {
      if (!inherits(w, "nalto_warning_read_section")) {
        faults <<- c(faults, paste("warning:", one_line(conditionMessage(w))))
      }
      invokeRestart("muffleWarning")
    },
    message = function(m) {
      if (!inherits(m, "nalto_message_read_speed")) faults <<- c(faults, paste("message:", one_line(conditionMessage(m))))
      invokeRestart("muffleMessage")
    }), error = identity)
  seconds <- proc.time()[["elapsed"]] - started
  peak <- peak_mb()
  num_lines <- sum(case$bytes == as.raw(10L)) + 1L
  if (inherits(out, "error")) {
    faults <- c(faults, error_faults(out, path, num_lines))
    if (!is.na(case$single_line) && inherits(out, "nalto_error_read")) {
      say("L ", i, " ", case$single_line, " ", out$line)
    }
    if (verbose) message(conditionMessage(out))
    outcome <- "refused"
  } else {
    checked <- tryCatch(oracle_check(case, case$bytes, out$value), error = function(e) {
      paste("accepted a file the plain reading refuses:", one_line(conditionMessage(e)))
    })
    faults <- c(faults, checked)
    outcome <- "accepted"
  }
  say(sprintf("R %d %s %.3f %.1f", i, outcome, seconds, peak))
  for (f in faults) say("F ", i, " ", one_line(f))
  if (!verbose) unlink(path)
  rm(out, case)
  if (i %% 50L == 0L) invisible(gc())
  say("D ", i)
}
