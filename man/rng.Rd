\name{rng}
\alias{rng}
\title{Create a seeded random number generator}
\usage{
rng(seed)
}
\arguments{
\item{seed}{A single integer; its 32-bit pattern seeds the generator.}
}
\value{A \code{nalto_rng} object. Functions that draw from it advance it in
  place, so each use continues the sequence, while a new generator from the
  same seed repeats it.}
\description{Creates the generator that makes random decisions reproducible.}
