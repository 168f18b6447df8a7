#!/usr/bin/env bash
# End to end on a real X display (Xvfb + openbox + trayer): the change-password road as a person
# takes it, a configured default password named on the first-start banner and accepted, and Close
# from the tray during the start-up pause, which ends the tool before the password step.
#   password_windows_test.sh <path of the built cindermoor> [folder for screenshots]
set -euo pipefail

exe_built=$1
shots=${2:-}
extra_tools="trayer xwininfo"
source "$(dirname "$0")/display_session.sh"

user_file=$app/Image/Sub../User.1V1
password_window() { wait_window "Input Password" 296; }
# Clicks at a point of a window, relative to its top-left corner.
click_in() {
    local geometry
    geometry=$(xdotool getwindowgeometry "$1" | awk '/Position/ {print $2}')
    xdotool mousemove $((${geometry%,*} + $2)) $((${geometry#*,} + $3)) sleep 0.2 click 1
}
start_tool() {
    "$app/cindermoor" "$@" &
    tool=$!
    pids+=("$tool")
}
stop_tool() {
    kill "$tool" 2>/dev/null || true
    wait_exit "$tool" || fail "the tool did not end"
}
# Logs in with a password; succeeds when the main window takes over.
logs_in_with() {
    type_into "$(password_window)" "$1"
    wait_gone "Input Password" 296 && find_window "Zelkor Cindermoor" 672 >/dev/null
}
# From the password window: Change..., then old, new and confirmation typed as a person types
# them (Tab between the fields, Enter at the end).
change_password() {
    local window
    window=$(password_window) || fail "no password window"
    click_in "$window" 60 142  # Change...
    window=$(wait_window "Change Password" 334) || return 1
    xdotool windowactivate --sync "$window" >/dev/null 2>&1 || true
    sleep 0.2
    xdotool type --delay 30 "$1"; xdotool key Tab
    xdotool type --delay 30 "$2"; xdotool key Tab
    xdotool type --delay 30 "$3"; xdotool key Return
}
close_box() {
    local box
    box=$(wait_box) || return 1
    xdotool windowactivate --sync "$box" >/dev/null 2>&1 || true
    xdotool key Return
    for _ in $(seq 30); do [ -z "$(boxes)" ] && return 0; sleep 0.1; done
    return 1
}

# 1. A configured default password is named on the banner and accepted.
printf '[security]\r\nDefaultPassword=opensesame\r\n' > "$app/Cindermoor_option.ini"
start_tool -nosplash
window=$(password_window) || fail "no password window"
sleep 0.4
if [ -n "$shots" ]; then
    import -window "$window" "$shots/password-window-opensesame.png" || true
fi
expect "a fresh install takes the configured default password" logs_in_with opensesame
stop_tool

# 2. The change-password road.
before=$(sha256sum < "$user_file")
start_tool -nosplash
expect "Change... opens the change-password window with its fields" change_password wrong Ember42 Ember42
expect "a wrong old password is refused with a box" close_box
expect "the password window comes back" eval "password_window >/dev/null"
expect "the refused change left the password file alone" test "$(sha256sum < "$user_file")" = "$before"

expect "a second opening takes typed input as well" change_password opensesame Ember42 Ember43
expect "a confirmation that differs is refused with a box" close_box
expect "the mismatch left the password file alone" test "$(sha256sum < "$user_file")" = "$before"

expect "old, new and confirmation change the password" change_password opensesame Ember42 Ember42
expect "no box after a change" test -z "$(sleep 0.5; boxes)"
expect "the password file was rewritten" test "$(sha256sum < "$user_file")" != "$before"
type_into "$(password_window)" opensesame
expect "the old password is now wrong" close_box
expect "the new password logs in" logs_in_with Ember42
stop_tool

start_tool -nosplash
change_password Ember42 "" "" || fail "no change-password window"
expect "an empty new password is taken" wait_gone "Change Password" 334
expect "the empty password logs in" logs_in_with ""
stop_tool

# 3. Close from the tray during the start-up pause (the first run's is four seconds).
trayer --edge top --align right --widthtype request --height 24 >/dev/null 2>&1 &
pids+=($!)
rm -f "$app/Cindermoor_option.ini" "$user_file"
rm -rf "$XDG_CONFIG_HOME/Cindermoor"  # the registry: this is a first run again
start_tool
wait_window "Zelkor Cindermoor" 672 >/dev/null || fail "no main window in the pause"
icon=""
for _ in $(seq 50); do
    icon=$(xwininfo -root -tree | awk '/\("cindermoor"/ && $(NF-1) ~ /^(16|22|24|32)x(16|22|24|32)\+/ {print $NF}' | head -1)
    [ -n "$icon" ] && break
    sleep 0.1
done
[ -n "$icon" ] || fail "no tray icon"
files_now() { find "$app" "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" -printf '%p %s %T@\n' 2>/dev/null | LC_ALL=C sort; }
files_before=$(files_now)
( while kill -0 "$tool" 2>/dev/null; do find_window "Input Password" 296 && break; sleep 0.02; done ) > "$work/seen" &
watcher=$!
known=$(xwininfo -root -tree | awk '/\("cindermoor"/ {print $1}')
rest=${icon#+}
xdotool mousemove $((${rest%%+*} + 8)) $((${rest#*+} + 8)) sleep 0.3 click 3
menu=""
for _ in $(seq 30); do
    menu=$(xwininfo -root -tree | awk '/\("cindermoor"/ {print $1, $(NF-1), $NF}' | { grep -v -F -w -e "$known" || true; } \
        | awk '{split($2, s, "[x+]"); if (s[2] >= 60) print s[1], s[2], $3}' | head -1)
    [ -n "$menu" ] && break
    sleep 0.1
done
[ -n "$menu" ] || fail "no tray menu"
read -r width height place <<< "$menu"
place=${place#+}
# Close is the last item (21 px high, above a 1 px border).
xdotool mousemove $((${place%%+*} + width / 2)) $((${place#*+} + height - 11)) sleep 0.2 click 1
closed_at=$SECONDS
expect "Close in the pause ends the tool" wait_exit "$tool"
expect "at once, not after the pause" test $((SECONDS - closed_at)) -le 2
wait "$watcher" || true
expect "no password window was shown" test ! -s "$work/seen"
expect "no file was written after Close" test "$(files_now)" = "$files_before"

echo "# $passed passed, $failed failed"
[ "$failed" -eq 0 ] || fail "$failed password-window checks failed"
echo "all password-window checks passed"
