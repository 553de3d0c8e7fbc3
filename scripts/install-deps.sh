#!/usr/bin/env bash
# Installs what building and testing nalto needs, skipping what is present.
# Uses R's configured CRAN mirror and Debian's packages.
#   NALTO_RUNTIME_ONLY=1   only what installing and running nalto needs
#                          (the demo): no test, documentation or C++ test tools
#   NALTO_SKIP_DOC_DEPS=1  no roxygen2, knitr, rmarkdown, pandoc or ggplot2
#   NALTO_SKIP_CPP_DEPS=1  no CMake or GoogleTest
# A package that cannot be installed is reported as such; a missing required
# one ends the script with an error, a missing suggested one is listed at
# the end (its tests then skip).
set -euo pipefail

have_r_pkg() { Rscript -e "quit(status = !requireNamespace('$1', quietly = TRUE))" >/dev/null 2>&1; }

log="$(mktemp)"
trap 'rm -f "$log"' EXIT
apt_updated=0
apt_install() {
  if [ "$apt_updated" = 0 ]; then apt-get update -qq >"$log" 2>&1 || true; apt_updated=1; fi
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "$@" >"$log" 2>&1
}
cran_install() {
  Rscript -e "install.packages('$1', quiet = TRUE)" >"$log" 2>&1 && have_r_pkg "$1"
}
# The last lines of the failed installer's output: why it failed.
why() { tail -n 3 "$log" | sed 's/^/    /' >&2; }

failed=()
# An R package from CRAN, else Debian; refused with its reason if neither works.
need_r_pkg() {
  have_r_pkg "$1" && return 0
  echo "Installing R package $1"
  cran_install "$1" || apt_install "r-cran-$1" && have_r_pkg "$1" && return 0
  echo "Install failed: required R package $1 (from CRAN and as r-cran-$1 from Debian)" >&2
  why
  exit 1
}
# A suggested R package: Debian first, where CRAN's compiles for long; with
# "cran", CRAN after it.
want_r_pkg() {
  have_r_pkg "$1" && return 0
  echo "Installing suggested R package $1"
  if apt_install "r-cran-$1" && have_r_pkg "$1"; then return 0; fi
  if [ "${2:-}" = cran ] && cran_install "$1"; then return 0; fi
  echo "Install failed: suggested R package $1 (as r-cran-$1 from Debian${2:+ and from CRAN})" >&2
  why
  failed+=("$1")
}
want_tool() {
  command -v "$1" >/dev/null 2>&1 && return 0
  echo "Installing $2"
  apt_install "$2" && return 0
  echo "Install failed: $2 from Debian" >&2
  why
  failed+=("$2")
}

runtime_only="${NALTO_RUNTIME_ONLY:-0}"
for pkg in cpp11 cli future; do need_r_pkg "$pkg"; done
if [ "$runtime_only" != 1 ]; then
  for pkg in testthat callr; do need_r_pkg "$pkg"; done
fi

# Generated documentation and the vignettes: roxygen2, knitr, rmarkdown and
# pandoc (Debian's builds install quickly; CRAN's compile for minutes).
if [ "$runtime_only" != 1 ] && [ "${NALTO_SKIP_DOC_DEPS:-0}" != 1 ]; then
  for pkg in roxygen2 knitr rmarkdown; do want_r_pkg "$pkg" cran; done
  want_tool pandoc pandoc
  # Suggested for the autoplot() methods: their test and R CMD check want it.
  want_r_pkg ggplot2
  # The street-network vignette's travel times (not in Debian; from CRAN in
  # about 2 minutes, once the headers its dependencies compile against are
  # there).
  if ! have_r_pkg dodgr; then
    for dev in libcurl4-openssl-dev libssl-dev libxml2-dev; do
      dpkg -s "$dev" >/dev/null 2>&1 || apt_install "$dev" || true
    done
    echo "Installing suggested R package dodgr"
    cran_install dodgr || { echo "Install failed: suggested R package dodgr (from CRAN)" >&2; why; failed+=(dodgr); }
  fi
fi

# Suggested for geographic data and clock times (Debian's sf brings GDAL,
# GEOS and PROJ; CRAN's compiles for long).
if [ "$runtime_only" != 1 ]; then
  want_r_pkg sf
  want_r_pkg hms
  # Inputs users bring: their tests check tibbles and data.tables in and out.
  want_r_pkg tibble
  want_r_pkg data.table
fi

if [ "$runtime_only" != 1 ] && [ "${NALTO_SKIP_CPP_DEPS:-0}" != 1 ]; then
  want_tool cmake cmake
  [ -f /usr/include/gtest/gtest.h ] || { apt_install libgtest-dev || { echo "Install failed: libgtest-dev from Debian" >&2; why; failed+=(libgtest-dev); }; }
  if [ "${NALTO_BENCHMARKS:-0}" = 1 ]; then
    [ -f /usr/include/benchmark/benchmark.h ] || apt_install libbenchmark-dev
  fi
fi

if [ "${#failed[@]}" -gt 0 ]; then
  echo "Not installed (see the failures above): ${failed[*]}; what needs them is skipped." >&2
fi
exit 0
