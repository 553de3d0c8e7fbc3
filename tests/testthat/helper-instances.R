# The 46 columns of a small instance: 2 depots, 5 clients (client 4 optional,
# in group 0), 1 shipment, 2 vehicle types. Tests change single columns.
base_args <- function(n_depots = 2L, n_clients = 5L, n_shipments = 1L) {
  nd <- n_depots
  nc <- n_clients
  ns <- n_shipments
  n <- nd + nc + 2L * ns
  d <- outer(seq_len(n), seq_len(n), function(i, j) abs(i - j) * 10)
  list(
    depot_x = as.double(seq_len(nd)), depot_y = rep(0, nd),
    depot_tw_early = rep(0, nd), depot_tw_late = rep(Inf, nd), depot_service = rep(0, nd),
    client_x = as.double(seq_len(nc)), client_y = rep(1, nc),
    client_delivery = rep(1, nc), client_pickup = rep(0, nc), client_service = rep(5, nc),
    client_tw_early = rep(0, nc), client_tw_late = rep(Inf, nc),
    client_release_time = rep(0, nc), client_prize = rep(0, nc),
    client_required = c(rep(TRUE, max(nc - 1L, 0L)), rep(FALSE, min(nc, 1L))),
    vehicle_num_available = c(2L, 1L), vehicle_capacity = c(10, 5),
    vehicle_fixed_cost = c(0, 0), vehicle_tw_early = c(0, 0), vehicle_tw_late = c(Inf, Inf),
    vehicle_max_duration = c(Inf, Inf), vehicle_max_distance = c(Inf, Inf),
    vehicle_unit_distance_cost = c(1, 1), vehicle_unit_duration_cost = c(0, 0),
    vehicle_start_depot = c(0L, 1L), vehicle_end_depot = c(0L, 1L),
    vehicle_reload_depots = list(integer(), 0L), vehicle_max_reloads = c(Inf, 2),
    client_group = if (nc > 0) c(rep(-1L, nc - 1L), 0L) else integer(),
    group_clients = if (nc > 0) list(nc - 1L) else list(),
    group_required = if (nc > 0) FALSE else logical(),
    shipment_pickup_x = rep(7, ns), shipment_pickup_y = rep(7, ns),
    shipment_delivery_x = rep(8, ns), shipment_delivery_y = rep(8, ns),
    shipment_pickup_tw_early = rep(0, ns), shipment_pickup_tw_late = rep(Inf, ns),
    shipment_pickup_service = rep(0, ns), shipment_delivery_tw_early = rep(0, ns),
    shipment_delivery_tw_late = rep(Inf, ns), shipment_delivery_service = rep(0, ns),
    shipment_amount = rep(2, ns), shipment_prize = rep(0, ns), shipment_required = rep(TRUE, ns),
    distance = d, duration = d
  )
}

create <- function(args) do.call(nalto:::nalto_problem_data_create, unname(args))

with_args <- function(...) {
  args <- base_args()
  changes <- list(...)
  for (name in names(changes)) {
    stopifnot(name %in% names(args))
    args[name] <- list(changes[[name]])
  }
  args
}

# Expects an R error with exactly this message and no call.
expect_error_exactly <- function(expr, message) {
  err <- tryCatch({
    expr
    NULL
  }, error = identity)
  expect_false(is.null(err), info = message)
  if (!is.null(err)) {
    expect_identical(conditionMessage(err), message)
    expect_null(conditionCall(err))
  }
}

# A random instance of n clients on a grid with capacities and time windows.
grid_args <- function(n, seed = 1L, n_shipments = 0L) {
  set.seed(seed)
  args <- base_args(n_clients = n, n_shipments = n_shipments)
  nl <- 2L + n + 2L * n_shipments
  xy <- cbind(sample(0:100, nl, TRUE), sample(0:100, nl, TRUE))
  d <- round(as.matrix(dist(xy)))
  args$distance <- d
  args$duration <- d
  if (n > 0) {
    args$client_delivery <- as.double(sample(1:5, n, TRUE))
    args$client_tw_early <- as.double(sample(c(0, 0, 50, 100), n, TRUE))
    args$client_tw_late <- args$client_tw_early + 150
    args$client_required <- rep(TRUE, n)
    args$client_group <- rep(-1L, n)
    args$group_clients <- list()
    args$group_required <- logical()
  }
  args$vehicle_num_available <- c(max(n, 1L), 2L)
  args$vehicle_capacity <- c(15, 30)
  args
}

search_for <- function(data, neighbours = 10L, seed = 3L, min_p = 1L, max_p = 5L) {
  nalto:::nalto_local_search_create(data, neighbours, seed, min_p, max_p)
}


# grid_args() made rich: a third of the clients optional with prizes, two
# groups (one required), optional shipments with prizes and time windows,
# and reloads for both vehicle types.
rich_args <- function(n, n_shipments, seed = 1L) {
  args <- grid_args(n, seed = seed, n_shipments = n_shipments)
  optional <- seq_len(n) > 2L * n %/% 3L
  args$client_required <- !optional
  args$client_prize <- ifelse(optional, as.double(sample(20:80, n, TRUE)), 0)
  members <- which(optional)
  groups <- list(members[1:3] - 1L, members[4:5] - 1L)
  args$client_group <- rep(-1L, n)
  for (g in seq_along(groups)) args$client_group[groups[[g]] + 1L] <- g - 1L
  args$group_clients <- groups
  args$group_required <- c(TRUE, FALSE)
  if (n_shipments > 0) {
    args$shipment_required <- seq_len(n_shipments) %% 2L == 0L
    args$shipment_prize <- ifelse(args$shipment_required, 0, 60)
    args$shipment_delivery_tw_late <- rep(400, n_shipments)
    args$shipment_amount <- as.double(sample(2:6, n_shipments, TRUE))
  }
  args$vehicle_reload_depots <- list(0L, 1L)
  args$vehicle_max_reloads <- c(2, 1)
  args
}
