\name{solve.nalto_problem_data}
\alias{solve.nalto_problem_data}
\alias{print.nalto_result}
\alias{summary.nalto_result}
\alias{plot.nalto_result}
\title{Solve a routing problem}
\usage{
\method{solve}{nalto_problem_data}(a, b = NULL, ..., time_limit = 5, max_iterations = Inf,
      max_no_improvement = Inf, target_cost = NA_real_, seed = 1L,
      progress = interactive(), runs = 1L, num_neighbours = 60L,
      min_perturbations = 1L, max_perturbations = 25L)
\method{print}{nalto_result}(x, ...)
\method{summary}{nalto_result}(object, ...)
\method{plot}{nalto_result}(x, ...)
}
\arguments{
\item{a}{A \code{nalto_problem_data} object.}
\item{b}{An optional initial \code{nalto_solution}.}
\item{...}{Not used by \code{solve()}; passed to \code{\link[graphics]{plot}} by \code{plot()}.}
\item{time_limit}{Seconds to search (default 5); \code{Inf} for no limit.}
\item{max_iterations}{Iterations at most; \code{Inf} for no limit.}
\item{max_no_improvement}{Stop after this many iterations in a row that do
  not improve the best solution.}
\item{target_cost}{Stop once a feasible solution costs this much or less.}
\item{seed}{Seed of the run; the same problem, seed and iteration limit give
  the same solution.}
\item{progress}{Show a progress bar (interactive sessions by default; never
  with several runs).}
\item{runs}{Number of independent solves; the best is kept.}
\item{num_neighbours, min_perturbations, max_perturbations}{Parameters of the
  local search, as in \code{\link{local_search}}.}
\item{x, object}{A \code{nalto_result}.}
}
\value{A \code{nalto_result}: the best solution (\code{$solution}), its cost
  (\code{$cost}, penalised when infeasible), \code{$is_feasible},
  \code{$iterations}, \code{$elapsed} seconds, \code{$stop_reason} and
  \code{$history}, a data frame with one row per improvement of the best
  solution; with several runs also \code{$runs}, one row per run.
  \code{plot()} draws the best cost over time.}
\description{
\code{solve()} runs nalto's solver on a problem: an iterated local search
that perturbs and improves the current solution, accepts slightly worse
candidates now and then, adapts the penalty weights of excess load, time warp
and excess distance so that about two thirds of the candidates are feasible,
and keeps the best solution. The whole search runs in C++; R is called back
only to show progress.

It is a method of base R's \code{\link[base]{solve}} generic, so attaching
nalto masks nothing: \code{solve(problem)} solves a routing problem and
\code{solve(matrix)} still inverts a matrix. The second argument is an
optional initial solution; the result is never worse than it.

Pressing Ctrl-C (or Esc) stops the solve: the best solution found so far is
returned with a warning.

With \code{runs = k}, k independent solves with seeds \code{seed},
\code{seed + 1}, ... run through \pkg{future.apply}, so they follow the
user's \code{future::plan()}: \code{plan(multisession)} uses the machine's
cores and a cluster plan spreads them over machines. The best result is
returned (feasible first, then cheapest), with one row per run in
\code{$runs}; it does not depend on the plan. Problems and solutions are sent
to the workers as R objects and made again there, as after
\code{saveRDS()} and \code{readRDS()}: a problem, a solution or a cost
evaluator read back in a new session works as before, while a local search
or a generator must be created again.
}
\examples{
depots <- data.frame(x = 0, y = 0)
clients <- data.frame(x = c(3, 4, 0, -2), y = c(4, 0, 5, -3), delivery = c(2, 3, 2, 4))
xy <- rbind(c(0, 0), as.matrix(clients[, c("x", "y")]))
problem <- problem_data(depots, clients, data.frame(num_available = 3, capacity = 6),
                        distance = round(as.matrix(dist(xy))))
result <- solve(problem, time_limit = 0.2, seed = 1)
result
summary(result)
plot(result)
}
