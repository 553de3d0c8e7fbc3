#!/usr/bin/env bash
# Installs nalto into build-r-lib/ and runs the CVRPLIB whole-run benchmark.
#   bash bench/cvrp.sh [runs] [instance names...]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
NALTO_SKIP_CPP_DEPS=1 bash "$root/scripts/install-deps.sh"
lib="$root/build-r-lib"
mkdir -p "$lib"
R CMD INSTALL --no-test-load --library="$lib" "$root" >/dev/null
runs="${1:-1000}"
shift || true
R_LIBS="$lib${R_LIBS:+:$R_LIBS}" Rscript "$root/bench/cvrp.R" "$root/../shared/instances" "$runs" "$@"
