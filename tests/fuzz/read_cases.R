# Reader fuzz cases: mutated copies of the package's instance and solution
# files. A case is drawn from (seed, index) alone, so any case can be
# replayed in a fresh process. Sourced by read_child.R with nalto loaded.

extdata <- function(name) system.file("extdata", name, package = "nalto", mustWork = TRUE)

# The files mutated, the reader of each and its format for the oracle. A
# solution is read with the problem it is for or without one.
read_fixtures <- list(
  list(file = "tiny-n6.vrp", format = "vrplib"),
  list(file = "tiny-explicit.vrp", format = "vrplib"),
  list(file = "X-n101-k25.vrp", format = "vrplib"),
  list(file = "tiny-solomon.txt", format = "solomon"),
  list(file = "tiny-lilim.txt", format = "li_lim"),
  list(file = "tiny-n6.sol", format = "solution", instance = "tiny-n6.vrp"),
  list(file = "X-n101-k25.sol", format = "solution", instance = "X-n101-k25.vrp")
)

pick <- function(x) x[[sample.int(length(x), 1L)]]

# Numbers and not-numbers a token may become.
replacement_tokens <- c(
  "abc", "x", "", "NaN", "Inf", "-Inf", "NA", "-1", "0", "-0", "1e308", "-1e308", "1e400", "1e-400",
  "12345678901234567890", "99999999999999999999", "3.75", "0.5", "-2.25", "1.5e3", "0x10", "0X1F",
  "0x1p3", "2147483648", "4294967297", "9007199254740993", "1e15", "+7", ".5", "5.", "1,5", "1_000",
  "\u0665", "\uff15", "1e", "e5", "--1", "1.2.3", "TRUE"
)
huge_sizes <- c("2000000000", "200000000", "4294967297", "99999999999", "1e400", "1e308", "-5", "0",
                "2.5", "1e6", "1000001")

number_token <- "^[+-]?([0-9]+[.]?[0-9]*|[.][0-9]+)([eE][+-]?[0-9]+)?$"

# Lines of bytes without NUL (NULL otherwise), marked as bytes so that
# earlier mutations may have left them invalid.
lines_of <- function(bytes) {
  if (any(bytes == as.raw(0L))) return(NULL)
  lines <- strsplit(rawToChar(bytes), "\n", fixed = TRUE, useBytes = TRUE)[[1L]]
  Encoding(lines) <- "bytes"
  lines
}
bytes_of <- function(lines) charToRaw(paste0(paste(lines, collapse = "\n"), "\n"))

# Replaces one number token of a random line; gives the new lines and the
# line changed.
replace_token <- function(lines, token = NULL) {
  spots <- lapply(seq_along(lines), function(i) {
    m <- gregexpr("[^ \t]+", lines[i], useBytes = TRUE)[[1L]]
    if (m[1L] < 0L) return(NULL)
    words <- substring(lines[i], m, m + attr(m, "match.length") - 1L)
    keep <- grepl(number_token, words)
    if (!any(keep)) NULL else cbind(i, m[keep], attr(m, "match.length")[keep])
  })
  spots <- do.call(rbind, spots)
  if (is.null(spots)) return(NULL)
  s <- spots[sample.int(nrow(spots), 1L), ]
  if (is.null(token)) token <- pick(replacement_tokens)
  line <- lines[s[1L]]
  before <- substr(line, s[2L], s[2L] + s[3L] - 1L)
  lines[s[1L]] <- paste0(substr(line, 1L, s[2L] - 1L), token, substr(line, s[2L] + s[3L], nchar(line, "bytes")))
  list(lines = lines, line = s[1L], note = sprintf("line %d token %s -> '%s'", s[1L], before, token))
}

# Sets the size entry of a file: DIMENSION or VEHICLES of a VRPLIB file,
# the fleet of a Solomon file, K of a Li & Lim file.
huge_size <- function(lines, format) {
  value <- pick(huge_sizes)
  if (format == "vrplib") {
    key <- pick(c("DIMENSION", "DIMENSION", "VEHICLES"))
    at <- grep(paste0("^", key), lines)[1L]
    if (is.na(at)) {
      lines <- append(lines, paste(key, ":", value), after = 1L)
      return(list(lines = lines, line = 2L, note = paste(key, value, "added")))
    }
    lines[at] <- paste(key, ":", value)
    return(list(lines = lines, line = at, note = paste(key, value)))
  }
  if (format == "solomon") {
    at <- grep("^NUMBER", lines)[1L] + 1L
    lines[at] <- paste("  ", value, "  20")
  } else if (format == "li_lim") {
    at <- 1L
    lines[1L] <- paste(value, "10", "1", sep = "\t")
  } else {
    return(NULL)
  }
  list(lines = lines, line = at, note = paste("size", value))
}

# A line made about 1 MB long by repeating its tokens, or one long token.
long_line <- function(lines) {
  at <- sample.int(length(lines), 1L)
  size <- pick(c(5e5, 1e6, 1.2e6))
  unit <- trimws(lines[at])
  if (!nzchar(unit) || runif(1) < 0.2) unit <- "7"
  text <- if (runif(1) < 0.8) {
    paste(rep(unit, ceiling(size / (nchar(unit) + 1))), collapse = " ")
  } else {
    strrep("9", size)
  }
  lines[at] <- text
  list(lines = lines, note = sprintf("line %d made %d bytes long", at, nchar(text)))
}

insert_bytes <- function(bytes, new, at = sample.int(length(bytes) + 1L, 1L)) {
  c(bytes[seq_len(at - 1L)], new, bytes[seq_len(max(0L, length(bytes) - at + 1L)) + at - 1L])
}

# One mutation of the file's bytes: a list with the new bytes, a note and,
# for an edit of a single token, the line edited.
mutate_file <- function(bytes, format) {
  lines <- lines_of(bytes)
  kinds <- c("truncate", "nul", "bom", "cr", "noise", "utf8")
  if (!is.null(lines)) {
    kinds <- c(kinds, "delete", "duplicate", "swap", "token", "token", "token", "token", "token",
               "size", "long", "header")
  }
  kind <- pick(kinds)
  lf <- bytes == as.raw(10L)
  out <- tryCatch(switch(kind,
    truncate = {
      at <- sample.int(max(1L, length(bytes)), 1L) - 1L
      list(bytes = bytes[seq_len(at)], note = sprintf("cut after byte %d", at))
    },
    delete = {
      at <- sample.int(length(lines), 1L)
      list(lines = lines[-at], note = sprintf("line %d deleted", at))
    },
    duplicate = {
      at <- sample.int(length(lines), 1L)
      list(lines = append(lines, lines[at], after = at), note = sprintf("line %d twice", at))
    },
    swap = {
      at <- sample.int(length(lines), 2L)
      lines[at] <- lines[rev(at)]
      list(lines = lines, note = sprintf("lines %d and %d swapped", at[1L], at[2L]))
    },
    token = {
      edit <- replace_token(lines)
      if (!is.null(edit)) edit$single <- TRUE
      edit
    },
    size = huge_size(lines, format),
    nul = {
      at <- sample.int(length(bytes), 1L)
      list(bytes = if (runif(1) < 0.5) insert_bytes(bytes, as.raw(0L), at) else replace(bytes, at, as.raw(0L)),
           note = sprintf("NUL at byte %d", at))
    },
    bom = {
      bom <- pick(list(as.raw(c(0xef, 0xbb, 0xbf)), as.raw(c(0xff, 0xfe)), as.raw(c(0xfe, 0xff))))
      at <- if (runif(1) < 0.6) 1L else sample.int(length(bytes), 1L)
      list(bytes = insert_bytes(bytes, bom, at), note = sprintf("BOM %s at byte %d", paste(bom, collapse = ""), at))
    },
    cr = switch(pick(c("crlf", "lone", "mac")),
      crlf = {
        out <- rep(bytes, 1L + lf)
        out[cumsum(1L + lf)[lf] - 1L] <- as.raw(13L)
        list(bytes = out, note = "CRLF")
      },
      lone = {
        at <- sample.int(length(bytes), 1L)
        list(bytes = insert_bytes(bytes, as.raw(13L), at), note = sprintf("CR at byte %d", at))
      },
      mac = list(bytes = replace(bytes, lf, as.raw(13L)), note = "CR line ends")),
    long = long_line(lines),
    noise = {
      noise <- as.raw(sample.int(256L, sample.int(64L, 1L), replace = TRUE) - 1L)
      at <- sample.int(length(bytes), 1L)
      list(bytes = insert_bytes(bytes, noise, at), note = sprintf("%d noise bytes at byte %d", length(noise), at))
    },
    utf8 = {
      bad <- pick(list(as.raw(0xff), as.raw(0xc3), as.raw(c(0xed, 0xa0, 0x80)), as.raw(c(0xc0, 0xaf))))
      at <- sample.int(length(bytes), 1L)
      list(bytes = insert_bytes(bytes, bad, at), note = sprintf("invalid UTF-8 at byte %d", at))
    },
    header = {
      if (format == "vrplib") {
        at <- grep("^[A-Z_]+ *:", lines)
        at <- at[sample.int(length(at), 1L)]
        key <- sub(" *:.*$", "", lines[at])
        copy <- paste(key, ":", pick(c("99999999999", "2", "5", "EXPLICIT", "x")))
        list(lines = append(lines, copy, after = at), note = sprintf("line %d given again as '%s'", at, copy))
      } else {
        at <- sample.int(length(lines), 1L)
        list(lines = append(lines, lines[at], after = at), note = sprintf("line %d twice", at))
      }
    }
  ), error = function(e) NULL)
  if (is.null(out)) return(list(bytes = bytes, note = paste(kind, "(no change)")))
  if (is.null(out$bytes)) out$bytes <- bytes_of(out$lines)
  out$kind <- kind
  out
}

# Case i of a run: the fixture, the mutated bytes, how they were made and,
# for one edited token, its line.
draw_read_case <- function(seed, i) {
  set.seed((seed * 100003 + i) %% .Machine$integer.max)
  fixture <- pick(read_fixtures)
  bytes <- readBin(extdata(fixture$file), "raw", 1e7)
  notes <- character()
  count <- pick(c(1L, 1L, 1L, 1L, 2L, 3L))
  single <- NA_integer_
  for (k in seq_len(count)) {
    m <- mutate_file(bytes, fixture$format)
    bytes <- m$bytes
    notes <- c(notes, m$note)
    single <- if (count == 1L && isTRUE(m$single)) as.integer(m$line) else NA_integer_
  }
  list(fixture = fixture, bytes = bytes, note = paste(notes, collapse = "; "), single_line = single,
       convention = pick(c("dimacs", "hierarchical")), with_problem = runif(1) < 0.7)
}
