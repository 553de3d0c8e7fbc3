# Skills: who may serve what. A stop is served only by a vehicle type whose
# skills include all of the stop's; a stop without skills goes anywhere.

# The skills of each row of a frame, as text: a list column (made with
# I()) of vectors, or an atomic column of one skill per row (NA for none).
skill_sets <- function(df, arg, n, call) {
  value <- if (is.null(df)) NULL else df[["skills"]]
  if (is.null(value)) return(rep(list(character()), n))
  if (!is.list(value)) value <- as.list(if (is.factor(value)) as.character(value) else value)
  lapply(seq_len(n), function(row) {
    v <- value[[row]]
    if (is.factor(v)) v <- as.character(v)
    v <- na_as_number(v)
    if (length(v) == 0L || all(is.na(v))) return(character())
    ok <- (is.character(v) || is.numeric(v) && all(is.na(v) | v == trunc(v))) && !anyNA(v)
    if (!ok) {
      column_abort(arg, "skills", "hold text or whole numbers (a list column made with I(), or one skill per row)",
                   row, v, "column_type", call)
    }
    unique(as.character(v))
  })
}

# The skills of clients, shipments and vehicle types as 0-based indices
# into the skills' names, for the routines. A stop that no vehicle type
# with vehicles may serve is refused, by its id.
skill_columns <- function(clients, shipments, vehicle_types, n, ids, call) {
  sets <- list(clients = skill_sets(clients, "clients", n[["clients"]], call),
               shipments = skill_sets(shipments, "shipments", n[["shipments"]], call),
               vehicle_types = skill_sets(vehicle_types, "vehicle_types", n[["vehicle_types"]], call))
  names <- unique(unlist(sets[c("vehicle_types", "clients", "shipments")]))
  fleet <- sets$vehicle_types
  for (what in c("clients", "shipments")) {
    for (row in which(lengths(sets[[what]]) > 0L)) {
      need <- sets[[what]][[row]]
      if (!any(vapply(fleet, function(has) all(need %in% has), logical(1)))) {
        id <- if (is.null(ids[[what]])) row else ids[[what]][row]
        abort(c("{if (what == 'clients') 'Client' else 'Shipment'} {.val {id}} needs the skill{?s} {.val {need}}, which no vehicle type has{if (length(need) > 1) ' together' else ''}.",
                i = "Give a vehicle type these skills in {.field skills} of {.arg vehicle_types}, or drop them from the stop."),
              class = c("nalto_error_unservable_skills", "nalto_error_argument"), call = call)
      }
    }
  }
  # Without any skills a kind passes an empty list, which the routine reads
  # as none for every row: a recipe of 100,000 empty vectors is megabytes.
  index <- function(s) if (any(lengths(s))) lapply(s, function(v) match(v, names) - 1L) else list()
  list(client_skills = index(sets$clients), shipment_skills = index(sets$shipments),
       vehicle_skills = index(sets$vehicle_types), skill_names = names)
}

# Whether each visit of routes by rows may be made by its route's vehicle
# type; refused naming the route and stop otherwise.
check_skills <- function(described, types, problem, call) {
  recipe <- if (!is.null(problem$recipe)) full_recipe(problem$recipe)
  if (is.null(recipe) || !any(lengths(recipe$client_skills)) && !any(lengths(recipe$shipment_skills))) {
    return(invisible())
  }
  names <- problem$skills
  at <- function(sets, i) if (i <= length(sets)) sets[[i]] else integer()
  for (r in seq_along(described)) {
    d <- described[[r]]
    has <- at(recipe$vehicle_skills, types[r])
    for (k in which(d$type > 0L)) {
      need <- at(if (d$type[k] == 1L) recipe$client_skills else recipe$shipment_skills,
                 d$idx[k] + 1L)
      lacks <- setdiff(need, has)
      if (length(lacks)) {
        what <- c("Client", "Pickup of shipment", "Delivery of shipment")[d$type[k]]
        route_error(paste0(what, " ", stop_id(problem, d$type[k], d$idx[k]),
                           " needs the skill{?s} {.val {names[lacks + 1L]}}, which vehicle type ",
                           ids_at(problem, "vehicle_types", types[r]), " lacks."),
                    r, k, call)
      }
    }
  }
  invisible()
}
