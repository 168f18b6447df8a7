#!/usr/bin/env bash
# Builds everything with AddressSanitizer and UndefinedBehaviorSanitizer (gcc, Debug) in
# build-asan/ and runs the tests there, except the end-to-end tests on a display (Qt's D-Bus
# connection leaks there, not our code).
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/common.sh

ensure_packages "${BUILD_PACKAGES[@]}" "${TEST_PACKAGES[@]}"

cmake -S . -B build-asan -G Ninja -DCMAKE_CXX_COMPILER=g++ -DCMAKE_BUILD_TYPE=Debug \
    -DCMAKE_CXX_FLAGS="-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined" \
    -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" \
    -DCINDERMOOR_WERROR=ON -DCINDERMOOR_BUILD_TESTS=ON -DCINDERMOOR_BUILD_BENCHMARKS=OFF
cmake --build build-asan

# Leaks fail a test like any other error.
export ASAN_OPTIONS="detect_leaks=1${ASAN_OPTIONS:+:$ASAN_OPTIONS}"
export UBSAN_OPTIONS="print_stacktrace=1${UBSAN_OPTIONS:+:$UBSAN_OPTIONS}"
ctest --test-dir build-asan --output-on-failure --parallel "$(nproc)" --timeout 600 -E 'desktop_e2e|tray_e2e|access_e2e'
