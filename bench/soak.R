# A soak of solve() in one R process: many consecutive small solves, then
# solves of 500-client problems, every result re-checked by the solve
# fuzz's independent checks (tests/fuzz/solve_checks.R), with the process
# size (VmRSS, after gc()) at the start, at intervals and at the end.
#
#   Rscript bench/soak.R [small solves, default 2000] [500-client solves, default 200] [seed, default 1]
#
# Exits with status 1 if a result fails its checks or a solve raises an
# error without the class nalto_error. Problems that problem_data() refuses
# are counted and skipped: the solve fuzz judges those errors.

file_arg <- grep("^--file=", commandArgs(), value = TRUE)
root <- normalizePath(file.path(dirname(sub("^--file=", "", file_arg[1L])), ".."))
args <- commandArgs(trailingOnly = TRUE)
num_small <- if (length(args) >= 1L) as.integer(args[1L]) else 2000L
num_large <- if (length(args) >= 2L) as.integer(args[2L]) else 200L
seed <- if (length(args) >= 3L) as.integer(args[3L]) else 1L

suppressPackageStartupMessages(library(nalto))
for (f in c("solve_cases.R", "solve_recheck.R", "solve_checks.R")) source(file.path(root, "tests", "fuzz", f))

rss_mb <- function() {
  invisible(gc())
  line <- grep("^VmRSS:", readLines("/proc/self/status"), value = TRUE)
  as.double(strsplit(trimws(sub("VmRSS:", "", line)), " +")[[1L]][1L]) / 1024
}

tally <- c(problems = 0, refused = 0, solves = 0, results = 0, feasible = 0, classed = 0, unclassed = 0,
           refuted = 0)
faults <- character()
memory <- data.frame(phase = character(), solves = integer(), rss_mb = numeric(), seconds = numeric())
started <- Sys.time()
note_memory <- function(phase) {
  memory[nrow(memory) + 1L, ] <<- list(phase, as.integer(tally[["solves"]]), rss_mb(),
                                       as.double(difftime(Sys.time(), started, units = "secs")))
  m <- memory[nrow(memory), ]
  cat(sprintf("%-8s %5d solves  RSS %7.1f MB  %6.0f s\n", m$phase, m$solves, m$rss_mb, m$seconds))
}

# One random problem of `size` clients (NULL: any small size) and one or
# two short solves of it, each result re-checked.
soak_one <- function(k, size, limits) {
  set.seed(case_seed(seed, k))
  tally[["problems"]] <<- tally[["problems"]] + 1
  inp <- draw_instance(size = size, huge = FALSE, extreme = FALSE)
  problem <- tryCatch(problem_of(inp), error = function(e) e)
  if (inherits(problem, "error")) {
    # The solve fuzz judges these refusals (a diagonal that is not zero,
    # coordinates that are not whole after scaling); here they are counted.
    tally[["refused"]] <<- tally[["refused"]] + 1
    return(invisible())
  }
  ctx <- list(problem = problem, instance = recheck_instance(inp), tolerance = inp$tolerance,
              num_dims = max(1L, length(inp$load_dimensions)))
  sargs <- c(list(progress = FALSE, seed = k, time_limit = one_of(limits)),
             if (chance(0.5)) list(start = one_of(c("construct", "savings", "sweep", "regret", "random"))))
  previous <- NULL
  for (round in seq_len(if (chance(0.2)) 2L else 1L)) {
    tally[["solves"]] <<- tally[["solves"]] + 1
    res <- tryCatch(do.call(solve, c(list(a = problem, b = previous), sargs)), error = function(e) e)
    if (inherits(res, "error")) {
      if (inherits(res, "nalto_error")) tally[["classed"]] <<- tally[["classed"]] + 1
      else {
        tally[["unclassed"]] <<- tally[["unclassed"]] + 1
        faults <<- c(faults, sprintf("problem %d: unclassed error: %s", k, gsub("\n", " ", conditionMessage(res))))
      }
      return(invisible())
    }
    found <- tryCatch(check_solve_result(res, ctx, sargs, previous),
                      error = function(e) paste("the check failed:", conditionMessage(e)))
    if (length(found)) {
      tally[["refuted"]] <<- tally[["refuted"]] + 1
      faults <<- c(faults, sprintf("problem %d: %s", k, found[1L]))
    } else {
      tally[["results"]] <<- tally[["results"]] + 1
      if (res$is_feasible) tally[["feasible"]] <<- tally[["feasible"]] + 1
    }
    previous <- res$solution
  }
}

note_memory("start")
k <- 0L
small_every <- max(1L, num_small %/% 8L)
while (tally[["solves"]] < num_small) {
  k <- k + 1L
  soak_one(k, size = sample.int(60L, 1L), limits = c(0, 0.001, 0.005, 0.01, 0.02))
  if (k %% small_every == 0L) note_memory("small")
}
note_memory("small")
large_every <- max(1L, num_large %/% 8L)
solved <- tally[["solves"]]
k <- 1000000L
while (tally[["solves"]] - solved < num_large) {
  k <- k + 1L
  soak_one(k, size = 500L, limits = c(0, 0.05, 0.1, 0.25, 0.5))
  if ((k - 1000000L) %% large_every == 0L) note_memory("large")
}
note_memory("end")

cat(sprintf("\nsoak: seed %d, %d solves (%d small, then 500 clients) in %.0f s\n", seed, tally[["solves"]],
            solved, memory$seconds[nrow(memory)]))
cat(sprintf("problems %d (refused by problem_data(): %d) | valid results %d (feasible, re-checked: %d) | classed errors %d | unclassed errors %d | refuted results %d\n",
            tally[["problems"]], tally[["refused"]], tally[["results"]], tally[["feasible"]], tally[["classed"]],
            tally[["unclassed"]], tally[["refuted"]]))
warm <- memory$rss_mb[memory$phase == "small"][1L]
cat(sprintf("RSS: %.1f MB at the start, %.1f MB after the first %d solves, %.1f MB at the end (peak sample %.1f MB)\n",
            memory$rss_mb[1L], warm, memory$solves[memory$phase == "small"][1L],
            memory$rss_mb[nrow(memory)], max(memory$rss_mb)))
if (length(faults)) {
  cat(sprintf("\n%d faults:\n", length(faults)))
  cat(sprintf("- %s\n", utils::head(unique(faults), 30L)), sep = "")
  quit(status = 1L)
}
