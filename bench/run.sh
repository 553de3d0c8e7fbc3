#!/usr/bin/env bash
# Installs nalto into build-r-lib/ and runs a whole-run benchmark script.
#   bash bench/run.sh cvrp [runs] [instance names...]
#   bash bench/run.sh tw [runs]
#   bash bench/run.sh solve [seconds] [seed] [instance names...]
#   bash bench/run.sh overhead [seconds] [instance names...]
#   bash bench/run.sh first [--quick] [--sets=...] [options] [instance names...]
#   bash bench/run.sh report [clients] [seconds]
#   bash bench/run.sh read [locations] [seed]
#   bash bench/run.sh readers [cases] [seed]
#   bash bench/run.sh soak [small solves] [500-client solves] [seed]
#   bash bench/run.sh rich [times] [seed] [instance names...]
#   bash bench/run.sh threads [seconds, comma-separated] [seed] [instance names...]
#   bash bench/run.sh fleet [seconds, comma-separated] [seeds, comma-separated] [--sets=...] [instance names...]
#   bash bench/run.sh large [--times=60,120,600] [--threads=1,2] [--seed=1] [--out=FILE] [names...]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
script="${1:?which benchmark: cvrp, tw, solve, overhead, first, report, read, readers, soak, rich, threads, fleet or large}"
shift
NALTO_SKIP_CPP_DEPS=1 NALTO_SKIP_DOC_DEPS=1 bash "$root/scripts/install-deps.sh"
lib="$root/build-r-lib"
mkdir -p "$lib"
R CMD INSTALL --no-test-load --library="$lib" "$root" >/dev/null
# first and large take options rather than a count: hand them over as given.
if [ "$script" = first ] || [ "$script" = large ]; then
  R_LIBS="$lib${R_LIBS:+:$R_LIBS}" Rscript "$root/bench/$script.R" "$root/../shared/instances" "$@"
  exit
fi
# The reporting and reading benchmarks and the soak make their own instances.
if [ "$script" = report ] || [ "$script" = read ] || [ "$script" = soak ]; then
  R_LIBS="$lib${R_LIBS:+:$R_LIBS}" exec Rscript "$root/bench/$script.R" "$@"
fi
# The full reader fuzz run: every case under 2 s.
if [ "$script" = readers ]; then
  mkdir -p "$root/bench/results"
  R_LIBS="$lib${R_LIBS:+:$R_LIBS}" exec Rscript "$root/tests/fuzz/read_fuzz.R" --cases "${1:-10000}" \
    --seed "${2:-1}" --slow 2 --out "$root/bench/results/read-fuzz"
fi
# Runs for cvrp and tw, seconds for solve and overhead.
default=1000
case "$script" in solve | overhead) default=10 ;; rich) default=engine,10,60 ;; threads) default=10,20 ;; fleet) default=10,60,120 ;; esac
runs="${1:-$default}"
shift || true
R_LIBS="$lib${R_LIBS:+:$R_LIBS}" Rscript "$root/bench/$script.R" "$root/../shared/instances" "$runs" "$@"
