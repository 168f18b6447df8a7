#!/usr/bin/env bash
# Builds Cindermoor with warnings as errors and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/common.sh

ensure_packages "${BUILD_PACKAGES[@]}" "${TEST_PACKAGES[@]}"
bash scripts/format.sh --check
build_all -DCINDERMOOR_BUILD_TESTS=ON -DCINDERMOOR_WERROR=ON
ctest --test-dir build --output-on-failure --parallel "$(nproc)" --timeout 300

# The Windows build: Qt and libsodium cross-built once into a cache outside the clone, the program,
# its zip and installer, then its tests and the program itself under Wine.
bash scripts/build-windows.sh --test

# The same tests under AddressSanitizer and UndefinedBehaviorSanitizer, then the fuzz targets.
bash scripts/sanitize.sh
bash scripts/fuzz.sh 45
