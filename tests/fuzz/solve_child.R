# Runs solve fuzz cases first..last of a seed in this process and reports
# each call on stdout, one line each, for the driver (solve_fuzz.R):
#   C <case> <call> <what>             a call starts
#   E <case> <call> <class> <message>  it raised an error of class nalto_error
#   U <case> <call> <classes> <message> it raised any other error
#   R <case> <call> <feasible> <exact> <at default weights> <features of a feasible one>
#                                      it returned a result that passed the checks
#   K <case> <call>                    an initial solution whose verdict the re-check confirms
#   A <case> <call> <what>             a wrong argument was accepted
#   V <case> <call> <fault>            it returned a result that failed them
#   D <case>                           the case is done
# Usage: Rscript solve_child.R <dir of the harness> <seed> <first> <last> [verbose]
args <- commandArgs(trailingOnly = TRUE)
here <- args[1L]
seed <- as.integer(args[2L])
first <- as.integer(args[3L])
last <- as.integer(args[4L])
verbose <- isTRUE(args[5L] == "verbose")

suppressPackageStartupMessages(library(nalto))
source(file.path(here, "solve_cases.R"))
source(file.path(here, "solve_recheck.R"))
source(file.path(here, "solve_checks.R"))

say <- function(...) {
  cat(..., "\n", sep = "")
  flush(stdout())
}
one_line <- function(text) gsub("[\r\n]+", " ", paste(text, collapse = " "))
note <- function(...) if (verbose) message(sprintf(...))

# Calls f and reports an error by its class; gives the value or NULL.
run_call <- function(i, j, what, f) {
  say("C ", i, " ", j, " ", what)
  out <- tryCatch(list(value = withCallingHandlers(f(), warning = function(w) {
    note("warning: %s", conditionMessage(w))
    invokeRestart("muffleWarning")
  })), error = function(e) e)
  if (inherits(out, "error")) {
    text <- one_line(conditionMessage(out))
    note("error of class %s: %s", paste(class(out), collapse = "/"), text)
    if (inherits(out, "nalto_error")) {
      say("E ", i, " ", j, " ", class(out)[1L], " ", text)
    } else {
      say("U ", i, " ", j, " ", paste(class(out), collapse = "/"), " ", text)
    }
    return(NULL)
  }
  out
}

# Reports the checks of a result of solve(); gives the result or NULL.
report_result <- function(i, j, res, ctx, args, initial) {
  faults <- tryCatch(check_solve_result(res, ctx, args, initial),
                     error = function(e) paste("the check failed:", conditionMessage(e)))
  if (length(faults)) {
    note("faults: %s", paste(faults, collapse = "; "))
    say("V ", i, " ", j, " ", one_line(faults[1L]), if (length(faults) > 1L) sprintf(" (+%d more)", length(faults) - 1L))
    return(NULL)
  }
  note("result: cost %s, %s, %s iterations, %s", format(res$cost), if (res$is_feasible) "feasible" else "infeasible",
       format(res$iterations), res$stop_reason)
  say("R ", i, " ", j, " ", as.integer(res$is_feasible), " ", as.integer(ctx$tolerance == 0), " ",
      as.integer(!isFALSE(attr(faults, "at_defaults"))), " ",
      paste(c("-", attr(faults, "features")), collapse = ","))
  res
}

describe <- function(args) {
  shown <- vapply(args, function(v) if (is.null(v)) "NULL" else if (length(v) == 1L) format(v) else deparse(v), "")
  paste(sprintf("%s=%s", names(args), shown), collapse = ",")
}

# On a replay the inputs of every solve are kept in NALTO_SOLVE_FUZZ_SAVE
# (a directory), to be read back in a reproducer: the problem_data()
# arguments, the solve() arguments and the routes of b.
saved <- if (verbose) Sys.getenv("NALTO_SOLVE_FUZZ_SAVE") else ""
solve_call <- function(problem, b, args) {
  if (nzchar(saved)) {
    file <- file.path(saved, sprintf("case-%d-call-%d.rds", i, j))
    saveRDS(list(problem = inp, args = args,
                 b = if (!is.null(b)) list(routes = routes(b), vehicle_types = route_vehicle_types(b))),
            file)
    note("inputs saved in %s", file)
  }
  function() do.call(solve, c(list(a = problem, b = b), args))
}

for (i in seq.int(first, last)) {
  set.seed(case_seed(seed, i))
  inp <- tryCatch(draw_instance(), error = function(e) e)
  if (inherits(inp, "error")) {
    say("V ", i, " 0 the harness could not draw the case: ", one_line(conditionMessage(inp)))
    say("D ", i)
    next
  }
  nc <- if (is.null(inp$clients)) 0L else nrow(inp$clients)
  size <- nc + if (is.null(inp$shipments)) 0L else nrow(inp$shipments)
  note("case %d: %d clients, %d shipments, %d depots, %s vehicle types, %s matrices%s", i, nc,
       size - nc, nrow(inp$depots), if (is.null(inp$vehicle_types)) "default" else nrow(inp$vehicle_types),
       if (is.null(inp$distance)) "computed" else "explicit", if (inp$tolerance > 0) ", huge values" else "")
  made <- run_call(i, 1L, "problem_data", function() problem_of(inp))
  if (is.null(made)) {
    say("D ", i)
    next
  }
  problem <- made$value
  ctx <- list(problem = problem, instance = recheck_instance(inp), tolerance = inp$tolerance,
              num_dims = max(1L, length(inp$load_dimensions)))
  j <- 1L

  # The first solve: from scratch, or from a random or hand-made solution.
  initial <- NULL
  how <- one_of(c("none", "random", "routes"), c(0.75, 0.12, 0.13))
  if (how != "none") {
    j <- j + 1L
    made <- run_call(i, j, paste("initial solution:", how), function() {
      rs <- random_solution(problem, rng(sample.int(1000L, 1L)))
      if (how == "random") rs else solution(problem, routes(rs), route_vehicle_types(rs))
    })
    if (!is.null(made)) {
      initial <- made$value
      faults <- tryCatch(check_solution_verdict(initial, ctx),
                         error = function(e) paste("the check failed:", conditionMessage(e)))
      if (length(faults)) say("V ", i, " ", j, " ", one_line(faults[1L])) else say("K ", i, " ", j)
    }
  }
  sargs <- draw_solve_args(size)
  if (chance(0.03)) sargs$runs <- 2L
  j <- j + 1L
  out <- run_call(i, j, paste("solve", describe(sargs), if (!is.null(initial)) "b=given"),
                  solve_call(problem, initial, sargs))
  res <- if (is.null(out)) NULL else report_result(i, j, out$value, ctx, sargs, initial)

  # Again from that result, or with the same seed and iteration limit.
  if (!is.null(res) && chance(0.3)) {
    again <- draw_solve_args(size)
    j <- j + 1L
    out <- run_call(i, j, paste("solve", describe(again), "b=previous result"),
                    solve_call(problem, res$solution, again))
    if (!is.null(out)) report_result(i, j, out$value, ctx, again, res$solution)
  }
  if (!is.null(res) && is.infinite(sargs$time_limit) && chance(0.3)) {
    j <- j + 1L
    out <- run_call(i, j, paste("solve again", describe(sargs)), solve_call(problem, initial, sargs))
    if (!is.null(out) && !is.null(report_result(i, j, out$value, ctx, sargs, initial))) {
      same <- identical(routes(out$value), routes(res)) && identical(out$value$cost, res$cost)
      if (!same) {
        say("V ", i, " ", j, " the same seed and iteration limit gave another solution: cost ",
            format(res$cost), " then ", format(out$value$cost))
      }
    }
  }

  # A wrong argument, or a solution of another problem as b.
  if (chance(0.12)) {
    j <- j + 1L
    if (chance(0.15)) {
      # Mostly a problem of the same sizes with other costs and places,
      # which no count tells apart.
      other <- tryCatch({
        twin <- if (chance(0.6)) twin_instance(inp) else draw_instance(size = sample.int(12L, 1L))
        random_solution(problem_of(twin), rng(1L))
      }, error = function(e) NULL)
      bad <- draw_solve_args(size)
      what <- "b from another problem"
      out <- run_call(i, j, paste("solve", what), solve_call(problem, other, bad))
      if (!is.null(out)) {
        # Taking it is allowed only when it fits this problem as well.
        report_result(i, j, out$value, ctx, bad, NULL)
      }
    } else {
      bad <- bad_solve_args(draw_solve_args(min(size, 20L)))
      bad$time_limit <- if (is.numeric(bad$time_limit) && length(bad$time_limit) == 1L &&
                              !is.na(bad$time_limit) && bad$time_limit > 0.05) 0.05 else bad$time_limit
      what <- describe(bad)
      out <- run_call(i, j, paste("solve with a wrong argument", what), solve_call(problem, NULL, bad))
      if (!is.null(out)) say("A ", i, " ", j, " ", what)
    }
  }
  rm(problem, ctx, res, out)
  if (i %% 20L == 0L) invisible(gc())
  say("D ", i)
}
