#!/usr/bin/env bash
# Installs what is missing, builds, lays out the program folder, gives the JRA link demo data when it has
# no folder yet, and starts Turfwright on its shipped data.
set -euo pipefail
cd "$(dirname "$0")"
./deps.sh fonts-noto-cjk
BUILD=${TWRT_BUILD_DIR:-build}
cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$BUILD" -j "$(nproc)" --target Turfwright TurfwrightService twrt_dbfiles jvgen
# A new user's JRA link gets a demo link folder: the eight weeks before today, generated once.
"$BUILD/tools/jvgen/jvgen" --demo
PROGRAM="$BUILD/Turfwright/Turfwright"
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ "${QT_QPA_PLATFORM:-}" != "offscreen" ]; then
  echo "No display found. Start Turfwright under a virtual display with:"
  echo "  xvfb-run -a ./run.sh"
  exit 1
fi
exec "$PROGRAM" "$@"
