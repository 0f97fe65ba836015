#!/bin/sh
# Builds what the benchmarks need and runs them: the whole program against the bare engine
# (start-up, memory, idle, size), the page round trip, the page answers, the page messages and their
# posting, and
# the long endurance run of the real window. Takes about half an hour; run it on an otherwise quiet
# machine. Not part of scripts/test.sh.
#
# The long fuzzing runs (fuzz: every fuzzer to 10 million executions, close to an hour with the
# three side by side) are run only when named: they look for faults, not figures.
#
#   scripts/bench.sh [whole|roundtrip|stream|micro|endurance|fuzz]...   (all but fuzz when none is named)
set -eu
cd "$(dirname "$0")/.."

parts=${*:-whole roundtrip stream micro endurance}
bench_build=
fuzz_build=
for part in $parts; do
    case "$part" in
    whole | roundtrip | stream | micro | endurance) bench_build=yes ;;
    fuzz) fuzz_build=yes ;;
    *)
        echo "unknown part: $part (whole, roundtrip, stream, micro, endurance or fuzz)" >&2
        exit 2
        ;;
    esac
done

scripts/setup.sh

BUILD=build-bench
if [ -n "$bench_build" ]; then
    # WebKitGTK's own minimal browser, the bare engine, comes with the engine's library package.
    MINIBROWSER=/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser
    if [ ! -x "$MINIBROWSER" ]; then
        echo "$MINIBROWSER is missing; it is part of the package libwebkit2gtk-4.1-0." >&2
        exit 1
    fi
    cmake -S . -B "$BUILD" -DKESTROVA_BENCH=ON -DCMAKE_BUILD_TYPE=Release >/dev/null
    cmake --build "$BUILD" -j3 --target kestrova kestrova_screen_probe kestrova_variant_shim \
        kestrova_bare_roundtrip kestrova_assets_bench kestrova_channel_bench kestrova_post_bench
fi

# The same build as the short fuzzing runs of scripts/test.sh.
FUZZ_BUILD=build-fuzz
if [ -n "$fuzz_build" ]; then
    cmake -S . -B "$FUZZ_BUILD" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKESTROVA_PROGRAM=OFF -DKESTROVA_FUZZ=ON \
        -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 >/dev/null
    cmake --build "$FUZZ_BUILD" -j3 --target kestrova_channel_fuzz request_path_fuzzer lookup_fuzzer
fi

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
    stream)
        echo "### Page calls while a local file streams in (bench/stream)"
        # On a session bus of its own, as the end-to-end tests run: the drop goes through the desktop.
        KESTROVA_PROGRAM="$BUILD/kestrova" dbus-run-session -- \
            python3 bench/stream/run.py "$BUILD/bench/roundtrip/kestrova_bare_roundtrip"
        ;;
    micro)
        echo "### Page answers (bench/assets)"
        "$BUILD/bench/assets/kestrova_assets_bench" --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
        echo "### Page messages (bench/channel)"
        "$BUILD/bench/channel/kestrova_channel_bench" --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
        echo "### Posting a message from the page (bench/post)"
        "$BUILD/bench/post/kestrova_post_bench"
        ;;
    endurance)
        echo "### Endurance: 100,000 page messages and 10,000 fetches (tests/e2e/test_endurance.py)"
        # On a session bus of its own, as the end-to-end tests run.
        program="$PWD/$BUILD/kestrova"
        (cd tests/e2e && KESTROVA_ENDURANCE=long KESTROVA_PROGRAM="$program" PYTHONDONTWRITEBYTECODE=1 \
            dbus-run-session -- python3 -m unittest -v test_endurance)
        ;;
    fuzz)
        echo "### Long fuzzing runs (bench/fuzz)"
        python3 bench/fuzz/run.py "$FUZZ_BUILD"
        ;;
    esac
done
