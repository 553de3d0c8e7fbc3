\name{solution_summary}
\alias{solution_summary}
\alias{solution_routes}
\alias{solution_unplanned}
\title{Read a solution}
\usage{
solution_summary(solution)
solution_routes(solution)
solution_unplanned(solution)
}
\arguments{
\item{solution}{A \code{nalto_solution} object.}
}
\value{
\code{solution_summary()}: a named list of 23 figures (counts, feasibility
flags, distance, duration, costs, excess load per dimension, prizes, time
warp). \code{solution_routes()}: one named list per route with the schedule
vectors \code{type}, \code{idx}, \code{trip}, \code{start_time},
\code{end_time}, \code{wait}, \code{time_warp} (start and end depots included)
and the route's \code{vehicle_type}, \code{start_depot}, \code{end_depot},
\code{distance}, \code{duration}, \code{delivery} and \code{is_feasible}.
\code{solution_unplanned()}: a list of \code{type} and \code{idx} of every
client and shipment end left undone.
}
\description{Reports a solution's figures, its routes and its unplanned work.}
