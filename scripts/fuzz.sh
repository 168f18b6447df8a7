#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (in build-fuzz/) and runs each for a while on a copy of
# its committed seed corpus. Usage: scripts/fuzz.sh [seconds-per-target] (default 60).
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/common.sh

seconds="${1:-60}"
case "$seconds" in
    ''|*[!0-9]*) echo "usage: $0 [seconds-per-target]" >&2; exit 2 ;;
esac

ensure_packages cmake ninja-build g++ pkg-config libsodium-dev clang libclang-rt-14-dev

# The windows are not fuzzed: the build needs neither Qt nor the tests.
cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
    -DCINDERMOOR_FUZZ=ON -DCINDERMOOR_BUILD_TESTS=OFF -DCINDERMOOR_BUILD_BENCHMARKS=OFF \
    -DCINDERMOOR_BUILD_UI=OFF
cmake --build build-fuzz

targets=(fuzz_list_file fuzz_options_file fuzz_ini fuzz_registry fuzz_handoff fuzz_command_line)
failed=()
summary=()
for target in "${targets[@]}"; do
    # A fresh copy each run: new inputs found here must not change the committed corpus.
    corpus="build-fuzz/corpus-run/$target"
    artifacts="build-fuzz/artifacts/$target/"
    rm -rf "$corpus" "$artifacts"
    mkdir -p "$corpus" "$artifacts"
    cp -R "fuzz/corpus/$target/." "$corpus/"
    log="build-fuzz/$target.log"

    echo "== $target: ${seconds}s"
    status=0
    "build-fuzz/fuzz/$target" -max_total_time="$seconds" -rss_limit_mb=2048 -timeout=10 \
        -print_final_stats=1 -artifact_prefix="$artifacts" "$corpus" >"$log" 2>&1 || status=$?

    executions=$(sed -n 's/^stat::number_of_executed_units: *\([0-9][0-9]*\).*/\1/p' "$log" | tail -n 1)
    # Slow units are reported too, but only these prefixes are failures.
    crashes=$(find "$artifacts" -type f \( -name 'crash-*' -o -name 'leak-*' -o -name 'timeout-*' -o -name 'oom-*' \) | wc -l)
    if [ "$status" -ne 0 ] && [ "$crashes" -eq 0 ]; then
        crashes=1  # it died without writing an artifact
    fi
    line="fuzz $target: ${executions:-unknown} executions, $crashes crashes"
    summary+=("$line")
    echo "$line"
    if [ "$status" -ne 0 ] || [ "$crashes" -ne 0 ] || [ -z "$executions" ]; then
        failed+=("$target")
        tail -n 60 "$log"
        find "$artifacts" -type f -exec echo "input kept: {}" \;
    fi
done

echo
printf '%s\n' "${summary[@]}"
if [ ${#failed[@]} -ne 0 ]; then
    echo "fuzzing found problems in: ${failed[*]}" >&2
    exit 1
fi
