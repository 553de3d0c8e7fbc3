plot_problem <- function() {
  depots <- data.frame(x = c(0, -10), y = c(0, 0))
  clients <- data.frame(x = c(10, 10, 0, -10), y = c(0, 10, 10, 10), delivery = c(3, 2, 0, 4),
                        required = c(TRUE, TRUE, FALSE, TRUE), prize = c(0, 0, 5, 0))
  shipments <- data.frame(pickup_x = c(20, 5), pickup_y = c(0, -5), delivery_x = c(20, -5),
                          delivery_y = c(10, -5), amount = 2)
  vehicles <- data.frame(num_available = 2, capacity = 5)
  vehicles$reload_depots <- list(1L)
  xy <- rbind(as.matrix(depots), as.matrix(clients[, c("x", "y")]),
              c(20, 0), c(20, 10), c(5, -5), c(-5, -5))
  problem_data(depots, clients, vehicles, round(as.matrix(dist(xy))), shipments = shipments)
}

# Draws into a PNG file and returns its path.
draw_png <- function(draw) {
  path <- tempfile(fileext = ".png")
  grDevices::png(path, width = 600, height = 500)
  on.exit(grDevices::dev.off())
  draw()
  path
}

test_that("problems, solutions and results plot without warnings", {
  problem <- plot_problem()
  # Shipment 2 and client 3 are left out; route 1 reloads.
  sol <- solution(problem, list(c(1, pickup = 1, delivery = 1, 2, reload = 1, 4)))
  empty <- solution(problem, list())
  result <- solve(problem, max_iterations = 30, time_limit = Inf, progress = FALSE)
  draws <- list(
    function() plot(problem),
    function() plot(problem, legend = FALSE, main = "Mine", xlim = c(-20, 30)),
    function() plot(sol),
    function() plot(empty),
    function() plot(result),
    function() plot(result$solution)
  )
  for (draw in draws) {
    expect_silent(path <- draw_png(draw))
    expect_gt(file.size(path), 0)
  }
  draw_png(function() expect_invisible(plot(sol)))
})

test_that("autoplot draws problems and solutions when ggplot2 is installed", {
  skip_if_not_installed("ggplot2")
  problem <- plot_problem()
  sol <- solution(problem, list(c(1, pickup = 1, delivery = 1, 2, reload = 1, 4)))
  for (object in list(problem, sol, solution(problem, list()))) {
    p <- ggplot2::autoplot(object)
    expect_s3_class(p, "ggplot")
    expect_silent(draw_png(function() print(p)))
  }
})

test_that("plots need the data a problem was built from", {
  wrap <- get("wrap", envir = asNamespace("nalto"))
  create <- get("nalto_problem_data_build", envir = asNamespace("nalto"))
  bare <- wrap(do.call(create, plot_problem()$recipe), "nalto_problem_data")
  expect_error(plot(bare), class = "nalto_error_no_problem_data")
})

test_that("a problem without coordinates is refused by every plot", {
  problem <- problem_data(data.frame(tw_early = 0), data.frame(delivery = c(1, 2)),
                          distance = matrix(c(0, 3, 4, 3, 0, 5, 4, 5, 0), 3))
  sol <- solution(problem, list(1:2))
  draws <- list(function() plot(problem), function() plot(sol))
  if (requireNamespace("ggplot2", quietly = TRUE)) {
    draws <- c(draws, list(function() ggplot2::autoplot(problem), function() ggplot2::autoplot(sol)))
  }
  for (draw in draws) {
    err <- tryCatch(draw_png(draw), error = identity)
    expect_s3_class(err, "nalto_error_no_coordinates")
    expect_match(conditionMessage(err), "no coordinates", fixed = TRUE)
  }
})

test_that("legends list only what is drawn, and a shipment on one point is a point", {
  shown <- NULL
  # The legend's labels are caught where they are drawn.
  original <- nalto:::map_legend
  utils::assignInNamespace("map_legend", function(labels, ...) shown <<- labels, "nalto")
  on.exit(utils::assignInNamespace("map_legend", original, "nalto"), add = TRUE)
  depot <- data.frame(x = 0, y = 0)
  plain <- problem_data(depot, data.frame(x = c(3, 0), y = c(0, 4)))
  # A shipment picked up where it is delivered.
  still <- problem_data(depot, data.frame(x = 3, y = 0, required = FALSE),
                        shipments = data.frame(pickup_x = c(1, 2), pickup_y = 1, delivery_x = c(1, 2),
                                               delivery_y = c(1, 3)))
  # what is drawn, its legend
  cases <- list(
    list(function() plot(plain), c("depot", "required client")),
    list(function() plot(solution(plain, list(1:2))), c("depot", "client")),
    list(function() plot(solution(plain, list(1))), c("depot", "client", "unplanned client")),
    list(function() plot(still), c("depot", "optional client", "shipment")),
    list(function() plot(solution(still, list(c(pickup = 1, delivery = 1)))),
         c("depot", "unplanned client", "pickup", "delivery", "unplanned shipment"))
  )
  for (case in cases) {
    shown <- NULL
    expect_silent(draw_png(case[[1]]))
    expect_identical(shown, case[[2]])
  }
  skip_if_not_installed("ggplot2")
  expect_silent(draw_png(function() print(ggplot2::autoplot(still))))
})
