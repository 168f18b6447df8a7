#!/usr/bin/env bash
# The long versions of the reliability checks (CI runs shorter ones).
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/common.sh

ensure_packages "${BUILD_PACKAGES[@]}" "${TEST_PACKAGES[@]}"
build_all -DCINDERMOOR_BUILD_TESTS=ON
build/tests/kill_harness build/tests/kill_driver --kills "${KILLS:-300}" --folders 1000
QT_QPA_PLATFORM=offscreen build/tests/ui_tests --gtest_filter='TwoProcess*'
bash scripts/fuzz.sh "${FUZZ_SECONDS:-600}"
