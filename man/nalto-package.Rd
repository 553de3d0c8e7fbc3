\name{nalto-package}
\alias{nalto-package}
\alias{nalto}
\docType{package}
\title{Rich Vehicle Routing Problems Solved by Granular Local Search}
\description{
Models rich vehicle routing problems and improves solutions with a fast
granular local search written in C++20. Build an instance with
\code{\link{problem_data}}, inspect it with \code{\link{problem_summary}} and
create seeded generators with \code{\link{rng}}.
}
