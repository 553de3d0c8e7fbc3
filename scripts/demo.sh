#!/usr/bin/env bash
# Sets up what is missing, installs nalto and solves the bundled example.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
NALTO_SKIP_CPP_DEPS=1 bash "$root/scripts/install-deps.sh"
lib="$root/build-r-lib"
mkdir -p "$lib"
R CMD INSTALL --no-test-load --library="$lib" "$root" >/dev/null
R_LIBS="$lib${R_LIBS:+:$R_LIBS}" Rscript "$root/inst/examples/demo.R"
