\name{problem_data}
\alias{problem_data}
\alias{print.nalto_problem_data}
\title{Build a vehicle routing problem instance}
\usage{
problem_data(depots, clients = NULL, vehicle_types, distance,
             duration = distance, shipments = NULL, groups = NULL)
}
\arguments{
\item{depots}{Data frame with columns \code{x}, \code{y} and optionally
  \code{tw_early} (default 0), \code{tw_late} (\code{Inf}) and \code{service} (0).}
\item{clients}{Data frame with columns \code{x}, \code{y} and optionally
  \code{delivery}, \code{pickup}, \code{service}, \code{tw_early},
  \code{release_time}, \code{prize} (all default 0), \code{tw_late}
  (\code{Inf}), \code{required} (\code{TRUE}) and \code{group} (\code{NA}: no group).}
\item{vehicle_types}{Data frame with column \code{num_available} (whole
  numbers of at least 1) and optionally
  \code{capacity} (0), \code{fixed_cost} (0), \code{tw_early} (0),
  \code{tw_late} (\code{Inf}), \code{max_duration} (\code{Inf}),
  \code{max_distance} (\code{Inf}), \code{unit_distance_cost} (1),
  \code{unit_duration_cost} (0), \code{start_depot} (0), \code{end_depot} (0),
  \code{reload_depots} (a list column of integer vectors; none by default) and
  \code{max_reloads} (\code{Inf}).}
\item{distance, duration}{Square matrices over all locations: depots first,
  then clients, then each shipment's pickup and delivery. Element \code{[i, j]}
  is the distance or duration from location \code{i} to location \code{j}.}
\item{shipments}{Optional data frame with columns \code{pickup_x},
  \code{pickup_y}, \code{delivery_x}, \code{delivery_y} and optionally
  \code{pickup_tw_early}, \code{pickup_tw_late}, \code{pickup_service},
  \code{delivery_tw_early}, \code{delivery_tw_late}, \code{delivery_service},
  \code{amount}, \code{prize} and \code{required}.}
\item{groups}{Optional list with element \code{clients}, a list of integer
  vectors of client indices, and optionally \code{required} (\code{FALSE}).}
}
\value{A \code{nalto_problem_data} object.}
\description{
Builds an immutable, validated problem instance from data frames. All indices
(depots, clients, groups) count from 0, as in the solver core. Time-window
ends, shift durations, distance limits and reload limits may be \code{Inf} for
"unconstrained"; every other measure must be a whole number of magnitude at
most 2^53. Invalid input is refused with an error naming the column.
}
\examples{
depots <- data.frame(x = 0, y = 0)
clients <- data.frame(x = c(1, 2), y = c(0, 1), delivery = c(3, 4))
vehicles <- data.frame(num_available = 2, capacity = 5)
xy <- rbind(as.matrix(depots), as.matrix(clients[, c("x", "y")]))
d <- round(as.matrix(dist(xy)))
problem <- problem_data(depots, clients, vehicles, d)
problem_summary(problem)
}
