#!/usr/bin/env bash
# Builds Cindermoor and starts it on the current display. Arguments are passed on, e.g.
# "Uninstall" or "<folder> JiaMi".
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/common.sh

ensure_packages "${BUILD_PACKAGES[@]}" "${RUN_PACKAGES[@]}"
build_all -DCINDERMOOR_BUILD_TESTS=OFF -DCINDERMOOR_BUILD_BENCHMARKS=OFF
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ "${1:-}" != "Uninstall" ]; then
    echo "Cindermoor is built (build/cindermoor), but there is no display to show its windows on:"
    echo "neither DISPLAY nor WAYLAND_DISPLAY is set. Run this command from a desktop session."
    exit 1
fi
exec build/cindermoor "$@"
