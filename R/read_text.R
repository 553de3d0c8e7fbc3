# What every reader shares: the source and its errors, the file's lines and
# tokens, and decimal numbers read exactly. A reader refuses a malformed
# file with an error of class "nalto_error_read" (and a subclass per kind of
# fault) naming the file, and the line at fault in the condition's `line`
# field. Refusing any file takes time linear in its size: messages quote at
# most a short piece of a line.

reader_source <- function(path, format, call) {
  if (!is.character(path) || length(path) != 1L || is.na(path)) {
    cli::cli_abort("{.arg path} must be a single file name.",
                   class = c("nalto_error_read_file", "nalto_error_read", "nalto_error"),
                   call = call)
  }
  list(path = path, format = format, call = call)
}

# Kinds: file, encoding, missing, truncated, dimension, memory, not_numeric,
# value, duplicate, edge_weight_type, edge_weight_format, format (any other
# structural fault) and instance (a refusal by problem_data() that no line
# explains).
read_abort <- function(src, line, kind, detail, parent = NULL) {
  where <- if (is.na(line)) detail else paste0("Line ", line, ": ", detail)
  cli::cli_abort(c("Cannot read {src$format} file {.file {src$path}}.", x = "{where}"),
                 class = c(paste0("nalto_error_read_", kind), "nalto_error_read", "nalto_error"),
                 file = src$path, line = as.integer(line), call = src$call, parent = parent)
}

# A piece of file text as a message shows it: quoted, control characters
# escaped, cut after `width` characters.
quoted <- function(text, width = 60L) {
  if (nchar(text, type = "chars") > width) text <- paste0(substr(text, 1L, width), "...")
  encodeString(text, quote = "'")
}

shown <- function(value) format(value, digits = 15L)

# ---- lines and tokens -------------------------------------------------------

blank <- "[ \t\r\f\v]"

# The file's lines, trimmed, and a token vector per line. Lines end at LF; a
# CR is blank space, so CRLF files read as LF files and line numbers are
# those of any editor. A NUL byte or invalid UTF-8 is refused with its line:
# such a file is not text, and R would silently cut a line at a NUL. A
# leading byte order mark is dropped.
reader_lines <- function(src) {
  path <- src$path
  if (!file.exists(path) || dir.exists(path)) {
    read_abort(src, NA, "file", "The file does not exist.")
  }
  size <- file.size(path)
  if (is.na(size) || size > .Machine$integer.max) {
    read_abort(src, NA, "file", "The file is not a regular file under 2 GB.")
  }
  bytes <- tryCatch(readBin(path, "raw", n = size), error = function(e) {
    read_abort(src, NA, "file", "The file cannot be read.", parent = e)
  })
  if (length(bytes) >= 3L && identical(bytes[1:3], as.raw(c(0xef, 0xbb, 0xbf)))) bytes <- bytes[-(1:3)]
  nul <- which(bytes == as.raw(0L))[1L]
  if (!is.na(nul)) {
    line <- sum(bytes[seq_len(nul - 1L)] == as.raw(10L)) + 1L
    read_abort(src, line, "encoding", "The file holds a NUL byte: it is not a text file.")
  }
  text <- if (length(bytes)) strsplit(rawToChar(bytes), "\n", fixed = TRUE)[[1L]] else character()
  bad <- which(!validUTF8(text))[1L]
  if (!is.na(bad)) read_abort(src, bad, "encoding", "The line is not UTF-8 text.")
  Encoding(text) <- "UTF-8"
  text <- sub(paste0(blank, "+$"), "", sub(paste0("^", blank, "+"), "", text, perl = TRUE), perl = TRUE)
  list(text = text, tokens = strsplit(text, paste0(blank, "+"), perl = TRUE))
}

# ---- numbers ----------------------------------------------------------------

# Decimal numbers only: hexadecimal, NaN, Inf and NA are not numbers here.
decimal_pattern <- "^[+-]?([0-9]+[.]?[0-9]*|[.][0-9]+)([eE][+-]?[0-9]+)?$"

# Tokens as decimal numbers times 10^shift, read from their digits so that a
# value in tenths or thousandths is exact, with whether each is decimal and
# whether it is whole. Plain integers take a fast path.
decimals <- function(tokens, shift = 0L) {
  n <- length(tokens)
  out <- list(value = rep(NA_real_, n), decimal = rep(FALSE, n), whole = rep(FALSE, n))
  plain <- grepl("^-?[0-9]{1,15}$", tokens, perl = TRUE)
  out$value[plain] <- as.numeric(tokens[plain]) * 10^shift
  out$decimal[plain] <- out$whole[plain] <- TRUE
  rest <- which(!plain)
  rest <- rest[grepl(decimal_pattern, tokens[rest], perl = TRUE)]
  if (length(rest) == 0L) return(out)
  t <- tokens[rest]
  negative <- startsWith(t, "-")
  t <- sub("^[+-]", "", t, perl = TRUE)
  mantissa <- sub("[eE].*$", "", t, perl = TRUE)
  exponent <- rep(0, length(t))
  has_exponent <- grepl("[eE]", t, perl = TRUE)
  exponent[has_exponent] <- as.numeric(sub("^[^eE]*[eE]", "", t[has_exponent], perl = TRUE))
  point <- regexpr(".", mantissa, fixed = TRUE)
  fraction <- ifelse(point > 0L, nchar(mantissa) - point, 0L)
  digits <- sub("^0+", "", gsub(".", "", mantissa, fixed = TRUE), perl = TRUE)
  # value = digits * 10^power, with trailing zeros moved into the power
  power <- exponent - fraction + shift
  significant <- sub("0+$", "", digits, perl = TRUE)
  power <- power + nchar(digits) - nchar(significant)
  size <- nchar(significant)
  zero <- size == 0L
  # Thirty digits are more than a double holds; the power bounds keep the
  # text short for R's parser, whatever the file's exponent.
  keep <- pmin(size, 30L)
  scaled <- pmin(pmax(power + size - keep, -700), 700)
  magnitude <- power + size
  value <- as.numeric(paste0(substr(significant, 1L, keep), "e", sprintf("%.0f", scaled)))
  value[zero | magnitude < -400] <- 0
  value[!zero & magnitude > 400] <- Inf
  out$value[rest] <- ifelse(negative, -value, value)
  out$decimal[rest] <- TRUE
  out$whole[rest] <- zero | power >= 0
  out
}

# What a numeric field of a file may hold: decimal numbers, whole ones (in
# units of 10^-shift of the file's) when `whole`, from `min` to `max` (in
# those units). `label` names the field in messages.
field <- function(label, whole = FALSE, min = -Inf, max = Inf, shift = 0L, below = FALSE,
                  kind = "value") {
  list(label = label, whole = whole, min = min, max = max, shift = shift, below = below, kind = kind)
}

max_time <- 2^40
max_vehicles <- 1e6

time_field <- function(label, shift = 0L) field(label, TRUE, 0, max_time, shift)
load_field <- function(label, min = 0) field(label, TRUE, min, 2^53, below = TRUE)
count_field <- function(label) field(label, TRUE, 1, max_vehicles)

# The fault of each token for its field (NA where none): "not_numeric" or
# "value", with the message.
field_faults <- function(tokens, spec) {
  d <- decimals(tokens, spec$shift)
  unit <- if (spec$shift == 0L) "" else paste0(" in units of ", shown(10^-spec$shift))
  v <- d$value
  high <- if (spec$below) v >= spec$max else v > spec$max
  limit <- function(x) shown(x / 10^spec$shift)
  fault <- ifelse(!d$decimal, "not_numeric",
           ifelse(spec$whole & !d$whole, spec$kind,
           ifelse(v < spec$min | high | !is.finite(v), spec$kind, NA_character_)))
  list(value = v, fault = fault, decimal = d$decimal, whole = d$whole, unit = unit,
       range = if (spec$below) sprintf("from %s to below %s", limit(spec$min), limit(spec$max))
               else if (is.finite(spec$min) && is.finite(spec$max))
                 sprintf("from %s to %s", limit(spec$min), limit(spec$max))
               else if (is.finite(spec$min)) sprintf("at least %s", limit(spec$min))
               else if (is.finite(spec$max)) sprintf("at most %s", limit(spec$max))
               else "finite")
}

field_message <- function(f, i, token, spec) {
  if (!f$decimal[i]) return(sprintf("%s %s is not a decimal number.", spec$label, quoted(token)))
  if (spec$whole && !f$whole[i]) {
    return(sprintf("%s %s is not a whole number%s.", spec$label, quoted(token), f$unit))
  }
  sprintf("%s %s must be %s.", spec$label, quoted(token), f$range)
}

# Values of tokens that all hold one field; refuses the first bad token.
field_values <- function(src, tokens, lines, spec) {
  f <- field_faults(tokens, spec)
  bad <- which(!is.na(f$fault))[1L]
  if (!is.na(bad)) read_abort(src, lines[bad], f$fault[bad], field_message(f, bad, tokens[bad], spec))
  f$value
}

# Rows of a table, one field spec per column: a matrix of their values.
# Refuses the first row, in file order, with the wrong number of fields or
# a bad value. A short row is taken as a cut-off file.
field_rows <- function(src, tokens, lines, specs, what) {
  width <- length(specs)
  n <- lengths(tokens)
  bad <- which(n != width)[1L]
  if (!is.na(bad)) {
    kind <- if (n[bad] < width) "truncated" else "format"
    read_abort(src, lines[bad], kind,
               sprintf("%s row has %d fields; expected %d.", what, n[bad], width))
  }
  if (length(tokens) == 0L) return(matrix(NA_real_, 0L, width))
  flat <- matrix(unlist(tokens), ncol = width, byrow = TRUE)
  out <- matrix(NA_real_, length(tokens), width)
  faults <- vector("list", width)
  first <- rep(NA_integer_, width)
  for (j in seq_len(width)) {
    faults[[j]] <- field_faults(flat[, j], specs[[j]])
    out[, j] <- faults[[j]]$value
    first[j] <- which(!is.na(faults[[j]]$fault))[1L]
  }
  if (any(!is.na(first))) {
    row <- min(first, na.rm = TRUE)
    j <- which(first == row)[1L]
    read_abort(src, lines[row], faults[[j]]$fault[row],
               field_message(faults[[j]], row, flat[row, j], specs[[j]]))
  }
  out
}

id_field <- function(label, from, to, kind = "dimension") field(label, TRUE, from, to, kind = kind)
