\name{problem_summary}
\alias{problem_summary}
\title{Summarise a problem instance}
\usage{
problem_summary(problem)
}
\arguments{
\item{problem}{A \code{nalto_problem_data} object from \code{\link{problem_data}}.}
}
\value{A named list: \code{num_clients}, \code{num_depots}, \code{num_groups},
  \code{num_shipments}, \code{num_locations}, \code{num_vehicle_types},
  \code{num_vehicles}, \code{num_load_dimensions}, \code{num_profiles}
  (integers) and \code{has_time_windows} (logical).}
\description{Reports the sizes of an instance and whether any time window
constrains it.}
