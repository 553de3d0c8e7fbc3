#!/usr/bin/env bash
# Sets up what is missing, then runs every test: the C++ unit tests (CMake,
# GoogleTest, ctest) and the R package check (R CMD build, R CMD check with
# the testthat tests). Exits non-zero when any test fails.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
# The package compiles on every core (R CMD build and check each compile it).
export MAKEFLAGS="${MAKEFLAGS:--j$(nproc)}"
bash scripts/install-deps.sh

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

echo "== C++ unit tests"
cmake -S . -B "$work/build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$work/build" -j"$(nproc)" >/dev/null
set +e
(cd "$work/build" && ctest --output-on-failure -j"$(nproc)") > "$work/ctest.log" 2>&1
ctest_status=$?
set -e

echo "== Generated documentation"
# man/ and NAMESPACE must be what roxygen2 makes of the R sources.
mkdir -p "$work/docs"
git -C "$root" ls-files -z | (cd "$root" && xargs -0 cp --parents -t "$work/docs")
(cd "$work/docs" && Rscript -e 'roxygen2::roxygenise(roclets = c("rd", "namespace"), load_code = roxygen2::load_source)' >/dev/null 2>&1)
docs_status=0
if ! diff -r "$root/man" "$work/docs/man" || ! diff "$root/NAMESPACE" "$work/docs/NAMESPACE"; then
  echo "man/ or NAMESPACE is out of date: run roxygen2::roxygenise()"
  docs_status=1
fi

echo "== R package check"
(cd "$work" && R CMD build "$root" >/dev/null)
tarball="$(ls "$work"/nalto_*.tar.gz)"
set +e
(cd "$work" && NOT_CRAN=true _R_CHECK_FORCE_SUGGESTS_=false R CMD check --no-manual "$tarball") > "$work/check.log" 2>&1
check_status=$?
set -e
grep -E '^\* checking|^Status:|ERROR|WARNING|NOTE' "$work/check.log" | grep -v '\.\.\. OK$' || true
if grep -qE '^Status: .*(ERROR|WARNING)' "$work/check.log"; then
  check_status=1
fi
testlog="$work/nalto.Rcheck/tests/testthat.Rout"
[ -f "$testlog" ] || testlog="$work/nalto.Rcheck/tests/testthat.Rout.fail"
if [ "$check_status" != 0 ]; then
  cat "$work/check.log"
  [ -f "$testlog" ] && tail -n 60 "$testlog"
fi

echo "== Summaries"
[ -f "$testlog" ] && grep -E '^\[ FAIL [0-9]+ \| WARN [0-9]+ \| SKIP [0-9]+ \| PASS [0-9]+ \]' "$testlog" | tail -n 1
[ "$ctest_status" = 0 ] || grep -vE '^\s+[0-9]+/[0-9]+ Test +#[0-9]+: .* Passed' "$work/ctest.log"
tail -n 3 "$work/ctest.log" | grep -vE '^\s*$' | grep -E 'tests passed|Total Test time' || true

[ "$ctest_status" = 0 ] && [ "$check_status" = 0 ] && [ "$docs_status" = 0 ]
