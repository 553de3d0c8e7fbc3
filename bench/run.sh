#!/usr/bin/env bash
# Installs nalto into build-r-lib/ and runs a whole-run benchmark script.
#   bash bench/run.sh cvrp [runs] [instance names...]
#   bash bench/run.sh tw [runs]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
script="${1:?which benchmark: cvrp or tw}"
shift
NALTO_SKIP_CPP_DEPS=1 bash "$root/scripts/install-deps.sh"
lib="$root/build-r-lib"
mkdir -p "$lib"
R CMD INSTALL --no-test-load --library="$lib" "$root" >/dev/null
runs="${1:-1000}"
shift || true
R_LIBS="$lib${R_LIBS:+:$R_LIBS}" Rscript "$root/bench/$script.R" "$root/../shared/instances" "$runs" "$@"
