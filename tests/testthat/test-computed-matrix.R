# Matrices computed entry by entry (matrix = "none") hold the dense values:
# the same solve, reports and round trips.

test_that("a problem without a stored matrix solves and reports as the dense one", {
  set.seed(5)
  depots <- data.frame(x = 0.5, y = 0.5)
  clients <- data.frame(x = runif(40), y = runif(40), delivery = sample(1:5, 40, TRUE))
  fleet <- data.frame(num_available = 10, capacity = 15)
  for (metric in c("euclidean", "great_circle")) {
    scale <- if (metric == "euclidean") 1000 else 1
    make <- function(matrix) {
      problem_data(depots, clients, fleet, metric = metric, scale = scale, speed = c(1, 0.25),
                   matrix = matrix)
    }
    dense <- make("dense")
    none <- make("none")
    expect_match(format(summary(none)$distances), "no matrix is stored")
    expect_no_match(format(summary(dense)$distances), "no matrix is stored")
    for (profile in 1:2) {
      expect_identical(travel_matrix(none, 1:41, profile = profile),
                       travel_matrix(dense, 1:41, profile = profile))
    }
    solved <- lapply(list(dense, none), function(p) {
      solve(p, max_iterations = 300, time_limit = Inf, seed = 3, progress = FALSE)
    })
    expect_identical(routes(solved[[1]]), routes(solved[[2]]), label = metric)
    expect_identical(as.data.frame(solved[[1]]), as.data.frame(solved[[2]]))
    back <- unserialize(serialize(none, NULL))
    expect_identical(travel_matrix(back, 1:5), travel_matrix(none, 1:5))
  }
  expect_error(problem_data(depots, clients, rounding = "none", matrix = "none"),
               "rounding", class = "nalto_error_argument_value")
  expect_error(problem_data(depots, clients, distance = matrix(0, 41, 41), matrix = "none"),
               "coordinates", class = "nalto_error_argument_value")
  expect_error(problem_data(depots, clients, matrix = "sparse"), class = "nalto_error_argument_value")
})

test_that("auto computes plane matrices beyond 2,000 locations and great-circle ones beyond 11,500", {
  stored <- function(n, metric) {
    set.seed(1)
    clients <- data.frame(x = runif(n - 1, 4, 5), y = runif(n - 1, 50, 51), delivery = 1)
    p <- problem_data(data.frame(x = 4.5, y = 50.5), clients, metric = metric)
    !grepl("no matrix is stored", format(summary(p)$distances))
  }
  expect_true(stored(2000, "euclidean"))
  expect_false(stored(2001, "euclidean"))
  expect_true(stored(2001, "great_circle"))
})
