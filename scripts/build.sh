#!/usr/bin/env bash
# Configures and builds the viewer, its tests and benchmarks into build/.
# With LUMORA_SANITIZE=1: a build with AddressSanitizer, LeakSanitizer and
# UndefinedBehaviorSanitizer (no benchmarks) into build-sanitize/; with
# LUMORA_SANITIZE=thread: ThreadSanitizer into build-tsan/.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
jobs=${LUMORA_JOBS:-$(nproc)}
sanitize=${LUMORA_SANITIZE:-0}
if [[ "$sanitize" == 1 || "$sanitize" == thread ]]; then
  if [[ "$sanitize" == 1 ]]; then
    build=${LUMORA_BUILD_DIR:-$root/build-sanitize}
    flags="-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer"
  else
    build=${LUMORA_BUILD_DIR:-$root/build-tsan}
    flags="-fsanitize=thread"
  fi
  cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g" \
    -DCMAKE_CXX_FLAGS="$flags" -DCMAKE_EXE_LINKER_FLAGS="$flags" \
    -DLUMORA_BUILD_BENCHMARKS=OFF
else
  build=${LUMORA_BUILD_DIR:-$root/build}
  cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release
fi
cmake --build "$build" --parallel "$jobs"
