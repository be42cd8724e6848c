#!/bin/sh
# Times the media-to-WAV conversion of a 10-minute video against one plain
# ffmpeg run. Usage: scripts/bench-convert.sh [build folder] [video] [rounds]
set -e
build=${1:-build}
shift 2>/dev/null || true
cmake --build "$build" --target bench_convert -j6
exec "$build/bin/bench_convert" "$@"
