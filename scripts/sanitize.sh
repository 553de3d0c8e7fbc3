#!/usr/bin/env bash
# Runs the hardening checks under AddressSanitizer and UndefinedBehaviorSanitizer:
# the C++ unit tests, then the R package built with the same flags, loaded
# into an ordinary R with libasan preloaded, running the testthat tests, the
# fuzz harness of the registered routines, a bounded run of the reader
# fuzz harness and a bounded run of the solve fuzz. Any sanitizer report
# fails its step; the script exits non-zero when a step fails.
#
#   bash scripts/sanitize.sh [fuzz cases, default 3000] [fuzz seed, default 1]
#
# NALTO_SANITIZE_STEPS selects steps (default "cpp threads r fuzz readers
# solve"; "threads" runs the tests of the search on several threads under
# ThreadSanitizer);
# NALTO_READ_FUZZ_CASES sets the reader cases (default 300; the full run is
# bench/run.sh readers), NALTO_SOLVE_FUZZ_CASES the solve cases (default
# 500). The fuzz faults and error counts are kept in NALTO_FUZZ_OUT
# (default build-fuzz/).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
fuzz_cases="${1:-3000}"
fuzz_seed="${2:-1}"
steps="${NALTO_SANITIZE_STEPS:-cpp threads r fuzz readers solve}"
read_cases="${NALTO_READ_FUZZ_CASES:-300}"
solve_cases="${NALTO_SOLVE_FUZZ_CASES:-500}"
jobs="${NALTO_JOBS:-$(nproc)}"
bash scripts/install-deps.sh

work="${NALTO_SANITIZE_DIR:-$(mktemp -d)}"
[ -n "${NALTO_SANITIZE_DIR:-}" ] || trap 'rm -rf "$work"' EXIT
mkdir -p "$work"

# float-cast-overflow is not part of "undefined" in GCC; it catches costs
# and penalties that do not fit their integer type.
flags="-fsanitize=address,undefined,float-cast-overflow -fno-omit-frame-pointer -fno-sanitize-recover=undefined,float-cast-overflow"
libasan="$(${CXX:-g++} -print-file-name=libasan.so)"
# R leaks by design, so no leak checks in R; a report aborts the process.
# An allocation too large to serve throws std::bad_alloc, as it does
# unsanitized, instead of aborting: the library turns it into a message.
export ASAN_OPTIONS="detect_leaks=0:abort_on_error=1:allocator_may_return_null=1"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1:abort_on_error=1"
failed=()

if [[ " $steps " == *" cpp "* ]]; then
  echo "== C++ unit tests, sanitized"
  cmake -S . -B "$work/build" -DCMAKE_BUILD_TYPE=Debug -DNALTO_SANITIZE=ON >/dev/null
  cmake --build "$work/build" -j"$jobs" >/dev/null
  # Leak checks work here: the test binary is instrumented throughout.
  if ASAN_OPTIONS="${ASAN_OPTIONS/detect_leaks=0/detect_leaks=1}" \
      "$work/build/trova_tests" --gtest_brief=1 > "$work/cpp.log" 2>&1; then
    tail -n 2 "$work/cpp.log"
  else
    tail -n 60 "$work/cpp.log"
    failed+=("C++ unit tests")
  fi
fi

if [[ " $steps " == *" threads "* ]]; then
  echo "== C++ tests of the threaded search, ThreadSanitizer"
  cmake -S . -B "$work/build-tsan" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_CXX_FLAGS="-fsanitize=thread" -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=thread" >/dev/null
  cmake --build "$work/build-tsan" -j"$jobs" --target trova_tests >/dev/null
  if TSAN_OPTIONS="halt_on_error=1" "$work/build-tsan/trova_tests" --gtest_brief=1 \
      --gtest_filter='ParallelSearch*' > "$work/tsan.log" 2>&1; then
    tail -n 2 "$work/tsan.log"
  else
    tail -n 60 "$work/tsan.log"
    failed+=("threaded search under ThreadSanitizer")
  fi
fi

if [[ " $steps " == *" r "* || " $steps " == *" fuzz "* || " $steps " == *" readers "* ||
      " $steps " == *" solve "* ]]; then
  echo "== R package, sanitized build"
  lib="$work/r-lib"
  mkdir -p "$lib" "$work/pkg"
  # A copy, so that the sanitized objects stay out of the source tree.
  cp -r DESCRIPTION NAMESPACE R src inst man tests "$work/pkg/"
  find "$work/pkg/src" \( -name '*.o' -o -name '*.so' \) -delete
  cat > "$work/Makevars" <<EOF
CXX20FLAGS = -g -O1 $flags
PKG_LIBS = $flags
EOF
  NALTO_KEEP_SYMBOLS=1 MAKEFLAGS="-j$jobs" R_MAKEVARS_USER="$work/Makevars" \
    R CMD INSTALL --no-test-load --library="$lib" "$work/pkg" > "$work/install.log" 2>&1 ||
    { tail -n 40 "$work/install.log"; exit 1; }
  sanitized_r() {
    NALTO_SANITIZED=1 LD_PRELOAD="$libasan" R_LIBS="$lib${R_LIBS:+:$R_LIBS}" "$@"
  }

  if [[ " $steps " == *" r "* ]]; then
    echo "== R tests, sanitized"
    # test-memory measures the process size, which ASan's quarantine inflates;
    # scripts/valgrind.sh covers what it guards.
    if (cd "$work/pkg/tests/testthat" && sanitized_r Rscript -e '
        library(testthat); library(nalto)
        r <- as.data.frame(test_dir(".", package = "nalto", load_package = "installed",
                                    reporter = "summary", stop_on_failure = FALSE,
                                    filter = "memory", invert = TRUE))
        cat(sprintf("R tests: %d expectations, %d failed, %d errors\n",
                    sum(r$nb), sum(r$failed), sum(r$error)))
        quit(status = any(r$failed > 0 | r$error))') > "$work/r.log" 2>&1; then
      tail -n 1 "$work/r.log"
    else
      tail -n 60 "$work/r.log"
      failed+=("R tests")
    fi
  fi

  if [[ " $steps " == *" fuzz "* ]]; then
    echo "== Fuzz harness, sanitized: $fuzz_cases cases, seed $fuzz_seed"
    if sanitized_r Rscript tests/fuzz/fuzz.R --calls "$fuzz_cases" --seed "$fuzz_seed" \
        --out "${NALTO_FUZZ_OUT:-$root/build-fuzz}"; then :; else
      failed+=("fuzz harness")
    fi
  fi

  if [[ " $steps " == *" readers "* ]]; then
    echo "== Reader fuzz harness, sanitized: $read_cases cases, seed $fuzz_seed"
    # Hangs are what this run looks for; the 2 s bound per case belongs to
    # the full, unsanitized run.
    if sanitized_r Rscript tests/fuzz/read_fuzz.R --cases "$read_cases" --seed "$fuzz_seed" \
        --slow 5 --out "${NALTO_FUZZ_OUT:-$root/build-fuzz}/readers"; then :; else
      failed+=("reader fuzz harness")
    fi
  fi

  if [[ " $steps " == *" solve "* ]]; then
    echo "== Solve fuzz, sanitized: $solve_cases cases, seed $fuzz_seed"
    # The solves are short, but sanitized code runs several times slower:
    # a call gets 120 s before it counts as hung.
    if sanitized_r Rscript tests/fuzz/solve_fuzz.R --cases "$solve_cases" --seed "$fuzz_seed" \
        --timeout 120 --out "${NALTO_FUZZ_OUT:-$root/build-fuzz}/solve"; then :; else
      failed+=("solve fuzz")
    fi
  fi
fi

if [ "${#failed[@]}" -gt 0 ]; then
  echo "Sanitizer job failed: ${failed[*]}"
  exit 1
fi
echo "Sanitizer job passed."
