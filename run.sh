#!/usr/bin/env bash
# Installs what is missing, builds, lays out the program folder, gives the JRA and local links demo data and
# the betting library a demo service folder when no folder is set for them (a folder that is set is never
# changed, also while it is missing), and starts Turfwright on its shipped data.
set -euo pipefail
cd "$(dirname "$0")"
# The program needs a display: said before anything is installed, built or laid out.
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ "${QT_QPA_PLATFORM:-}" != "offscreen" ]; then
  echo "No display found. Start Turfwright under a virtual display with:"
  echo "  xvfb-run -a ./run.sh"
  if ! command -v xvfb-run >/dev/null; then
    echo "xvfb-run comes with the Debian package xvfb, which ./deps.sh installs."
  fi
  exit 1
fi
./deps.sh fonts-noto-cjk
BUILD=${TWRT_BUILD_DIR:-build}
cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$BUILD" -j "$(nproc)" --target Turfwright TurfwrightService twrt_dbfiles jvgen
# Links with no folder set get demo link folders (JRA: the eight weeks before today; local: the four weeks and
# one betting account, codes in the README), serving their race days of today and tomorrow as real-time data
# (the JRA from Monday to Thursday its next Saturday); demo folders made earlier get the days of this run.
"$BUILD/tools/jvgen/jvgen" --demo
# A JRA betting library with no folder set gets a demo service folder with one account (codes in the README).
"$BUILD/tools/jvgen/jvgen" --ipat-demo
PROGRAM="$BUILD/Turfwright/Turfwright"
# A program folder named by TURFWRIGHT_HOME that is empty (or missing) gets the shipped database files.
if [ -n "${TURFWRIGHT_HOME:-}" ]; then
  mkdir -p "$TURFWRIGHT_HOME"
  if [ -z "$(ls -A "$TURFWRIGHT_HOME")" ]; then
    mkdir -p "$TURFWRIGHT_HOME/db"
    cp "$BUILD"/shipped-db/race.db "$BUILD"/shipped-db/racese.db "$BUILD"/shipped-db/code.db "$TURFWRIGHT_HOME/db/"
    echo "Laid out the program folder $TURFWRIGHT_HOME"
  fi
fi
exec "$PROGRAM" "$@"
