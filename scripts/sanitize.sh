#!/usr/bin/env bash
# Builds everything with AddressSanitizer and UndefinedBehaviorSanitizer (gcc, Debug) in
# build-asan/ and runs the tests there, except three end-to-end tests on a display (the desktop,
# the tray and the file managers, which start programs of their own).
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/common.sh

ensure_packages "${BUILD_PACKAGES[@]}" "${TEST_PACKAGES[@]}"

cmake -S . -B build-asan -G Ninja -DCMAKE_CXX_COMPILER=g++ -DCMAKE_BUILD_TYPE=Debug \
    -DCMAKE_CXX_FLAGS="-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined" \
    -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" \
    -DCINDERMOOR_WERROR=ON -DCINDERMOOR_BUILD_TESTS=ON -DCINDERMOOR_BUILD_BENCHMARKS=OFF
cmake --build build-asan

# Leaks fail a test like any other error, but for libdbus's own (Qt's connection to a bus on a
# real display): the suppressions go where an ordinary user's test run can read them too.
suppressions=$(mktemp /tmp/cindermoor-lsan-XXXXXX.supp)
trap 'rm -f "$suppressions"' EXIT
cp tests/lsan.supp "$suppressions"
chmod 644 "$suppressions"
export ASAN_OPTIONS="detect_leaks=1${ASAN_OPTIONS:+:$ASAN_OPTIONS}"
export LSAN_OPTIONS="suppressions=$suppressions${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
export CINDERMOOR_SANITIZED=1
export UBSAN_OPTIONS="print_stacktrace=1${UBSAN_OPTIONS:+:$UBSAN_OPTIONS}"
ctest --test-dir build-asan --output-on-failure --parallel "$(nproc)" --timeout 600 -E 'desktop_e2e|tray_e2e|access_e2e'
