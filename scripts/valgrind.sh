#!/usr/bin/env bash
# Runs R tests under valgrind (memcheck) and reports the memory errors and
# the leaks: all "definitely lost" bytes, and those allocated from nalto.
# Exits non-zero on any memory error or any leak from nalto.
#
#   bash scripts/valgrind.sh [test file filter, a regular expression]
#
# The default runs a representative subset (the call frame, problem data,
# solution and persistence tests): the whole suite under valgrind takes
# hours. Pass "." for all of it.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
filter="${1:-call-frame|problem-data|solution|persist}"
NALTO_SKIP_CPP_DEPS=1 bash scripts/install-deps.sh
command -v valgrind >/dev/null 2>&1 || { apt-get update -qq; apt-get install -y -qq valgrind >/dev/null; }

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/lib" "$work/pkg"
cp -r DESCRIPTION NAMESPACE R src inst man tests "$work/pkg/"
find "$work/pkg/src" \( -name '*.o' -o -name '*.so' \) -delete
# Debug information and little inlining, for readable stacks.
echo "CXX20FLAGS = -g -O1" > "$work/Makevars"
MAKEFLAGS="-j${NALTO_JOBS:-$(nproc)}" R_MAKEVARS_USER="$work/Makevars" \
  R CMD INSTALL --no-test-load --library="$work/lib" "$work/pkg" > "$work/install.log" 2>&1 ||
  { tail -n 40 "$work/install.log"; exit 1; }

cat > "$work/run.R" <<EOF
library(testthat); library(nalto)
r <- as.data.frame(test_dir("$work/pkg/tests/testthat", package = "nalto",
                            load_package = "installed", reporter = "summary",
                            filter = "$filter", stop_on_failure = FALSE))
cat(sprintf("R tests: %d expectations, %d failed\n", sum(r\$nb), sum(r\$failed)))
EOF
echo "== R tests matching '$filter' under valgrind"
R_LIBS="$work/lib${R_LIBS:+:$R_LIBS}" R -d "valgrind --leak-check=full --num-callers=40 \
  --log-file=$work/valgrind.log" --vanilla --slave -f "$work/run.R" > "$work/r.log" 2>&1 || true
grep -E '^R tests:' "$work/r.log" || tail -n 30 "$work/r.log"

log="$work/valgrind.log"
errors="$(grep -oE 'ERROR SUMMARY: [0-9]+ errors' "$log" | grep -oE '[0-9]+' | tail -n 1)"
definitely="$(grep -E 'definitely lost:' "$log" | tail -n 1 | sed 's/.*definitely lost: //')"
# Loss records whose allocation stack passes through nalto.
nalto_leaks="$(awk '/are definitely lost in loss record/ { rec = $0; keep = 1; next }
                    keep && /nalto\.so/ { print rec; keep = 0 }
                    /^==[0-9]+== $/ { keep = 0 }' "$log")"
echo "memory errors: ${errors:-?}"
echo "definitely lost: ${definitely:-0 bytes}"
echo "definitely lost from nalto: $(printf '%s' "$nalto_leaks" | grep -c . || true) loss records"
if [ -n "$nalto_leaks" ] || [ "${errors:-1}" != 0 ]; then
  cp "$log" "${TMPDIR:-/tmp}/nalto-valgrind.log"
  echo "Full log: ${TMPDIR:-/tmp}/nalto-valgrind.log"
  printf '%s\n' "$nalto_leaks" | sed 's/^==[0-9]*== //' | head -n 20
  exit 1
fi
