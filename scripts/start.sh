#!/bin/sh
# Builds Kestrova and starts it; without a display, on a virtual one.
set -eu
cd "$(dirname "$0")/.."
if [ -z "${DISPLAY:-}" ]; then
    echo "No display found: running Kestrova on a virtual display (Xvfb)."
fi
scripts/setup.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build --target kestrova -j"$(nproc)" >/dev/null
if [ -n "${DISPLAY:-}" ]; then
    exec ./build/kestrova "$@"
fi
exec xvfb-run -a -s "-screen 0 1600x1000x24" sh -c 'openbox >/dev/null 2>&1 & exec ./build/kestrova "$@"' kestrova "$@"
