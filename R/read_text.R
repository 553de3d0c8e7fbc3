# What every reader shares: the source and its errors, the file's lines and
# tokens, and decimal numbers read exactly. A reader refuses a malformed
# file with an error of class "nalto_error_read" (and a subclass per kind of
# fault) naming the file, and the line at fault in the condition's `line`
# field. Refusing any file takes time linear in its size: messages quote at
# most a short piece of a line.

reader_source <- function(path, format, call) {
  if (!is.character(path) || length(path) != 1L || is.na(path)) {
    abort("{.arg path} must be a single file name.",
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
  abort(c("Cannot read {src$format} file {.file {src$path}}.", x = "{where}"),
                 class = c(paste0("nalto_error_read_", kind), "nalto_error_read", "nalto_error"),
                 file = src$path, line = as.integer(line), call = src$call, parent = parent)
}

# A piece of file text as a message shows it: quoted, control characters
# escaped, cut after `width` characters.
quoted <- function(text, width = 60L) {
  Encoding(text) <- "UTF-8"
  if (nchar(text, type = "chars") > width) text <- paste0(substr(text, 1L, width), "...")
  encodeString(text, quote = "'")
}

shown <- function(value) {
  if (is.finite(value) && value == trunc(value) && abs(value) <= 2^53) return(sprintf("%.0f", value))
  format(value, digits = 15L)
}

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
  if (is.na(size)) read_abort(src, NA, "file", "The file cannot be read.")
  if (size > .Machine$integer.max) read_abort(src, NA, "memory", "The file is larger than 2 GB.")
  bytes <- tryCatch(readBin(path, "raw", n = size), error = function(e) {
    read_abort(src, NA, "file", "The file cannot be read.", parent = e)
  })
  if (length(bytes) >= 3L && identical(bytes[1:3], as.raw(c(0xef, 0xbb, 0xbf)))) bytes <- bytes[-(1:3)]
  nul <- which(bytes == as.raw(0L))[1L]
  if (!is.na(nul)) {
    line <- sum(bytes[seq_len(nul - 1L)] == as.raw(10L)) + 1L
    read_abort(src, line, "encoding", "The file holds a NUL byte: it is not a text file.")
  }
  # Bytes first: the lines are checked as UTF-8 before any text function
  # reads them.
  text <- if (length(bytes)) strsplit(rawToChar(bytes), "\n", fixed = TRUE, useBytes = TRUE)[[1L]]
          else character()
  bad <- which(!validUTF8(text))[1L]
  if (!is.na(bad)) read_abort(src, bad, "encoding", "The line is not UTF-8 text.")
  Encoding(text) <- "UTF-8"
  text <- trimmed(text)
  list(text = text, tokens = tokens_of(text))
}

trimmed <- function(text) {
  sub(paste0(blank, "+$"), "", sub(paste0("^", blank, "+"), "", text, perl = TRUE), perl = TRUE)
}

# Tokens of each trimmed line. A regular expression split, and a global
# substitution in characters of a non-ASCII line, take time quadratic in a
# line's tokens; byte-wise and fixed ones are linear, and right for UTF-8
# text with ASCII separators.
tokens_of <- function(text) {
  spaced <- gsub(paste0(blank, "+"), " ", text, perl = TRUE, useBytes = TRUE)
  strsplit(spaced, " ", fixed = TRUE, useBytes = TRUE)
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
  plain <- grepl("^-?[0-9]{1,15}$", tokens, perl = TRUE, useBytes = TRUE)
  out$value[plain] <- as.numeric(tokens[plain]) * 10^shift
  out$decimal[plain] <- out$whole[plain] <- TRUE
  rest <- which(!plain)
  rest <- rest[grepl(decimal_pattern, tokens[rest], perl = TRUE, useBytes = TRUE)]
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
  significant[zero] <- "0"
  value <- as.numeric(paste0(substr(significant, 1L, pmax(keep, 1L)), "e", sprintf("%.0f", scaled)))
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

# Values of tokens for a field, with the first token (if any) the field
# cannot hold.
field_check <- function(tokens, rule) {
  d <- decimals(tokens, rule$shift)
  v <- d$value
  high <- if (rule$below) v >= rule$max else v > rule$max
  ok <- d$decimal & (d$whole | !rule$whole) & is.finite(v) & v >= rule$min & !high
  d$first <- which(!ok %in% TRUE)[1L]
  d
}

# Refuses token i of a checked field, found on `line`.
field_abort <- function(src, line, token, check, i, rule) {
  scaled <- function(x) shown(x / 10^rule$shift)
  label <- paste(rule$label, quoted(token))
  if (!check$decimal[i]) read_abort(src, line, "not_numeric", paste(label, "is not a decimal number."))
  if (rule$whole && !check$whole[i]) {
    unit <- if (rule$shift == 0L) "" else paste(" in units of", shown(10^-rule$shift))
    read_abort(src, line, rule$kind, sprintf("%s is not a whole number%s.", label, unit))
  }
  if (!is.finite(check$value[i])) read_abort(src, line, rule$kind, paste(label, "is too large."))
  range <- if (rule$below) sprintf("from %s to below %s", scaled(rule$min), scaled(rule$max))
           else if (is.finite(rule$min) && is.finite(rule$max))
             sprintf("from %s to %s", scaled(rule$min), scaled(rule$max))
           else if (is.finite(rule$min)) paste("at least", scaled(rule$min))
           else paste("at most", scaled(rule$max))
  read_abort(src, line, rule$kind, sprintf("%s must be %s.", label, range))
}

# Values of tokens that all hold one field; refuses the first bad token.
field_values <- function(src, tokens, lines, rule) {
  check <- field_check(tokens, rule)
  i <- check$first
  if (!is.na(i)) field_abort(src, lines[i], tokens[i], check, i, rule)
  check$value
}

# Rows of a table, one field rule per column: a matrix of their values.
# Refuses the first row, in file order, with the wrong number of fields or
# a bad value. A short row is taken as a cut-off file.
field_rows <- function(src, tokens, lines, rules, what) {
  width <- length(rules)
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
  checks <- vector("list", width)
  for (j in seq_len(width)) {
    checks[[j]] <- field_check(flat[, j], rules[[j]])
    out[, j] <- checks[[j]]$value
  }
  first <- vapply(checks, function(check) check$first, 0L)
  if (any(!is.na(first))) {
    row <- min(first, na.rm = TRUE)
    j <- which(first == row)[1L]
    field_abort(src, lines[row], flat[row, j], checks[[j]], row, rules[[j]])
  }
  out
}

id_field <- function(label, from, to, kind = "dimension") field(label, TRUE, from, to, kind = kind)
