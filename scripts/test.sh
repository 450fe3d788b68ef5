#!/usr/bin/env bash
# Sets up what is missing, builds, and runs every test (headless).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${LUMORA_BUILD_DIR:-$root/build}
"$root/scripts/install-deps.sh"
"$root/scripts/build.sh"
export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}
cd "$build"
ctest --output-on-failure --parallel "${LUMORA_JOBS:-$(nproc)}" "$@"
