#!/usr/bin/env bash
# Formats every C++ source file with clang-format, or with --check only reports the files whose
# layout differs (and fails then).
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/common.sh

ensure_packages clang-format
mapfile -t files < <(git ls-files '*.cpp' '*.h')
if [ "${1:-}" = "--check" ]; then
    clang-format --dry-run --Werror "${files[@]}"
    echo "format check: ${#files[@]} files as clang-format lays them out"
else
    clang-format -i "${files[@]}"
fi
