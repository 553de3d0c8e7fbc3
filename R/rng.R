#' Create a seeded random number generator
#'
#' @param seed A whole number that fits an R integer (not `NA`); its 32-bit
#'   pattern seeds the generator.
#' @return A `nalto_rng` object. Functions that draw from it advance it in
#'   place, so each use continues the sequence.
#' @examples
#' generator <- rng(42)
#' problem <- problem_data(data.frame(x = 0, y = 0),
#'                         data.frame(x = c(1, 2, 0), y = c(0, 1, 2), delivery = c(3, 4, 2)),
#'                         data.frame(num_available = 2, capacity = 5))
#' routes(random_solution(problem, generator))
#' routes(random_solution(problem, generator))  # the sequence goes on
#' @export
rng <- function(seed) {
  wrap(native(nalto_rng_create, seed_arg(seed, 1L, environment())), "nalto_rng")
}
