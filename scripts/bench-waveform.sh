#!/bin/sh
# Times the waveform strip on a generated 2-hour WAV with 3,000 subtitles.
# Usage: scripts/bench-waveform.sh [build folder] [folder for the WAVs]
set -e
build=${1:-build}
shift 2>/dev/null || true
cmake --build "$build" --target bench_waveform -j6
exec "$build/bin/bench_waveform" "$@"
