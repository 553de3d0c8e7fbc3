# Problems read from benchmark files are scaled to whole numbers (Solomon
# and Li & Lim times 10 or 1000) and may price each vehicle far above any
# distance (vehicles first): their costs mean little next to published
# figures. This line gives the vehicles and the distance in the file's own
# units, or NULL for a problem that carries no such convention.
file_units_line <- function(solution) {
  problem <- solution$problem
  scale <- attr(problem, "scale")
  vehicle_cost <- attr(problem, "vehicle_cost")
  if (is.null(scale) || (scale == 1 && (is.null(vehicle_cost) || vehicle_cost == 0))) return(NULL)
  s <- solution_summary(solution)
  digits <- max(0L, round(log10(scale)))
  sprintf("In the file's units: %s, distance %s", count(s$num_routes, "vehicle"),
          formatC(s$distance / scale, format = "f", digits = digits, big.mark = ","))
}
