# Reading a problem's own data back from R. The native object does not
# report its records, so these read the construction arguments that
# problem_data() keeps as the recipe: this is the one place that knows
# where each field sits in it. A recipe is named by the routine's arguments;
# one built from coordinates holds the matrix rule (metric, rounding, scale,
# speed) in place of the matrices. Objects saved before recipes had names
# are read by position in the matrix routine's argument order.
recipe_positions <- c(
  depot_x = 1L, depot_y = 2L, client_x = 6L, client_y = 7L, client_delivery = 8L,
  client_pickup = 9L, client_required = 15L, vehicle_num_available = 16L,
  shipment_pickup_x = 32L, shipment_pickup_y = 33L, shipment_delivery_x = 34L,
  shipment_delivery_y = 35L, shipment_amount = 42L, shipment_required = 44L, distance = 45L
)

# With `matrix = FALSE` the distance matrix is left out: reporting reads
# the legs it needs from the instance, and a problem built from coordinates
# would otherwise compute the whole matrix again.
problem_fields <- function(problem, matrix = TRUE) {
  recipe <- problem$recipe
  if (is.null(recipe)) {
    cli::cli_abort(c("This problem does not keep the data it was built from.",
                     i = "Build it with {.fn problem_data}."),
                   class = "nalto_error_no_problem_data", call = NULL)
  }
  wanted <- names(recipe_positions)
  if (!matrix) wanted <- setdiff(wanted, "distance")
  if (is.null(names(recipe))) return(stats::setNames(recipe[recipe_positions[wanted]], wanted))
  fields <- recipe[setdiff(wanted, "distance")]
  if (matrix) {
    fields$distance <- if (is.null(recipe$metric)) recipe$distance else coordinate_distances(recipe)
  }
  fields[wanted]
}

# The distance matrix of a problem built from coordinates, computed again
# by the same native rule.
coordinate_distances <- function(recipe) {
  xy <- location_coordinates(recipe)
  nalto_coordinate_matrix(xy$x, xy$y, recipe$metric, recipe$rounding, recipe$scale)
}

# Coordinates of the depots, clients and shipment ends, as data frames.
problem_coordinates <- function(problem) {
  f <- problem_fields(problem, matrix = FALSE)
  list(
    depots = data.frame(x = f$depot_x, y = f$depot_y),
    clients = data.frame(x = f$client_x, y = f$client_y, required = f$client_required),
    shipments = data.frame(pickup_x = f$shipment_pickup_x, pickup_y = f$shipment_pickup_y,
                           delivery_x = f$shipment_delivery_x, delivery_y = f$shipment_delivery_y,
                           required = f$shipment_required)
  )
}

# The x and y of every location, in the instance's order: depots, clients,
# then the pickup and delivery of each shipment.
location_coordinates <- function(f) {
  list(x = c(f$depot_x, f$client_x, rbind(f$shipment_pickup_x, f$shipment_delivery_x)),
       y = c(f$depot_y, f$client_y, rbind(f$shipment_pickup_y, f$shipment_delivery_y)))
}

vehicles_available <- function(problem, num_types) {
  if (is.null(problem$recipe)) return(rep(NA_integer_, num_types))
  as.integer(problem_fields(problem, matrix = FALSE)$vehicle_num_available)
}
