# ---- geographic data ---------------------------------------------------------

#' @rdname problem_data
#' @section Geographic data: `depots`, `clients` and `shipments` may be
#'   \pkg{sf} data frames of points (\pkg{sf} must be installed): the
#'   coordinates come from the geometry, which then replaces the `x` and `y`
#'   columns. `shipments` carries two point columns, `pickup` and `delivery`
#'   (e.g. `sf::st_sf(amount = 2, pickup = sf::st_sfc(...), delivery =
#'   sf::st_sfc(...))`), in place of `pickup_x`, `pickup_y`, `delivery_x` and
#'   `delivery_y`. All geometries share one coordinate reference system
#'   (CRS); plain data frames given with them are taken to be in it. With a
#'   longitude/latitude CRS `metric` defaults to `"great_circle"` (metres);
#'   with a projected CRS distances are Euclidean in the CRS's unit. The
#'   problem keeps the CRS, and [routes_sf()] maps its solutions in it.
#' @name problem_data
NULL

# problem_data()'s frames as it reads them: sf points become x and y columns
# and clock times become seconds, rewritten in its frame `env` before any
# other check reads them. Gives what the problem keeps of them.
adopt_inputs <- function(env, metric_given) {
  given <- function(name) !eval(call("missing", as.name(name)), env)
  names <- c("depots", "clients", "vehicle_types", "shipments", "breaks")
  frames <- lapply(stats::setNames(names, names), function(name) if (given(name)) env[[name]])
  geo <- geographic_input(frames, if (metric_given) env$metric, env)
  clock <- clock_input(lapply(geo$frames, plain_frame), env$origin, env)
  for (name in names[vapply(names, given, logical(1))]) env[[name]] <- clock$frames[[name]]
  if (!is.null(geo$metric)) env$metric <- geo$metric
  list(crs = geo$crs, clock = clock$clock)
}

keep_inputs <- function(problem, inputs) {
  problem$crs <- inputs$crs
  problem$clock <- inputs$clock
  problem
}

# The sf frames as plain ones with coordinate columns; their shared CRS,
# and the metric it implies when the user gave none.
geographic_input <- function(frames, metric, call) {
  spatial <- vapply(names(frames), function(arg) {
    df <- frames[[arg]]
    inherits(df, "sf") || (arg == "shipments" && is.data.frame(df) &&
                             any(vapply(df, inherits, logical(1), "sfc")))
  }, logical(1))
  spatial[c("vehicle_types", "breaks")] <- FALSE
  if (!any(spatial)) return(list(frames = frames, crs = NULL, metric = NULL))
  if (!requireNamespace("sf", quietly = TRUE)) {
    abort("Reading sf data frames needs the {.pkg sf} package.",
                   class = c("nalto_error_argument_type", "nalto_error_argument"), call = call)
  }
  crs <- NULL
  crs_of <- NULL
  for (arg in names(frames)[spatial]) {
    read <- if (arg == "shipments") sf_shipments(frames[[arg]], call) else
      sf_places(frames[[arg]], arg, call)
    for (g in read$crs) {
      if (is.null(crs)) {
        crs <- g
        crs_of <- arg
      } else if (g != crs) {
        abort(c("{.arg {arg}} and {.arg {crs_of}} must have the same CRS.",
                         i = "Transform one with {.fn sf::st_transform}."),
                       class = c("nalto_error_argument_value", "nalto_error_argument"),
                       call = call)
      }
    }
    frames[arg] <- list(read$frame)
  }
  longlat <- isTRUE(sf::st_is_longlat(crs))
  if (!is.null(metric) && identical(metric, "great_circle") && !longlat && !is.na(crs)) {
    abort(c("{.code metric = \"great_circle\"} needs longitudes and latitudes.",
                     x = "The data are in the projected CRS {.val {crs$input}}.",
                     i = "Transform them with {.code sf::st_transform(x, 4326)} or leave out {.arg metric}."),
                   class = c("nalto_error_argument_value", "nalto_error_argument"), call = call)
  }
  list(frames = frames, crs = crs,
       metric = if (is.null(metric) && longlat) "great_circle")
}

# The coordinates of one point column, refused unless every row is a point.
point_coordinates <- function(geometry, arg, name, call) {
  type <- as.character(sf::st_geometry_type(geometry, by_geometry = TRUE))
  row <- first_bad(type == "POINT" & !sf::st_is_empty(geometry))
  if (!is.na(row)) {
    shown <- if (type[row] == "POINT") "an empty point" else paste("a", type[row])
    column_abort(arg, name, "hold points", row, shown, "column_type", call)
  }
  xy <- sf::st_coordinates(geometry)
  list(x = unname(xy[, 1L]), y = unname(xy[, 2L]))
}

refuse_both <- function(arg, columns, geometry, call) {
  abort(c("{.arg {arg}} has both a geometry and the column{?s} {.field {columns}}.",
                   i = "The coordinates come from {.field {geometry}}: drop or rename {?it/them}."),
                 class = c("nalto_error_argument_value", "nalto_error_argument"), call = call)
}

sf_places <- function(df, arg, call) {
  geometry <- attr(df, "sf_column")
  clash <- intersect(c("x", "y"), names(df))
  if (length(clash)) refuse_both(arg, clash, geometry, call)
  xy <- point_coordinates(sf::st_geometry(df), arg, geometry, call)
  frame <- sf::st_drop_geometry(df)
  frame$x <- xy$x
  frame$y <- xy$y
  list(frame = frame, crs = list(sf::st_crs(df)))
}

sf_shipments <- function(df, call) {
  ends <- c("pickup", "delivery")
  is_points <- vapply(ends, function(name) inherits(df[[name]], "sfc"), logical(1))
  if (!all(is_points)) {
    abort(c("Geographic {.arg shipments} need the point columns {.field pickup} and {.field delivery}.",
                     x = "{.field {ends[!is_points]}} {?is/are} missing or not {?a/} geometry column{?s}."),
                   class = c("nalto_error_column_type", "nalto_error_column", "nalto_error_argument"),
                   call = call)
  }
  clash <- intersect(c("pickup_x", "pickup_y", "delivery_x", "delivery_y"), names(df))
  if (length(clash)) refuse_both("shipments", clash, ends, call)
  pickup <- point_coordinates(df[["pickup"]], "shipments", "pickup", call)
  delivery <- point_coordinates(df[["delivery"]], "shipments", "delivery", call)
  crs <- list(sf::st_crs(df[["pickup"]]), sf::st_crs(df[["delivery"]]))
  frame <- if (inherits(df, "sf")) sf::st_drop_geometry(df) else as.data.frame(df)
  frame$pickup <- NULL
  frame$delivery <- NULL
  frame$pickup_x <- pickup$x
  frame$pickup_y <- pickup$y
  frame$delivery_x <- delivery$x
  frame$delivery_y <- delivery$y
  list(frame = frame, crs = crs)
}

#' Routes as geographic lines
#'
#' Turns a solution into an \pkg{sf} data frame with one `LINESTRING` per
#' route: from its start depot through every stop (reload depots included)
#' to its end depot, in the coordinates of the problem and its coordinate
#' reference system (none for a problem built from plain data frames). It
#' draws with `plot()`, `ggplot2::geom_sf()` or any sf-aware tool.
#' `sf::st_as_sf()` of a solution or a solve result gives the same.
#'
#' @param x A `nalto_solution`, or a `nalto_result` from [solve()].
#' @param ... Not used.
#' @return An sf data frame with columns `route`, `vehicle_type`,
#'   `distance`, `duration` (a `difftime` in seconds when the problem has
#'   clock times) and `geometry`.
#' @export
#' @examplesIf requireNamespace("sf", quietly = TRUE)
#' depots <- sf::st_as_sf(data.frame(lon = 4.35, lat = 50.85), coords = c("lon", "lat"),
#'                        crs = 4326)
#' clients <- sf::st_as_sf(data.frame(lon = c(4.36, 4.34, 4.37), lat = c(50.86, 50.84, 50.83),
#'                                    delivery = c(2, 3, 2)),
#'                         coords = c("lon", "lat"), crs = 4326)
#' problem <- problem_data(depots, clients, data.frame(num_available = 2, capacity = 5))
#' lines <- routes_sf(solve(problem, time_limit = 0.1, seed = 1))
#' lines
#' plot(sf::st_geometry(lines))
routes_sf <- function(x) {
  if (inherits(x, "nalto_result")) x <- x$solution
  handle_of(x, "nalto_solution", "x")
  if (!requireNamespace("sf", quietly = TRUE)) {
    abort("{.fn routes_sf} needs the {.pkg sf} package.",
                   class = "nalto_error_missing_package", call = NULL)
  }
  stops <- solution_stops(x)
  crs <- if (is.null(x$problem$crs)) sf::NA_crs_ else x$problem$crs
  if (anyNA(stops$x) || anyNA(stops$y)) {
    abort(c("The routes cannot be drawn: some of their locations have no coordinates.",
                     i = "Give {.field x} and {.field y} (or a geometry) to {.fn problem_data}."),
                   class = "nalto_error_no_coordinates", call = NULL)
  }
  summary <- native_routes(x)
  lines <- lapply(split(seq_len(nrow(stops)), factor(stops$route, seq_along(summary))),
                  function(at) sf::st_linestring(cbind(stops$x[at], stops$y[at])))
  # An empty solution still gives a column of lines.
  geometry <- if (length(lines)) sf::st_sfc(unname(lines), crs = crs)
              else sf::st_sfc(sf::st_linestring(), crs = crs)[0L]
  duration <- vapply(summary, function(r) r$duration, numeric(1))
  if (!is.null(x$problem$clock)) duration <- as.difftime(duration, units = "secs")
  out <- sf::st_sf(route = seq_along(summary),
                   vehicle_type = ids_at(x$problem, "vehicle_types",
                                         vapply(summary, function(r) r$vehicle_type + 1L, integer(1))),
                   distance = vapply(summary, function(r) r$distance, numeric(1)),
                   duration = duration,
                   geometry = geometry)
  # Breaks take no distance: they are counted, not drawn.
  if (length(x$problem$break_rows)) {
    out$breaks <- as.integer(tabulate(native_breaks(x)$route + 1L, length(summary)))
  }
  out
}

#' @rdname routes_sf
#' @exportS3Method sf::st_as_sf
st_as_sf.nalto_solution <- function(x, ...) routes_sf(x)

#' @rdname routes_sf
#' @exportS3Method sf::st_as_sf
st_as_sf.nalto_result <- function(x, ...) routes_sf(x)
