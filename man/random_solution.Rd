\name{random_solution}
\alias{random_solution}
\alias{solution_from_routes}
\alias{print.nalto_solution}
\title{Create solutions}
\usage{
random_solution(problem, rng)
solution_from_routes(problem, routes, vehicle_types = rep(0L, length(routes)))
}
\arguments{
\item{problem}{A \code{nalto_problem_data} object.}
\item{rng}{A \code{nalto_rng} object from \code{\link{rng}}.}
\item{routes}{A list of route descriptions.}
\item{vehicle_types}{Integer vector: the 0-based vehicle type of each route.}
}
\value{A \code{nalto_solution} object.}
\description{
\code{random_solution()} draws a random solution from a generator, which it
advances. \code{solution_from_routes()} builds a solution from routes described
as activity lists: each route is a list or data frame with integer columns
\code{type} (0 depot, i.e. a reload; 1 client; 2 pickup; 3 delivery) and
\code{idx} (the 0-based depot, client or shipment index). Start and end depots
come from the route's vehicle type and are not listed.
}
