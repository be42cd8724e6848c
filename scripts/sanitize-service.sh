#!/usr/bin/env bash
# Builds the service library and its tests with ThreadSanitizer (or the
# sanitizer named as the first argument: thread, address) in a build folder
# of their own and runs the service tests there; any report fails the run.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
KIND="${1:-thread}"
BUILD="$ROOT/build-$KIND"
cmake -S "$ROOT" -B "$BUILD" -DZELVO_SANITIZE="$KIND" -DZELVO_WERROR=ON >/dev/null
cmake --build "$BUILD" -j "$(nproc)" --target zelvo-service test_serviceclient test_servicejob test_servicetool test_servicecalls
export TSAN_OPTIONS="halt_on_error=1 ${TSAN_OPTIONS:-}"
cd "$BUILD" && ctest --output-on-failure -R '^test_service'
