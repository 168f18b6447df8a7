#!/usr/bin/env bash
# Builds Cindermoor and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/common.sh

ensure_packages "${BUILD_PACKAGES[@]}" "${TEST_PACKAGES[@]}"
build_all

# The windows are not built yet; until they are, there is nothing to start.
echo
echo "Cindermoor's core (folder list, locking engine, password file) is built and tested."
echo "The windows come in a later version: there is no program to start yet."
echo "Run 'scripts/test.sh' to run the tests, or build/bench/store_bench for the benchmarks."
