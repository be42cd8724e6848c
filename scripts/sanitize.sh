#!/usr/bin/env bash
# Builds the program and its tests with AddressSanitizer (+UB) and/or
# ThreadSanitizer, each in a build folder of its own, and runs the chosen
# tests there; any report fails the run.
#   scripts/sanitize.sh [address|thread|both] [ctest regex] [targets...]
# Defaults: both sanitizers; the player, player panel and service tests; all
# targets. The suppression files (tests/tsan.supp, tests/lsan.supp) leave out
# only reports from inside the libraries that are not instrumented.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
KINDS="${1:-both}"
REGEX="${2:-^(test_player.*|playerharness_.*|test_service.*|test_videowidget.*)$}"
shift $(( $# > 2 ? 2 : $# )) || true
TARGETS=("$@")
JOBS="${JOBS:-$(nproc)}"
[ "$KINDS" = "both" ] && KINDS="address thread"

export ASAN_OPTIONS="${ASAN_OPTIONS:-halt_on_error=1:abort_on_error=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-halt_on_error=1:print_stacktrace=1}"

status=0
for kind in $KINDS; do
  dir="$ROOT/build-$kind"
  echo "== $kind: $dir"
  cmake -S "$ROOT" -B "$dir" -DZELVO_SANITIZE="$kind" -DZELVO_WERROR=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  if [ ${#TARGETS[@]} -gt 0 ]; then
    cmake --build "$dir" -j "$JOBS" --target "${TARGETS[@]}"
  else
    cmake --build "$dir" -j "$JOBS"
  fi
  if ! (cd "$dir" && ctest --output-on-failure -j "$JOBS" -R "$REGEX"); then
    status=1
  fi
done
exit $status
