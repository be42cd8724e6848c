#!/usr/bin/env bash
# Builds chosen tests with AddressSanitizer (+UB) and ThreadSanitizer, each in
# a build folder of its own, and runs them.
#   scripts/sanitize.sh [address|thread|both] [ctest regex] [targets...]
# Defaults: both, the player tests (queues, clocks, headless harness).
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
KINDS="${1:-both}"
REGEX="${2:-^(test_playerqueue|test_playerclock|playerharness_.*)$}"
shift $(( $# > 2 ? 2 : $# )) || true
TARGETS=("$@")
if [ ${#TARGETS[@]} -eq 0 ]; then
  TARGETS=(test_playerqueue test_playerclock playerharness)
fi
JOBS="${JOBS:-$(nproc)}"
[ "$KINDS" = "both" ] && KINDS="address thread"

status=0
for kind in $KINDS; do
  dir="$ROOT/build-$kind"
  echo "== $kind: $dir"
  cmake -S "$ROOT" -B "$dir" -DZELVO_SANITIZE="$kind" -DZELVO_WERROR=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  cmake --build "$dir" -j "$JOBS" --target "${TARGETS[@]}"
  # halt_on_error makes any report fail the test; the SDL and driver
  # libraries are not instrumented, so only our code is judged.
  export ASAN_OPTIONS="${ASAN_OPTIONS:-halt_on_error=1:abort_on_error=1}"
  export UBSAN_OPTIONS="${UBSAN_OPTIONS:-halt_on_error=1:print_stacktrace=1}"
  export TSAN_OPTIONS="${TSAN_OPTIONS:-halt_on_error=1:second_deadlock_stack=1:suppressions=$ROOT/scripts/tsan.supp}"
  if ! (cd "$dir" && ctest --output-on-failure -R "$REGEX"); then
    status=1
  fi
done
exit $status
