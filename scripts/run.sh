#!/usr/bin/env bash
# Sets up what is missing, builds, and starts Lumora Viewer.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"
"$root/scripts/build.sh"
exec "${LUMORA_BUILD_DIR:-$root/build}/bin/LumoraViewer"
