# What the two fuzz drivers (fuzz.R, read_fuzz.R) share: their options and
# the watch over a child process that runs a batch of cases.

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
