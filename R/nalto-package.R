#' @section Errors and warnings: Every error nalto raises inherits the class
#'   `nalto_error`, below classes that say what went wrong:
#'   `nalto_error_argument` (and its subclasses, such as
#'   `nalto_error_argument_value` and `nalto_error_column`) for input that is
#'   refused, naming the argument, column and row; `nalto_error_problem_data`
#'   for what the routing core refuses in a problem; `nalto_error_out_of_memory`
#'   when memory runs out before there is a solution to return; and
#'   `nalto_error_internal` for a refusal of the core that no check in R
#'   foresaw. So `tryCatch(..., nalto_error = function(e) ...)` catches them
#'   all. Warnings are classed the same way (`nalto_warning_interrupted`,
#'   `nalto_warning_out_of_memory`, ...).
#' @keywords internal
"_PACKAGE"

#' @useDynLib nalto, .registration = TRUE
#' @importFrom cli cli_abort
NULL
