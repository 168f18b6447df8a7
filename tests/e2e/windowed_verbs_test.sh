#!/usr/bin/env bash
# End to end on a real X display: `cindermoor <folder> JiaMi|JieMi` behind the password window
# ends as on the terminal: what was not done is said in a box, and the exit status is 1.
#   windowed_verbs_test.sh <path of the built cindermoor>
set -euo pipefail

exe_built=$1
source "$(dirname "$0")/display_session.sh"

# Runs one request, types the password and closes every box that comes; prints
# "<exit status> <boxes closed>".
request() {
    local tool window box status=0 closed=0
    "$app/cindermoor" "$1" "$2" -nosplash &
    tool=$!
    pids+=("$tool")
    window=$(wait_window "Input Password" 296) || { echo "no-window 0"; return 0; }
    type_into "$window" tavrin
    wait_until 100 ended_closing_boxes "$tool" || true
    kill "$tool" 2>/dev/null && echo "the tool did not end" >&2
    wait "$tool" || status=$?
    echo "$status $closed"
}
# Closes the box that shows, if one does; succeeds once the tool has ended.
ended_closing_boxes() {
    local box
    ended "$1" && return 0
    box=$(first_box) || return 1
    focus_window "$box" || true
    xdotool key Return
    closed=$((closed + 1))
    wait_until 30 box_gone "$box" || true
    return 1
}
box_gone() { ! boxes | grep -qx "$1"; }

diary=$work/home/Diary
mkdir -p "$diary"

expect "an unknown folder to unlock: one box, status 1" test "$(request "$work/home/Missing" JieMi)" = "1 1"
expect "an unknown folder to lock: one box, status 1" test "$(request "$work/home/Missing" JiaMi)" = "1 1"
expect "a lock: no box, status 0" test "$(request "$diary" JiaMi)" = "0 0"
expect "the folder is locked" test -d "$diary.."
mkdir "$diary"  # takes the name back: the unlock is refused
expect "a refused unlock: one box, status 1" test "$(request "$diary" JieMi)" = "1 1"
expect "the folder stays locked" test -d "$diary.."
rmdir "$diary"
expect "an unlock: no box, status 0" test "$(request "$diary" JieMi)" = "0 0"
expect "the folder is open" test -d "$diary"

echo "# $passed passed, $failed failed"
[ "$failed" -eq 0 ] || fail "$failed windowed-request checks failed"
echo "all windowed-request checks passed"
