#!/usr/bin/env bash
# Installs what is missing, builds, then runs every test; exits non-zero on
# any failure. In CI (CI=true) warnings are errors.
set -euo pipefail
if [ "${CI:-}" = "true" ]; then
  CMAKE_ARGS="${CMAKE_ARGS:-} -DZELVO_WERROR=ON"
fi
source "$(dirname "${BASH_SOURCE[0]}")/setup.sh"
cd "$BUILD_DIR"
ctest --output-on-failure -j "$JOBS" "$@"
