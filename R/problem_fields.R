# Reading a problem's own data back from R. The native object does not
# report its records, so these read the construction arguments that
# problem_data() keeps as the recipe: this is the one place that knows
# where each field sits in it. A recipe is named by the arguments of the
# routine for the full model; one built from coordinates holds the matrix
# rule (metric, rounding, scales and speeds) and no matrices, one built
# from matrices no rule and a matrix, or a list of one per profile, each
# for the distances and durations. Objects saved by earlier versions lack
# the stops' lists of windows, or also the vehicle types' profiles, latest
# starts, initial loads and overtime, and the earliest ones are not named
# but follow the matrix routine's argument order: full_recipe() makes them
# whole.
recipe_fields <- c(
  "depot_x", "depot_y", "client_x", "client_y", "client_delivery", "client_pickup",
  "client_required", "vehicle_num_available", "vehicle_capacity", "vehicle_initial_load",
  "shipment_pickup_x", "shipment_pickup_y", "shipment_delivery_x", "shipment_delivery_y",
  "shipment_amount", "shipment_required", "distance",
  # what a schedule is rebuilt from
  "depot_tw_early", "depot_tw_late", "depot_service", "client_service", "client_tw_early",
  "client_tw_late", "client_release_time", "shipment_pickup_tw_early", "shipment_pickup_tw_late",
  "shipment_pickup_service", "shipment_delivery_tw_early", "shipment_delivery_tw_late",
  "shipment_delivery_service", "vehicle_tw_early", "vehicle_tw_late", "vehicle_start_late",
  "vehicle_max_duration", "vehicle_max_overtime", "vehicle_max_distance", "vehicle_start_depot",
  "vehicle_end_depot", "vehicle_profile",
  # several windows, skills and stop limits
  "client_windows", "shipment_pickup_windows", "shipment_delivery_windows", "client_skills",
  "shipment_skills", "vehicle_skills", "vehicle_max_stops",
  "breaks"
)

# A recipe in the full model's form.
full_recipe <- function(recipe) {
  if (is.null(recipe)) {
    abort(c("This problem does not keep the data it was built from.",
                     i = "Build it with {.fn problem_data}."),
                   class = "nalto_error_no_problem_data", call = NULL)
  }
  if (!is.null(recipe$vehicle_profile)) return(with_new_fields(recipe))
  if (is.null(names(recipe))) names(recipe) <- names(formals(nalto_problem_data_create))
  nv <- length(recipe$vehicle_num_available)
  full <- c(recipe[names(formals(nalto_problem_data_create))[1:44]],
            list(vehicle_profile = integer(nv), vehicle_start_late = recipe$vehicle_tw_late,
                 vehicle_initial_load = double(nv), vehicle_max_overtime = double(nv),
                 vehicle_unit_overtime_cost = double(nv)),
            list(distance = recipe$distance, duration = recipe$duration, metric = recipe$metric,
                 rounding = recipe$rounding, scale = recipe$scale, speed = recipe$speed))
  with_new_fields(full)
}

# Recipes saved before skills, stop limits, several windows, the matrix
# form and breaks had no skills, no stop limits, one window per stop, left
# the form to the size and no breaks.
with_new_fields <- function(recipe) {
  for (name in c("client_skills", "shipment_skills", "vehicle_skills")) {
    if (is.null(recipe[[name]])) recipe[[name]] <- list()
  }
  if (is.null(recipe$vehicle_max_stops)) {
    recipe$vehicle_max_stops <- rep(Inf, length(recipe$vehicle_num_available))
  }
  for (name in c("client_windows", "shipment_pickup_windows", "shipment_delivery_windows")) {
    if (is.null(recipe[[name]])) recipe[[name]] <- list()
  }
  if (!"matrix" %in% names(recipe)) recipe["matrix"] <- list(NULL)
  if (is.null(recipe$breaks)) recipe$breaks <- no_breaks
  recipe[names(formals(nalto_problem_data_build))]
}

# With `matrix = FALSE` the distance matrix is left out: reporting reads
# the legs it needs from the instance, and a problem built from coordinates
# would otherwise compute the whole matrix again. The distance matrix is
# that of the first profile.
problem_fields <- function(problem, matrix = TRUE) {
  recipe <- full_recipe(problem$recipe)
  fields <- recipe[setdiff(recipe_fields, "distance")]
  if (matrix) {
    fields$distance <- if (!is.null(recipe$metric)) coordinate_distances(recipe)
                       else if (is.list(recipe$distance)) recipe$distance[[1L]]
                       else recipe$distance
  }
  fields
}

# The names of a problem's load dimensions; NULL for its one unnamed
# dimension.
load_dimension_names <- function(problem) {
  colnames(problem_fields(problem, matrix = FALSE)$vehicle_capacity)
}

# The distance matrix of the first profile of a problem built from
# coordinates, computed again by the same native rule.
coordinate_distances <- function(recipe) {
  xy <- location_coordinates(recipe)
  nalto_coordinate_matrix(xy$x, xy$y, recipe$metric, recipe$rounding, recipe$scale[[1L]])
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

# Distances and durations of the legs `from[k]` to `to[k]` (location
# indices from 1, in the instance's order) in one profile (from 1). Given
# matrices are indexed, never copied; from coordinates the legs are priced
# by the native rule on their ends alone, so no full matrix is built.
leg_values <- function(recipe, from, to, profile = 1L) {
  n <- length(from)
  if (n == 0L) return(list(distance = double(), duration = double()))
  if (is.null(recipe$metric)) {
    pick <- function(m) {
      if (is.list(m)) m <- m[[min(profile, length(m))]]
      if (is.null(m)) return(NULL)
      as.double(m[cbind(from, to)])
    }
    distance <- pick(recipe$distance)
    duration <- pick(recipe$duration)
    return(list(distance = distance, duration = if (is.null(duration)) distance else duration))
  }
  xy <- location_coordinates(recipe)
  scale <- rep_len(recipe$scale, profile)[[profile]]
  speed <- rep_len(recipe$speed, profile)[[profile]]
  # In chunks of legs: one small matrix over each chunk's ends.
  chunks <- split(seq_len(n), (seq_len(n) - 1L) %/% 64L)
  legs <- function(s) {
    out <- double(n)
    for (k in chunks) {
      ends <- unique(c(from[k], to[k]))
      m <- nalto_coordinate_matrix(xy$x[ends], xy$y[ends], recipe$metric, recipe$rounding, s)
      out[k] <- m[cbind(match(from[k], ends), match(to[k], ends))]
    }
    out
  }
  distance <- legs(scale)
  list(distance = distance, duration = if (speed == 1) distance else legs(scale / speed))
}

vehicles_available <- function(problem, num_types) {
  if (is.null(problem$recipe)) return(rep(NA_integer_, num_types))
  as.integer(problem_fields(problem, matrix = FALSE)$vehicle_num_available)
}
