\name{local_search}
\alias{local_search}
\alias{improve}
\alias{local_search_info}
\title{Improve solutions by local search}
\usage{
local_search(problem, num_neighbours = 40L, seed = 1L,
             min_perturbations = 1L, max_perturbations = 25L)
improve(search, solution, cost_evaluator, exhaustive = TRUE, shuffle = FALSE)
local_search_info(search)
}
\arguments{
\item{problem}{A \code{nalto_problem_data} object.}
\item{num_neighbours}{Length of each neighbour list (at least 1).}
\item{seed}{Seed of the search's own generator.}
\item{min_perturbations, max_perturbations}{Bounds of the number of stops
  perturbed by a non-exhaustive run.}
\item{search}{A \code{nalto_local_search} object.}
\item{solution}{A \code{nalto_solution} object.}
\item{cost_evaluator}{A \code{nalto_cost_evaluator} object.}
\item{exhaustive}{Examine everything, without perturbation.}
\item{shuffle}{Reshuffle before the run.}
}
\value{\code{local_search()}: a \code{nalto_local_search} object;
  \code{improve()}: a \code{nalto_solution}; \code{local_search_info()}: the
  numbers of unary and binary operators registered.}
\description{
\code{local_search()} builds a reusable local search for one instance: the
granular neighbourhoods (the \code{num_neighbours} nearest stops of every client
and shipment), a seeded generator, the perturbation bounds and the operators
that suit the instance. \code{improve()} runs it on a solution and returns the
local optimum as a new solution; the input solution is not changed. With
\code{exhaustive = TRUE} every stop is examined and no perturbation is made;
otherwise a drawn number of stops around the first stops of the shuffled order
is taken out or put in first, and the search concentrates there.
\code{shuffle = TRUE} reshuffles the stop order, the operator order and the
number of perturbations before the run.

The operators relocate and exchange one or two stops, exchange the ends of
two routes, add and remove reloads at reload depots, insert, remove and
replace optional clients and shipments, choose which client of a group is
visited, and move whole shipments; only those that can act on the instance
are registered.

Pressing Ctrl-C (or Esc) interrupts \code{improve()} within a fraction of a
second, as it interrupts any R call; the search, the solution and every other
object stay usable.
}
