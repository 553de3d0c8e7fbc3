test_that("travel_matrix() reads the entries the solver uses, for any profile", {
  set.seed(3)
  n <- 6L
  xy <- matrix(round(runif(2L * (n + 1L), 0, 100)), ncol = 2L)
  d <- unname(round(as.matrix(dist(xy))))
  slow <- 2 * d
  depots <- data.frame(x = xy[1, 1], y = xy[1, 2])
  clients <- data.frame(x = xy[-1, 1], y = xy[-1, 2])
  given <- problem_data(depots, clients, data.frame(profile = 1:2),
                        distance = list(d, d), duration = list(d, slow))
  from <- c(1L, 4L, 7L)
  to <- c(2L, 2L, 5L)
  second <- travel_matrix(given, from, to, profile = 2)
  expect_equal(unname(second$distance), d[from, to])
  expect_equal(unname(second$duration), slow[from, to])
  expect_identical(dimnames(second$distance), list(c("1", "4", "7"), c("2", "2", "5")))

  computed <- problem_data(depots, clients, speed = 0.5)
  all <- travel_matrix(computed, seq_len(n + 1L))
  expect_equal(unname(all$distance), d)
  expect_equal(unname(all$duration), unname(round(2 * as.matrix(dist(xy)))))

  for (bad in list(list(from = 0), list(from = 8), list(from = 1.5), list(from = NA),
                   list(from = 1, profile = 2), list(from = "1"))) {
    expect_error(do.call(travel_matrix, c(list(computed), bad)), class = "nalto_error_argument")
  }
})

test_that("text names depots and clients by their ids", {
  problem <- problem_data(data.frame(id = "hub", x = 0, y = 0),
                          data.frame(id = c("a", "b"), x = c(3, 0), y = c(4, 5)))
  m <- travel_matrix(problem, "hub", c("b", "a"))
  expect_equal(m$distance, matrix(c(5, 5), 1, dimnames = list("hub", c("b", "a"))))
  expect_equal(unname(m$distance), unname(travel_matrix(problem, 1, 3:2)$distance))
  expect_error(travel_matrix(problem, "c"), "\"c\" is neither", class = "nalto_error_argument")
})
