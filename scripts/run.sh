#!/usr/bin/env bash
# Builds Cindermoor and starts it. Arguments are passed on, e.g. "Uninstall" or "<folder> JiaMi".
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/common.sh

ensure_packages "${BUILD_PACKAGES[@]}" "${TEST_PACKAGES[@]}"
build_all
exec build/cindermoor "$@"
