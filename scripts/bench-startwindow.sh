#!/usr/bin/env bash
# Time from start to the painted start window with 1,000 listed projects (or
# the count given), in a fresh X server, five rounds.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BIN="${BUILD_DIR:-$ROOT/build}/tests/bench_startwindow"
for round in 1 2 3 4 5; do
  echo "round $round"
  QT_QPA_PLATFORM=xcb xvfb-run -a -s "-screen 0 1920x1080x24" "$BIN" "${1:-1000}"
done
