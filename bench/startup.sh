#!/usr/bin/env bash
# Start-up benchmark: the whole process, from exec to its first visible window, for the tool
# (-nosplash, up to the password window), a bare Qt window program, and the tool's two start-up
# windows built from plain Qt widgets (no pictures, none of the tool's start-up), in interleaved
# runs on an Xvfb display with openbox. Prints medians of time, peak memory (VmHWM) and steady
# memory (VmRSS once the window shows), and the tool's ratios to both.
#   bench/startup.sh [build folder] [runs]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
runs=${2:-11}
exe_built=$build/cindermoor
bare=$build/bench/bare_window
plain=$build/bench/plain_windows
timer=$build/bench/first_window_timer
for built in "$exe_built" "$bare" "$plain" "$timer"; do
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

: > "$work/tool" ; : > "$work/bare" ; : > "$work/plain"
"$app/cindermoor" -nosplash >/dev/null 2>&1 & first=$!  # first start: registry, password file, memo
wait_window "Input Password" >/dev/null || fail "no password window"
kill "$first"; wait "$first" 2>/dev/null || true
for _ in $(seq "$runs"); do
    measure "Input Password" "$app/cindermoor" -nosplash >> "$work/tool"
    measure "Bare Window" "$bare" >> "$work/bare"
    measure "Input Password" "$plain" "$app" >> "$work/plain"
done

column() { awk -v c="$2" '{print $c}' "$work/$1" | median; }
report() {
    local what=$1 column=$2 unit=$3
    local tool bare plain
    tool=$(column tool "$column")
    bare=$(column bare "$column")
    plain=$(column plain "$column")
    printf '%-22s tool %7s   bare window %7s (ratio %.2f)   plain windows %7s (ratio %.2f) %s\n' "$what" \
        "$tool" "$bare" "$(echo "$tool / $bare" | bc -l)" "$plain" "$(echo "$tool / $plain" | bc -l)" "$unit"
}
echo "start-up benchmark: medians of $runs interleaved runs on $DISPLAY"
report "to the password window" 1 ms
report "peak memory (VmHWM)" 2 kB
report "steady memory (VmRSS)" 3 kB
