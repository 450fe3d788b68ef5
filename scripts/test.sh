#!/usr/bin/env bash
# Sets up what is missing, builds, and runs every test (headless).
# LUMORA_SANITIZE=1 runs them in the sanitizer build (see build.sh); the first
# report of AddressSanitizer, LeakSanitizer or UndefinedBehaviorSanitizer
# fails the test.  LUMORA_SANITIZE=thread does the same in the ThreadSanitizer
# build, with the suppressions of scripts/tsan.supp (reports from inside Qt and
# GLib only).  CI runs all three.  Arguments go to ctest,
# e.g. -R 'sectiongrids|sectionwork'.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"
"$root/scripts/build.sh"
if [[ "${LUMORA_SANITIZE:-0}" == 1 ]]; then
  build=${LUMORA_BUILD_DIR:-$root/build-sanitize}
  export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0:halt_on_error=1:detect_stack_use_after_return=1:strict_init_order=1}
  export UBSAN_OPTIONS=${UBSAN_OPTIONS:-halt_on_error=1:print_stacktrace=1}
  export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$root/scripts/lsan.supp:print_suppressions=0}
elif [[ "${LUMORA_SANITIZE:-0}" == thread ]]; then
  build=${LUMORA_BUILD_DIR:-$root/build-tsan}
  export TSAN_OPTIONS=${TSAN_OPTIONS:-suppressions=$root/scripts/tsan.supp:halt_on_error=1}
else
  build=${LUMORA_BUILD_DIR:-$root/build}
fi
export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}
cd "$build"
ctest --output-on-failure --parallel "${LUMORA_JOBS:-$(nproc)}" "$@"
