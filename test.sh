#!/usr/bin/env bash
# Installs what is missing, builds, and runs the whole suite under the offscreen platform.
set -euo pipefail
cd "$(dirname "$0")"
# The windows' layout test measures texts in the CJK font the program runs with (as ./run.sh installs it).
./deps.sh fonts-noto-cjk
BUILD=${TWRT_BUILD_DIR:-build}
cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$BUILD" -j "$(nproc)"
export QT_QPA_PLATFORM=offscreen
ctest --test-dir "$BUILD" --output-on-failure -j "$(nproc)" "$@"
