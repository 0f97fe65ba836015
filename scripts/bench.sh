#!/bin/sh
# Builds what the benchmarks need and runs them all: the whole program against the bare engine
# (start-up, memory, idle, size), the page round trip, the page answers and the page messages.
# Takes about half an hour; run it on an otherwise quiet machine. Not part of scripts/test.sh.
#
#   scripts/bench.sh [whole|roundtrip|micro]...   (all three when none is named)
set -eu
cd "$(dirname "$0")/.."
scripts/setup.sh

# WebKitGTK's own minimal browser, the bare engine, comes with the engine's library package.
MINIBROWSER=/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser
if [ ! -x "$MINIBROWSER" ]; then
    echo "$MINIBROWSER is missing; it is part of the package libwebkit2gtk-4.1-0." >&2
    exit 1
fi

BUILD=build-bench
cmake -S . -B "$BUILD" -DKESTROVA_BENCH=ON -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$BUILD" -j3 --target kestrova kestrova_screen_probe kestrova_variant_shim \
    kestrova_bare_roundtrip kestrova_assets_bench kestrova_channel_bench

parts=${*:-whole roundtrip micro}
for part in $parts; do
    case "$part" in
    whole)
        echo "### The whole program against MiniBrowser (bench/whole)"
        python3 bench/whole/run.py "$BUILD"
        ;;
    roundtrip)
        echo "### Page round trip (bench/roundtrip)"
        KESTROVA_PROGRAM="$BUILD/kestrova" python3 bench/roundtrip/run.py "$BUILD/bench/roundtrip/kestrova_bare_roundtrip"
        ;;
    micro)
        echo "### Page answers (bench/assets)"
        "$BUILD/bench/assets/kestrova_assets_bench" --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
        echo "### Page messages (bench/channel)"
        "$BUILD/bench/channel/kestrova_channel_bench" --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
        ;;
    *)
        echo "unknown part: $part (whole, roundtrip or micro)" >&2
        exit 2
        ;;
    esac
done
