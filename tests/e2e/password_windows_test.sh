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
    wait_gone "Input Password" 296 && find_window "Zelkor Cindermoor" "$main_width" >/dev/null
}
# From the password window: Change..., then old, new and confirmation typed as a person types
# them (Tab between the fields, Enter at the end).
change_password() {
    local window
    window=$(password_window) || fail "no password window"
    click_in "$window" 60 142  # Change...
    window=$(wait_window "Change Password" 334) || return 1
    focus_window "$window" || true
    xdotool type --delay 30 "$1"; xdotool key Tab
    xdotool type --delay 30 "$2"; xdotool key Tab
    xdotool type --delay 30 "$3"; xdotool key Return
}
close_box() {
    local box
    box=$(wait_box) || return 1
    focus_window "$box" || true
    xdotool key Return
    wait_no_box
}

# 1. A configured default password is named on the banner and accepted.
printf '[security]\r\nDefaultPassword=opensesame\r\n' > "$app/Cindermoor_option.ini"
start_tool -nosplash
window=$(password_window) || fail "no password window"
if [ -n "$shots" ]; then
    wait_settled "$window" || true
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
# The change is done once its window has gone and the password window is back; a box about it
# would be up by then.
changed_quietly() { wait_gone "Change Password" 334 && password_window >/dev/null && no_box; }
expect "no box after a change" changed_quietly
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
wait_window "Zelkor Cindermoor" "$main_width" >/dev/null || fail "no main window in the pause"
icon=$(wait_until 50 tray_icon) || fail "no tray icon"
read -r ix iy <<< "$icon"
files_now() { find "$app" "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" -printf '%p %s %T@\n' 2>/dev/null | LC_ALL=C sort; }
files_before=$(files_now)
# Watches, until the tool ends, for a password window however briefly it shows (a fiftieth of a
# second between looks).
( while kill -0 "$tool" 2>/dev/null; do find_window "Input Password" 296 && break; sleep 0.02; done ) > "$work/seen" &
watcher=$!
known=$(visible_tool_windows)
pointer_to $((ix + 8)) $((iy + 8))
xdotool click 3
menu=$(wait_until 30 tray_menu "$known") || fail "no tray menu"
read -r _ width height mx my <<< "$menu"
# Close is the last item (21 px high, above a 1 px border).
pointer_to $((mx + width / 2)) $((my + height - 11))
xdotool click 1
closed_at=$SECONDS
expect "Close in the pause ends the tool" wait_exit "$tool"
expect "at once, not after the pause" test $((SECONDS - closed_at)) -le 2
wait "$watcher" || true
expect "no password window was shown" test ! -s "$work/seen"
expect "no file was written after Close" test "$(files_now)" = "$files_before"

echo "# $passed passed, $failed failed"
[ "$failed" -eq 0 ] || fail "$failed password-window checks failed"
echo "all password-window checks passed"
