#!/usr/bin/env bash
# Start-up benchmark: the whole process, from exec to its first visible window, for the tool
# (-nosplash, up to the password window) and a bare Qt window program, in interleaved runs on an
# Xvfb display with openbox. Prints medians and ratios of time, peak memory (VmHWM) and steady
# memory (VmRSS once the window shows).
#   bench/startup.sh [build folder] [runs]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
runs=${2:-11}
exe_built=$build/cindermoor
bare=$build/bench/bare_window
timer=$build/bench/first_window_timer
for built in "$exe_built" "$bare" "$timer"; do
    [ -x "$built" ] || { echo "build first: $built is needed"; exit 1; }
done
source tests/e2e/display_session.sh

# Starts a program, waits for a visible window of this title, prints "milliseconds hwm_kb rss_kb".
# The timer follows the X server's events: polling with xdotool (about 9 ms a try here) would
# round every figure up by that much and compete for the same two cores.
measure() {
    "$timer" "$@" || fail "no window: $*"
}

median() { sort -n | awk '{a[NR]=$1} END {print (NR % 2) ? a[(NR + 1) / 2] : (a[NR / 2] + a[NR / 2 + 1]) / 2}'; }

: > "$work/tool" ; : > "$work/bare"
"$app/cindermoor" -nosplash >/dev/null 2>&1 & first=$!  # first start: registry, password file, memo
wait_window "Input Password" >/dev/null || fail "no password window"
kill "$first"; wait "$first" 2>/dev/null || true
for _ in $(seq "$runs"); do
    measure "Input Password" "$app/cindermoor" -nosplash >> "$work/tool"
    measure "Bare Window" "$bare" >> "$work/bare"
done

report() {
    local what=$1 column=$2 unit=$3
    local tool base
    tool=$(awk -v c="$column" '{print $c}' "$work/tool" | median)
    base=$(awk -v c="$column" '{print $c}' "$work/bare" | median)
    printf '%-34s %8s %s   bare Qt window %8s %s   ratio %.2f\n' "$what" "$tool" "$unit" "$base" "$unit" \
        "$(echo "$tool / $base" | bc -l)"
}
echo "start-up benchmark: medians of $runs interleaved runs on $DISPLAY"
report "to the visible password window" 1 ms
report "peak memory (VmHWM)" 2 kB
report "steady memory (VmRSS)" 3 kB
