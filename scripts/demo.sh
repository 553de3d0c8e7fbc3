#!/usr/bin/env bash
# Sets up what is missing, installs nalto, solves the bundled instance X-n101-k25
# and saves the plot of the best solution as nalto-solution.png (or the path given).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
# Compile on every core unless the caller chose otherwise.
export MAKEFLAGS="${MAKEFLAGS:--j$(nproc)}"
# Only what installing and running nalto needs: no test or documentation tools.
NALTO_RUNTIME_ONLY=1 bash "$root/scripts/install-deps.sh"
lib="$root/build-r-lib"
mkdir -p "$lib"
R CMD INSTALL --no-test-load --library="$lib" "$root" >/dev/null
R_LIBS="$lib${R_LIBS:+:$R_LIBS}" Rscript "$root/inst/examples/demo.R" "${1:-$root/nalto-solution.png}"
