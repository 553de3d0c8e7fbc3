# What the fuzz drivers (fuzz.R, solve_fuzz.R, read_fuzz.R) share: their
# options and the watch over a child process that runs a batch of cases.

option <- function(name, default) {
  args <- commandArgs(trailingOnly = TRUE)
  at <- match(paste0("--", name), args)
  if (is.na(at)) default else args[at + 1L]
}

# Feeds the child's output lines to handle until it exits, and kills it
# once it has said nothing new for longer than limit() seconds since
# since(). Whether it was killed as hung.
watch_child <- function(p, handle, limit, since) {
  while (p$is_alive()) {
    p$poll_io(200L)
    for (line in p$read_output_lines()) handle(line)
    if (as.double(difftime(Sys.time(), since(), units = "secs")) > limit()) {
      p$kill_tree()
      p$wait()
      return(TRUE)
    }
  }
  p$wait()
  for (line in p$read_all_output_lines()) handle(line)
  FALSE
}

# The options and the child command every driver of routine or solve cases
# takes, as variables of the calling script: `--replay I` reruns case I in
# the foreground and quits. `defaults` gives the count, batch, timeout and
# output folder of the driver.
driver_setup <- function(here, child_file, count_option, defaults, env = parent.frame()) {
  child <- file.path(here, child_file)
  seed <- as.integer(option("seed", "1"))
  replay <- option("replay", NA)
  if (!is.na(replay)) {
    status <- system2(file.path(R.home("bin"), "Rscript"),
                      c(shQuote(child), shQuote(here), seed, replay, replay, "verbose"))
    quit(status = status)
  }
  memory_mb <- as.integer(option("memory-mb", "4096"))
  out_dir <- option("out", file.path(tempdir(), defaults$out))
  dir.create(out_dir, showWarnings = FALSE, recursive = TRUE)
  sanitized <- grepl("asan", Sys.getenv("LD_PRELOAD"))
  # ASan reserves terabytes of address space, so ulimit -v cannot bound it;
  # its own RSS limit does (reported as a crash of the case).
  if (sanitized && !grepl("hard_rss_limit_mb", Sys.getenv("ASAN_OPTIONS"))) {
    Sys.setenv(ASAN_OPTIONS = paste0(Sys.getenv("ASAN_OPTIONS"), ":hard_rss_limit_mb=", memory_mb))
  }
  rscript <- file.path(R.home("bin"), "Rscript")
  command <- if (sanitized) {
    c(rscript, child, here, seed)
  } else {
    c("bash", "-c", sprintf('ulimit -v %d; exec "$0" "$@"', memory_mb * 1024L), rscript, child, here,
      seed)
  }
  list2env(list(child = child, seed = seed, memory_mb = memory_mb, out_dir = out_dir,
                sanitized = sanitized, command = command,
                num_cases = as.integer(option(count_option, defaults$cases)),
                first_case = as.integer(option("first", "1")),
                batch = as.integer(option("batch", defaults$batch)),
                timeout = as.double(option("timeout", defaults$timeout))), env)
  invisible()
}

# What a child that died left on stderr: its kind ("crash (sanitizer
# report)", "crash (killed by signal 11)", ...), the lines that tell why,
# and whether a sanitizer reported.
crash_of <- function(err, status, report_pattern) {
  report <- grepl(report_pattern, err)
  first <- if (any(report)) which(report)[1L] else max(1L, length(err) - 5L)
  detail <- if (length(err)) paste(trimws(err[first:min(length(err), first + 12L)]), collapse = " | ")
            else "no output"
  how <- if (is.numeric(status) && status < 0) sprintf("killed by signal %d", -status)
         else sprintf("exit status %s", format(status))
  list(kind = if (any(report)) "crash (sanitizer report)" else sprintf("crash (%s)", how),
       detail = detail, sanitizer = any(report))
}
