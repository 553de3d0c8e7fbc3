# Fuzzes nalto's file readers with mutated copies of the package's instance
# and solution files.
#
#   Rscript tests/fuzz/read_fuzz.R [--cases N] [--seed S] [--first I] [--batch B]
#                                  [--timeout SEC] [--slow SEC] [--memory-mb MB]
#                                  [--out DIR]
#   Rscript tests/fuzz/read_fuzz.R --seed S --replay I   # reruns case I here, keeps its file
#
# Each case mutates one of the files (truncations, deleted, duplicated or
# swapped lines, number tokens replaced by letters, "", NaN, Inf, -1, 1e308,
# 20-digit integers, floats or hexadecimal, huge sizes, NUL bytes, byte
# order marks, CR, lines of a megabyte, binary noise, invalid UTF-8, header
# entries given again) and reads it with its reader. Cases run in batches in
# child processes under an address-space cap, so a crash or a hang costs
# only its case: the driver records it and resumes with the next case.
#
# A case passes when the reader refuses the file with an error of class
# nalto_error_read that names the file (and its line, within the file) in a
# message of bounded length, or accepts it and every number of the result
# equals the file's, read again plainly (read_oracle.R), and no other
# warning than a skipped section is raised. The run fails (exit status 1) on
# any crash, hang (no answer within the timeout), slow case (above --slow
# seconds), or case that does not pass. It reports the slowest case, the
# largest peak memory of a case (the whole R process), and how many refused
# single-token edits name the edited line.

file_arg <- grep("^--file=", commandArgs(), value = TRUE)
here <- normalizePath(dirname(sub("^--file=", "", file_arg[1L])))
source(file.path(here, "driver.R"))
child <- file.path(here, "read_child.R")
rscript <- file.path(R.home("bin"), "Rscript")

seed <- as.integer(option("seed", "1"))
replay <- option("replay", NA)
if (!is.na(replay)) {
  quit(status = system2(rscript, c(shQuote(child), shQuote(here), seed, replay, replay, "verbose")))
}

num_cases <- as.integer(option("cases", "300"))
first_case <- as.integer(option("first", "1"))
batch <- as.integer(option("batch", "250"))
timeout <- as.double(option("timeout", "10"))
slow <- as.double(option("slow", "2"))
memory_mb <- as.integer(option("memory-mb", "2048"))
out_dir <- option("out", file.path(tempdir(), "nalto-read-fuzz"))
dir.create(out_dir, showWarnings = FALSE, recursive = TRUE)

sanitized <- grepl("asan", Sys.getenv("LD_PRELOAD"))
# ASan reserves terabytes of address space, so ulimit -v cannot bound it;
# its own RSS limit does (reported as a crash of the case).
if (sanitized && !grepl("hard_rss_limit_mb", Sys.getenv("ASAN_OPTIONS"))) {
  Sys.setenv(ASAN_OPTIONS = paste0(Sys.getenv("ASAN_OPTIONS"), ":hard_rss_limit_mb=", memory_mb))
}
command <- if (sanitized) {
  c(rscript, child, here, seed)
} else {
  c("bash", "-c", sprintf('ulimit -v %d; exec "$0" "$@"', memory_mb * 1024L), rscript, child, here, seed)
}

cases <- data.frame(case = integer(), format = character(), file = character(), outcome = character(),
                    seconds = double(), peak_mb = double(), note = character())
faults <- data.frame(case = integer(), kind = character(), detail = character())
add_fault <- function(case, kind, detail) faults[nrow(faults) + 1L, ] <<- list(case, kind, detail)
edits <- data.frame(case = integer(), edited = integer(), refused_at = integer(), note = character())

next_case <- first_case
last_case <- first_case + num_cases - 1L
silent_starts <- 0L
started <- Sys.time()
while (next_case <= last_case) {
  last <- min(next_case + batch - 1L, last_case)
  err_file <- file.path(out_dir, sprintf("stderr-%d.txt", next_case))
  p <- processx::process$new(command[1L], c(command[-1L], next_case, last),
                             stdout = "|", stderr = err_file, cleanup_tree = TRUE)
  current <- list(case = next_case, format = "-", file = "-", note = "(start-up)")
  done_upto <- next_case - 1L
  heard <- FALSE
  since <- Sys.time()
  handle <- function(line) {
    parts <- strsplit(line, " ", fixed = TRUE)[[1L]]
    tag <- parts[1L]
    if (!tag %in% c("S", "R", "L", "F", "D")) return()
    heard <<- TRUE
    case <- as.integer(parts[2L])
    switch(tag,
      S = {
        current <<- list(case = case, format = parts[3L], file = parts[4L],
                         note = paste(parts[-(1:4)], collapse = " "))
        since <<- Sys.time()
      },
      R = {
        cases[nrow(cases) + 1L, ] <<- list(case, current$format, current$file, parts[3L],
                                           as.double(parts[4L]), as.double(parts[5L]), current$note)
        if (as.double(parts[4L]) > slow) {
          add_fault(case, "slow", sprintf("%s s reading %s (%s)", parts[4L], current$file, current$note))
        }
      },
      L = edits[nrow(edits) + 1L, ] <<- list(case, as.integer(parts[3L]), suppressWarnings(as.integer(parts[4L])), current$note),
      F = add_fault(case, "fault", sprintf("%s (%s: %s)", paste(parts[-(1:2)], collapse = " "),
                                           current$file, current$note)),
      D = {
        done_upto <<- case
        current <<- list(case = case + 1L, format = "-", file = "-", note = "(drawing the case)")
        since <<- Sys.time()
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
  err <- if (file.exists(err_file)) readLines(err_file, warn = FALSE) else character()
  silent_starts <- if (heard) 0L else silent_starts + 1L
  if (silent_starts >= 2L) {
    cat(tail(err, 40L), sep = "\n")
    stop("The reader fuzz child cannot start (see its stderr above).")
  }
  if (hung) {
    add_fault(current$case, "hang", sprintf("no answer within %g s (%s: %s)", timeout, current$file, current$note))
  } else {
    how <- if (is.numeric(status) && status < 0) sprintf("killed by signal %d", -status)
           else sprintf("exit status %s", format(status))
    add_fault(current$case, "crash", sprintf("%s (%s: %s): %s", how, current$file, current$note,
                                             paste(tail(err, 5L), collapse = " | ")))
    writeLines(err, file.path(out_dir, sprintf("crash-case-%d.txt", current$case)))
  }
  next_case <- current$case + 1L
}
elapsed <- as.double(difftime(Sys.time(), started, units = "secs"))

count <- function(kind) sum(faults$kind == kind)
cat(sprintf("nalto reader fuzz: seed %d, cases %d to %d%s, %.0f s\n", seed, first_case, last_case,
            if (sanitized) " (sanitized)" else "", elapsed))
cat(sprintf("cases %d | refused %d | accepted %d | crashes %d | hangs %d | slow (> %g s) %d | other faults %d\n",
            nrow(cases), sum(cases$outcome == "refused"), sum(cases$outcome == "accepted"),
            count("crash"), count("hang"), slow, count("slow"), count("fault")))
if (nrow(cases)) {
  worst <- which.max(cases$seconds)
  big <- which.max(cases$peak_mb)
  cat(sprintf("time per case: median %.3f s, slowest %.3f s (case %d, %s: %s)\n",
              stats::median(cases$seconds), cases$seconds[worst], cases$case[worst], cases$file[worst],
              cases$note[worst]))
  cat(sprintf("peak memory per case (whole process): median %.0f MB, largest %.0f MB (case %d, %s: %s)\n",
              stats::median(cases$peak_mb), cases$peak_mb[big], cases$case[big], cases$file[big],
              cases$note[big]))
}
cat(sprintf("single-token edits refused at the edited line: %d of %d\n",
            sum(edits$edited == edits$refused_at, na.rm = TRUE), nrow(edits)))
utils::write.table(edits, file.path(out_dir, "edits.tsv"), sep = "\t", row.names = FALSE, quote = FALSE)
utils::write.table(cases, file.path(out_dir, "cases.tsv"), sep = "\t", row.names = FALSE, quote = FALSE)
utils::write.table(faults, file.path(out_dir, "faults.tsv"), sep = "\t", row.names = FALSE, quote = FALSE)
if (nrow(faults)) {
  key <- paste(faults$kind, substr(gsub("[0-9]+", "#", faults$detail), 1L, 80L))
  shown <- faults[!duplicated(key), ]
  cat(sprintf("\n%d faults, %d distinct (all in %s):\n", nrow(faults), nrow(shown),
              file.path(out_dir, "faults.tsv")))
  for (k in seq_len(min(nrow(shown), 40L))) {
    f <- shown[k, ]
    cat(sprintf("- case %d: %s: %s\n  replay: Rscript tests/fuzz/read_fuzz.R --seed %d --replay %d\n",
                f$case, f$kind, substr(f$detail, 1L, 400L), seed, f$case))
  }
  quit(status = 1L)
}
cat("No faults.\n")
