# sf points into problem_data(), linestrings out of routes_sf().
points <- function(x, y, crs, ...) {
  sf::st_as_sf(data.frame(lon = x, lat = y, ...), coords = c("lon", "lat"), crs = crs)
}

test_that("longitude/latitude points build a great-circle problem and come back as its routes", {
  skip_if_not_installed("sf")
  depots <- points(0, 0, 4326)
  clients <- points(c(1, 1, 0), c(0, 1, 1), 4326, delivery = c(1, 1, 2))
  # Pickup at the depot, delivery at (0, -1).
  shipments <- sf::st_sf(amount = 1, pickup = sf::st_sfc(sf::st_point(c(0, 0)), crs = 4326),
                         delivery = sf::st_sfc(sf::st_point(c(0, -1)), crs = 4326))
  problem <- problem_data(depots, clients, data.frame(num_available = 2, capacity = 3,
                                                      reload_depots = 1),
                          shipments = shipments)
  expect_identical(problem$recipe$metric, "great_circle")
  expect_equal(problem$recipe$client_x, c(1, 1, 0))
  expect_equal(problem$recipe$client_y, c(0, 1, 1))
  expect_equal(problem$recipe$shipment_delivery_y, -1)
  expect_equal(problem$crs, sf::st_crs(4326))

  # Route 1: depot, client 1 at (1, 0), client 2 at (1, 1), reload at the
  # depot, client 3 at (0, 1), depot. Route 2: the shipment. One degree
  # of the equator or a meridian is 6,371,008.8 m * pi / 180 = 111,195 m.
  sol <- solution(problem, list(c(1, 2, reload = 1, 3), c(pickup = 1, delivery = 1)),
                  vehicle_types = 1)
  lines <- routes_sf(sol)
  expect_s3_class(lines, "sf")
  expect_named(lines, c("route", "vehicle_type", "distance", "duration", "geometry"))
  expect_equal(sf::st_crs(lines), sf::st_crs(4326))
  expect_equal(as.character(sf::st_geometry_type(lines)), c("LINESTRING", "LINESTRING"))
  xy <- sf::st_coordinates(lines)
  expect_equal(unname(xy[xy[, "L1"] == 1, c("X", "Y")]),
               cbind(c(0, 1, 1, 0, 0, 0), c(0, 0, 1, 0, 1, 0)))
  expect_equal(unname(xy[xy[, "L1"] == 2, c("X", "Y")]), cbind(c(0, 0, 0, 0), c(0, 0, -1, 0)))
  expect_equal(lines$distance[2], 2 * 111195)
  expect_equal(sum(lines$distance), solution_summary(sol)$distance)
  expect_equal(lines$vehicle_type, c(1L, 1L))
  # The same from sf's own generic, for a solve result too.
  expect_equal(sf::st_as_sf(sol), lines)
  result <- solve(problem, time_limit = Inf, max_iterations = 5, progress = FALSE)
  expect_equal(sf::st_as_sf(result), routes_sf(result$solution))
})

test_that("a projected CRS gives Euclidean distances in its unit, and is kept", {
  skip_if_not_installed("sf")
  utm <- 32631  # UTM zone 31N, in metres
  problem <- problem_data(points(500000, 0, utm), points(503000, 4000, utm),
                          data.frame(num_available = 1))
  expect_identical(problem$recipe$metric, "euclidean")
  # A 3-4-5 triangle: 5,000 m out and back.
  lines <- routes_sf(solution(problem, list(1)))
  expect_equal(lines$distance, 10000)
  expect_equal(sf::st_crs(lines), sf::st_crs(utm))
  # A saved problem keeps its CRS.
  again <- unserialize(serialize(problem, NULL))
  expect_equal(sf::st_crs(routes_sf(solution(again, list(1)))), sf::st_crs(utm))

  # A metric given by the user is kept; great circles need degrees.
  p <- problem_data(points(0, 0, 4326), points(3, 4, 4326), metric = "euclidean")
  expect_equal(routes_sf(solution(p, list(1)))$distance, 10)
  expect_error(problem_data(points(500000, 0, utm), points(503000, 4000, utm),
                            metric = "great_circle"),
               "needs longitudes and latitudes", class = "nalto_error_argument")
  # Without sf input the lines have no CRS.
  p <- problem_data(data.frame(x = 0, y = 0), data.frame(x = 3, y = 4))
  expect_true(is.na(sf::st_crs(routes_sf(solution(p, list(1))))))
  expect_equal(nrow(routes_sf(solution(p, list()))), 0L)
})

test_that("geographic data that cannot become coordinates are refused", {
  skip_if_not_installed("sf")
  depot <- points(0, 0, 4326)
  clients <- points(c(1, 2), c(0, 0), 4326)
  line <- sf::st_sf(id = 1:2, geometry = sf::st_sfc(sf::st_point(c(1, 0)),
                                                    sf::st_linestring(rbind(c(0, 0), c(1, 1))),
                                                    crs = 4326))
  pickup <- sf::st_sfc(sf::st_point(c(0, 1)), crs = 4326)
  with_x <- clients
  with_x$x <- 1:2
  cases <- list(
    list(clients = points(c(1, 2), c(0, 0), 3857), class = "nalto_error_argument",
         message = "same CRS"),
    list(clients = line, class = "nalto_error_column_type", message = "Row 2 is"),
    list(clients = with_x, class = "nalto_error_argument",
         message = "both a geometry"),
    list(shipments = sf::st_sf(pickup = pickup), class = "nalto_error_column",
         message = "delivery"),
    list(shipments = sf::st_sf(amount = 1, pickup = pickup,
                               delivery = sf::st_sfc(sf::st_point(), crs = 4326)),
         class = "nalto_error_column_type", message = "an empty point")
  )
  for (case in cases) {
    args <- list(depot, if (is.null(case$clients)) clients else case$clients,
                 shipments = case$shipments)
    expect_error(do.call(problem_data, args), case$message, fixed = TRUE, class = case$class)
  }
  # Matrices without coordinates cannot be drawn.
  p <- problem_data(data.frame(x = NA), data.frame(x = NA), distance = matrix(c(0, 1, 1, 0), 2))
  expect_error(routes_sf(solution(p, list(1))), class = "nalto_error_no_coordinates")
})
