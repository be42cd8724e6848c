#!/usr/bin/env bash
# Builds the Debian package zelvostudio_VERSION_ARCH.deb in build-deb/ (a
# release build for the prefix /usr) and prints its name. Install it with
#   sudo apt install ./build-deb/zelvostudio_*.deb
# BUILD_DIR may name another folder.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD_DIR="${BUILD_DIR:-$ROOT/build-deb}"
JOBS="$(nproc 2>/dev/null || echo 4)"

cmake -S "$ROOT" -B "$BUILD_DIR" -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
  -DCMAKE_SKIP_INSTALL_ALL_DEPENDENCY=ON ${CMAKE_ARGS:-}
# Only what the package carries; the tests are not built.
cmake --build "$BUILD_DIR" -j "$JOBS" --target zelvostudio zelvo-service softupdate zelvoicons zelvoservicemanual zelvomanual
(cd "$BUILD_DIR" && cpack -G DEB)
ls "$BUILD_DIR"/zelvostudio_*.deb
