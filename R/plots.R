#' Plot a problem or a solution
#'
#' `plot()` of a problem draws its depots (squares), clients (discs;
#' optional clients as rings) and shipments (arrows from pickup to
#' delivery; stars where both are at one point). `plot()` of a solution draws the same map with one colour per
#' route, the reloads as diamonds on their depot, and the unplanned clients
#' (crosses) and shipments (dashed arrows). Both use base graphics; with
#' \pkg{ggplot2} installed, `ggplot2::autoplot()` draws the same as a ggplot
#' object. The legend lists only what is drawn. A problem whose locations
#' have no coordinates (built from matrices alone) cannot be drawn: an error
#' of class `nalto_error_no_coordinates` says so. For the best cost over time
#' of a solve, see [plot.nalto_result()]; `plot(result$solution)` draws its
#' solution.
#'
#' @param x,object A `nalto_problem_data` or `nalto_solution` object.
#' @param legend Whether to draw a legend.
#' @param ... Passed to [graphics::plot.default()] (for example `main` or
#'   `xlim`); not used by `autoplot()`.
#' @return `plot()`: `x`, invisibly. `autoplot()`: a ggplot object.
#' @export
#' @examples
#' depots <- data.frame(x = 0, y = 0)
#' clients <- data.frame(x = c(3, 0, -3, 1), y = c(0, 4, 0, -2),
#'                       delivery = c(2, 3, 2, 1))
#' shipments <- data.frame(pickup_x = 2, pickup_y = 2, delivery_x = -2, delivery_y = 3,
#'                         amount = 1)
#' xy <- rbind(c(0, 0), as.matrix(clients[, c("x", "y")]), c(2, 2), c(-2, 3))
#' problem <- problem_data(depots, clients, data.frame(num_available = 2, capacity = 5),
#'                         round(as.matrix(dist(xy))), shipments = shipments)
#' plot(problem)
#' sol <- solution(problem, list(c(1, pickup = 1, 2, delivery = 1), 3))
#' plot(sol)
plot.nalto_problem_data <- function(x, legend = TRUE, ...) {
  xy <- map_coordinates(x, "x")
  canvas(xy, list(...), "Problem")
  draw_shipments(xy$shipments, "grey35", ifelse(xy$shipments$required, 1L, 2L))
  draw_clients(xy$clients, "grey20")
  draw_depots(xy$depots)
  if (legend) {
    required <- xy$clients$required
    drawn <- c(depot = TRUE, `required client` = any(required), `optional client` = any(!required),
               shipment = nrow(xy$shipments) > 0L)
    map_legend(names(drawn)[drawn], pch = c(15, 19, 1, NA)[drawn], lty = c(0, 0, 0, 1)[drawn],
               col = "grey20")
  }
  invisible(x)
}

#' @rdname plot.nalto_problem_data
#' @export
plot.nalto_solution <- function(x, legend = TRUE, ...) {
  xy <- map_coordinates(x$problem, "x")
  stops <- solution_stops(x)
  unplanned <- unplanned_rows(x)
  canvas(xy, list(...), "Solution")
  draw_shipments(xy$shipments[unplanned$shipments, , drop = FALSE], "grey50", 2L)
  # One call per layer: thousands of stops draw as fast as a few.
  col <- route_colours(max(stops$route, 0L))[stops$route]
  n <- nrow(stops)
  leg <- which(stops$route[-1L] == stops$route[-n])
  graphics::segments(stops$x[leg], stops$y[leg], stops$x[leg + 1L], stops$y[leg + 1L],
                     col = col[leg], lwd = 1.5)
  ends <- stops$kind %in% c("pickup", "delivery")
  graphics::points(stops$x[ends], stops$y[ends], pch = ifelse(stops$kind[ends] == "pickup", 24, 25),
                   cex = 0.9, col = col[ends], bg = col[ends])
  served <- stops$kind == "client"
  graphics::points(stops$x[served], stops$y[served], pch = 19, cex = 0.8, col = col[served])
  reload <- stops$kind == "reload"
  graphics::points(stops$x[reload], stops$y[reload], pch = 5, cex = 2.2, lwd = 2, col = col[reload])
  missed <- xy$clients[unplanned$clients, , drop = FALSE]
  graphics::points(missed$x, missed$y, pch = 4, lwd = 2, col = "firebrick")
  draw_depots(xy$depots)
  if (legend) {
    drawn <- c(depot = TRUE, client = any(served), reload = any(reload),
               `unplanned client` = nrow(missed) > 0L, pickup = any(stops$kind == "pickup"),
               delivery = any(stops$kind == "delivery"),
               `unplanned shipment` = length(unplanned$shipments) > 0L)
    map_legend(names(drawn)[drawn], pch = c(15, 19, 5, 4, 24, 25, NA)[drawn],
               lty = c(0, 0, 0, 0, 0, 0, 2)[drawn],
               col = c("black", "grey30", "grey30", "firebrick", "grey30", "grey30", "grey50")[drawn])
  }
  invisible(x)
}

# The coordinates of a problem's locations to draw, refused when some have
# none (a problem built from matrices alone).
map_coordinates <- function(problem, arg) {
  xy <- problem_coordinates(problem)
  if (anyNA(unlist(xy$depots)) || anyNA(unlist(xy$clients)) || anyNA(unlist(xy$shipments))) {
    abort(c("{.arg {arg}} cannot be drawn: some of its locations have no coordinates.",
                     i = "Give {.field x} and {.field y} (or a geometry) to {.fn problem_data}, beside the matrices."),
                   class = c("nalto_error_no_coordinates", "nalto_error_argument"), call = NULL)
  }
  xy
}

#' Plot the best cost over time
#'
#' Draws the best cost found against the seconds of the solve, with a dot at
#' each improvement (red while infeasible). `plot(x$solution)` draws the
#' solution itself (see [plot.nalto_solution()]).
#'
#' @param x A `nalto_result`.
#' @param ... Passed to [graphics::plot()].
#' @return `x`, invisibly.
#' @examples
#' depots <- data.frame(x = 0, y = 0)
#' clients <- data.frame(x = c(3, 4, 0, -2), y = c(4, 0, 5, -3), delivery = c(2, 3, 2, 4))
#' problem <- problem_data(depots, clients, data.frame(num_available = 3, capacity = 6))
#' result <- solve(problem, time_limit = 0.2, seed = 1)
#' plot(result)
#' @export
plot.nalto_result <- function(x, ...) {
  h <- x$history
  if (nrow(h) == 0) {
    graphics::plot.new()
    return(invisible(x))
  }
  graphics::plot(c(h$elapsed, x$elapsed), c(h$cost, utils::tail(h$cost, 1)), type = "s",
                 xlab = "seconds", ylab = "best cost", ...)
  graphics::points(h$elapsed, h$cost, pch = 20, col = ifelse(h$feasible, "black", "red"))
  invisible(x)
}

# The stops of every route with their coordinates, in route order.
solution_stops <- function(x) {
  s <- native_stops(x)
  xy <- location_coordinates(problem_fields(x$problem, matrix = FALSE))
  data.frame(route = s$route + 1L, kind = stop_kinds(s$type, route_bounds(s$route)),
             x = xy$x[s$location + 1L], y = xy$y[s$location + 1L], stringsAsFactors = FALSE)
}

route_colours <- function(n) {
  if (n == 0L) return(character())
  grDevices::hcl.colors(max(n, 2L), "Dark 3")[seq_len(n)]
}

# An empty plot spanning every location, the user's arguments first.
canvas <- function(xy, args, main) {
  all_x <- c(xy$depots$x, xy$clients$x, xy$shipments$pickup_x, xy$shipments$delivery_x)
  all_y <- c(xy$depots$y, xy$clients$y, xy$shipments$pickup_y, xy$shipments$delivery_y)
  defaults <- list(x = range(all_x), y = range(all_y), type = "n", asp = 1, xlab = "x",
                   ylab = "y", main = main)
  do.call(graphics::plot.default, utils::modifyList(defaults, args))
}

draw_depots <- function(depots) {
  graphics::points(depots$x, depots$y, pch = 15, cex = 1.6)
}

draw_clients <- function(clients, col) {
  graphics::points(clients$x, clients$y, pch = ifelse(clients$required, 19, 1), col = col,
                   cex = 0.8)
}

# An arrow from pickup to delivery; a shipment that is picked up where it
# is delivered has no direction to show (and no arrow to draw): a point.
draw_shipments <- function(shipments, col, lty) {
  if (nrow(shipments) == 0L) return(invisible())
  lty <- rep_len(lty, nrow(shipments))
  same <- shipments$pickup_x == shipments$delivery_x & shipments$pickup_y == shipments$delivery_y
  if (any(!same)) {
    s <- shipments[!same, , drop = FALSE]
    graphics::arrows(s$pickup_x, s$pickup_y, s$delivery_x, s$delivery_y, length = 0.08, col = col,
                     lty = lty[!same])
  }
  graphics::points(shipments$pickup_x[same], shipments$pickup_y[same], pch = 8, cex = 0.8, col = col)
}

# One row of legend in the top margin, clear of the map.
map_legend <- function(labels, pch, col, lty = 0) {
  n <- length(labels)
  graphics::legend("bottom", inset = c(0, 1), xpd = NA, horiz = TRUE, bty = "n",
                   legend = labels, pch = pch[seq_len(n)], lty = rep_len(lty, n),
                   col = rep_len(col, n)[seq_len(n)], pt.bg = rep_len(col, n)[seq_len(n)],
                   cex = 0.8)
}

# ggplot2 versions, registered when ggplot2 is loaded.

#' @rdname plot.nalto_problem_data
#' @exportS3Method ggplot2::autoplot
autoplot.nalto_problem_data <- function(object, ...) {
  xy <- map_coordinates(object, "object")
  map_layers(xy, xy$shipments, xy$clients, "Problem")
}

#' @rdname plot.nalto_problem_data
#' @exportS3Method ggplot2::autoplot
autoplot.nalto_solution <- function(object, ...) {
  xy <- map_coordinates(object$problem, "object")
  unplanned <- unplanned_rows(object)
  stops <- solution_stops(object)
  stops$route <- factor(stops$route)
  .data <- ggplot2::.data
  plot <- map_layers(xy, xy$shipments[unplanned$shipments, , drop = FALSE], NULL, "Solution")
  missed <- xy$clients[unplanned$clients, , drop = FALSE]
  plot +
    ggplot2::geom_path(ggplot2::aes(.data$x, .data$y, colour = .data$route), data = stops) +
    ggplot2::geom_point(ggplot2::aes(.data$x, .data$y, colour = .data$route),
                        data = stops[stops$kind == "client", ], size = 1.5) +
    ggplot2::geom_point(ggplot2::aes(.data$x, .data$y, colour = .data$route,
                                     shape = .data$kind),
                        data = stops[stops$kind %in% c("pickup", "delivery"), ], size = 2) +
    ggplot2::geom_point(ggplot2::aes(.data$x, .data$y, colour = .data$route),
                        data = stops[stops$kind == "reload", ], shape = 5, size = 5, stroke = 1) +
    ggplot2::geom_point(ggplot2::aes(.data$x, .data$y), data = missed, shape = 4, size = 2.5,
                        stroke = 1, colour = "firebrick") +
    ggplot2::scale_shape_manual(values = c(pickup = 17, delivery = 6), name = NULL,
                                drop = FALSE)
}

# Depots, the given clients and shipments, on equal axes.
map_layers <- function(xy, shipments, clients, title) {
  .data <- ggplot2::.data
  plot <- ggplot2::ggplot() + ggplot2::coord_equal() + ggplot2::labs(title = title) +
    ggplot2::theme_minimal()
  same <- shipments$pickup_x == shipments$delivery_x & shipments$pickup_y == shipments$delivery_y
  if (any(same)) {
    plot <- plot + ggplot2::geom_point(ggplot2::aes(.data$pickup_x, .data$pickup_y),
                                       data = shipments[same, , drop = FALSE], shape = 8,
                                       colour = "grey50")
    shipments <- shipments[!same, , drop = FALSE]
  }
  if (nrow(shipments)) {
    plot <- plot + ggplot2::geom_segment(
      ggplot2::aes(.data$pickup_x, .data$pickup_y, xend = .data$delivery_x,
                   yend = .data$delivery_y), data = shipments, colour = "grey50",
      linetype = ifelse(is.null(clients), 2, 1),
      arrow = ggplot2::arrow(length = ggplot2::unit(0.15, "cm")))
  }
  if (!is.null(clients)) {
    plot <- plot + ggplot2::geom_point(ggplot2::aes(.data$x, .data$y), data = clients,
                                       shape = ifelse(clients$required, 19, 1), colour = "grey20")
  }
  plot + ggplot2::geom_point(ggplot2::aes(.data$x, .data$y), data = xy$depots, shape = 15,
                             size = 3)
}
