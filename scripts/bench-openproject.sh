#!/usr/bin/env bash
# Opening a 2-hour, 3,000-subtitle project in the editor: time to the table
# and to the waveform, peak and settled resident memory; in a fresh X server.
# Usage: scripts/bench-openproject.sh [folder for the generated files]
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD="${BUILD_DIR:-$ROOT/build}"
cmake --build "$BUILD" --target bench_openproject -j6 >/dev/null
QT_QPA_PLATFORM=xcb xvfb-run -a -s "-screen 0 1920x1080x24" "$BUILD/tests/bench_openproject" "$@"
