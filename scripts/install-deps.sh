#!/usr/bin/env bash
# Installs what building and testing nalto needs, skipping what is present.
# Uses R's configured CRAN mirror and Debian's packages.
set -euo pipefail

have_r_pkg() { Rscript -e "quit(status = !requireNamespace('$1', quietly = TRUE))" >/dev/null 2>&1; }

apt_updated=0
apt_install() {
  if [ "$apt_updated" = 0 ]; then apt-get update -qq; apt_updated=1; fi
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "$@" >/dev/null
}

for pkg in cpp11 testthat cli callr future.apply; do
  if ! have_r_pkg "$pkg"; then
    echo "Installing R package $pkg"
    Rscript -e "install.packages('$pkg', quiet = TRUE)" || true
    have_r_pkg "$pkg" || apt_install "r-cran-$pkg"
  fi
done

# Generated documentation and the vignette: roxygen2, knitr, rmarkdown and
# pandoc (Debian's builds install quickly; CRAN's compile for minutes).
if [ "${NALTO_SKIP_DOC_DEPS:-0}" != 1 ]; then
  for pkg in roxygen2 knitr rmarkdown; do
    have_r_pkg "$pkg" || apt_install "r-cran-$pkg" || Rscript -e "install.packages('$pkg', quiet = TRUE)"
  done
  command -v pandoc >/dev/null 2>&1 || apt_install pandoc
  # Suggested for the autoplot() methods: their test and R CMD check want it.
  have_r_pkg ggplot2 || apt_install r-cran-ggplot2 || echo "ggplot2 not installed: autoplot tests skip"
fi

# Suggested for geographic data and clock times: their tests skip without
# them (Debian's sf brings GDAL, GEOS and PROJ; CRAN's compiles for long).
have_r_pkg sf || apt_install r-cran-sf || echo "sf not installed: geographic tests skip"
have_r_pkg hms || apt_install r-cran-hms || echo "hms not installed: hms tests skip"

if [ "${NALTO_SKIP_CPP_DEPS:-0}" != 1 ]; then
  command -v cmake >/dev/null 2>&1 || apt_install cmake
  [ -f /usr/include/gtest/gtest.h ] || apt_install libgtest-dev
  if [ "${NALTO_BENCHMARKS:-0}" = 1 ]; then
    [ -f /usr/include/benchmark/benchmark.h ] || apt_install libbenchmark-dev
  fi
fi
