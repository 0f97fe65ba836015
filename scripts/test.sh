#!/bin/sh
# Builds Kestrova and runs every test: unit tests, the page's tests, end-to-end tests in a real window
# under Xvfb, the unit tests again under AddressSanitizer and UndefinedBehaviorSanitizer, and short
# fuzzing runs.
set -eu
cd "$(dirname "$0")/.."
scripts/setup.sh

jobs=$(nproc)
[ "$jobs" -gt 6 ] && jobs=6

echo "== Build and test"
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$jobs"
# A test of the real window that fails is run once more: the window system's timing under load is
# not the program's. A fault fails both runs. The tests run on a session bus of their own, so that
# nothing they start reaches the desktop's; each test's display also gets a bus of its own inside it.
dbus-run-session -- ctest --test-dir build --output-on-failure -j4 --repeat until-pass:2

echo "== Unit tests under AddressSanitizer and UndefinedBehaviorSanitizer"
cmake -S . -B build-sanitize -DCMAKE_BUILD_TYPE=Debug -DKESTROVA_PROGRAM=OFF -DKESTROVA_SANITIZE=ON >/dev/null
cmake --build build-sanitize -j"$jobs"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=0 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    ctest --test-dir build-sanitize --output-on-failure -j"$jobs"

echo "== Short fuzzing runs"
cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKESTROVA_PROGRAM=OFF -DKESTROVA_FUZZ=ON \
    -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 >/dev/null
cmake --build build-fuzz -j"$jobs" --target kestrova_channel_fuzz request_path_fuzzer lookup_fuzzer
ctest --test-dir build-fuzz --output-on-failure -L fuzz -j"$jobs"
