#' @keywords internal
"_PACKAGE"

#' @useDynLib nalto, .registration = TRUE
NULL
