#!/usr/bin/env bash
# Installs what is missing, builds, and runs the whole suite under the offscreen platform.
# With --sanitize first it builds into build-sanitize (or $TWRT_SANITIZE_BUILD_DIR) with AddressSanitizer,
# its leak check and UndefinedBehaviorSanitizer, and runs the suite there: any finding fails its test.
# TWRT_JOBS sets its jobs (default: one per processor).
set -euo pipefail
cd "$(dirname "$0")"
# The windows' layout test measures texts in the CJK font the program runs with (as ./run.sh installs it); the real X
# server tests also run the main window under the window managers of the usual desktops.
TEST_PKGS="fonts-noto-cjk xfwm4 mutter kwin-x11 kwin-style-breeze dbus-daemon"
if [ "${1:-}" = "--sanitize" ]; then
  shift
  ./deps.sh $TEST_PKGS
  BUILD=${TWRT_SANITIZE_BUILD_DIR:-build-sanitize}
  JOBS=${TWRT_JOBS:-$(nproc)}
  cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTWRT_BENCH=OFF \
    -DCMAKE_CXX_FLAGS="-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer" \
    -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" >/dev/null
  cmake --build "$BUILD" -j "$JOBS"
  export QT_QPA_PLATFORM=offscreen
  export ASAN_OPTIONS=detect_leaks=1:halt_on_error=1:check_initialization_order=1
  export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
  # A leak inside a system library the X11 platform loads (the real X server test) is not ours.
  export LSAN_OPTIONS=suppressions=$PWD/tests/lsan.supp
  exec ctest --test-dir "$BUILD" --output-on-failure -j "$JOBS" "$@"
fi
./deps.sh $TEST_PKGS
BUILD=${TWRT_BUILD_DIR:-build}
cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$BUILD" -j "$(nproc)"
export QT_QPA_PLATFORM=offscreen
ctest --test-dir "$BUILD" --output-on-failure -j "$(nproc)" "$@"
