\name{cost_evaluator}
\alias{cost_evaluator}
\alias{penalised_cost}
\title{Price solutions with a penalised cost}
\usage{
cost_evaluator(load_penalties = 1, tw_penalty = 1, dist_penalty = 1)
penalised_cost(cost_evaluator, solution)
}
\arguments{
\item{load_penalties}{Weight per unit of excess load, one per load dimension
  (instances built by \code{\link{problem_data}} have one).}
\item{tw_penalty}{Weight per unit of time warp.}
\item{dist_penalty}{Weight per unit of excess distance.}
\item{cost_evaluator}{A \code{nalto_cost_evaluator} object.}
\item{solution}{A \code{nalto_solution} object.}
}
\value{\code{cost_evaluator()} gives a \code{nalto_cost_evaluator} object;
  \code{penalised_cost()} a whole number (a double).}
\description{
The penalised cost adds to the real costs (distance, duration, fixed vehicle
costs) and the uncollected prizes the excess load, time warp and excess
distance, each weighted by its penalty and truncated toward zero. The number
of load penalties must equal the instance's number of load dimensions.
}
