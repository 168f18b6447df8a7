#!/usr/bin/env bash
# End to end with a tray host (Xvfb + openbox + trayer): minimise to the tray and back, the whole
# list locked from the tray menu while the window is hidden, and the uninstall mode answered in
# its own boxes. Optionally leaves screenshots of the options window, the folder browser and the
# tray menu.
#   tray_test.sh <path of the built cindermoor> [folder for screenshots]
set -euo pipefail

exe_built=$1
shots=${2:-}
extra_tools="trayer python3 xwininfo"
source "$(dirname "$0")/display_session.sh"

start_tray() {
    trayer --edge top --align right --widthtype request --height 24 >/dev/null 2>&1 &
    tray=$!
    pids+=($tray)
}
start_tray
wait_until 50 tray_shows || fail "the tray did not show"

list_states() {  # the decoded state of every row of the list file
    python3 - "$app/Image/Sub../Item.fli" <<'PY'
import sys
data = open(sys.argv[1], 'rb').read().split(b'\r\n')
print(' '.join(bytes(b ^ 0xF5 for b in data[i + 2]).decode('latin-1') for i in range(0, len(data) - 3, 4)))
PY
}
states_are() { [ "$(list_states 2>/dev/null)" = "$1" ]; }
no_tray_icon() { ! tray_icon >/dev/null; }
# Opens the tray menu with a right click on the icon; waits until it shows.
open_tray_menu() {
    local before
    before=$(visible_tool_windows)
    pointer_to $((ix + 8)) $((iy + 8))
    xdotool click 3
    menu=$(wait_until 30 tray_menu "$before") || fail "no tray menu"
}

"$app/cindermoor" -nosplash &
running=$!
pids+=($running)
type_into "$(wait_window 'Input Password')" tavrin
main=$(wait_window "Zelkor Cindermoor" "$main_width") || fail "no main window"
mkdir "$work/Music" "$work/Films"
"$app/cindermoor" "$work/Music" AppectList
"$app/cindermoor" "$work/Films" AppectList
wait_until 50 states_are "Decrypted Decrypted" || true
check test "$(list_states)" = "Decrypted Decrypted"

if [ -n "$shots" ]; then
    click_in "$main" 278 100   # Options
    options=$(wait_window "Options" 286) || fail "no options window"
    wait_settled "$options" || true
    import -window root "$work/full.png"
    convert "$work/full.png" -crop 330x230+475+395 "$shots/options-window.png"
    click_in "$options" 236 158  # Cancel
    wait_gone "Options" 286 || fail "options window stayed"
    click_in "$main" 150 100   # Add a folder
    browser=$(wait_window "Browse Folder" 393) || fail "no folder browser"
    wait_settled "$browser" || true
    import -window root "$work/full.png"
    convert "$work/full.png" -crop 440x410+420+310 "$shots/folder-browser.png"
    click_in "$browser" 340 342  # Cancel
    wait_gone "Browse Folder" 393 || fail "browser stayed"
fi

# Minimise to the tray: the window goes, the icon stays.
click_in "$main" 600 36
wait_gone "Zelkor Cindermoor" "$main_width" || fail "the window did not go to the tray"
echo "ok - minimised to the tray"

icon=$(tray_icon) || fail "no tray icon"
read -r ix iy <<< "$icon"
open_tray_menu
if [ -n "$shots" ]; then
    wait_settled "${menu%% *}" || true
    import -window root "$work/full.png"
    convert "$work/full.png" -crop 220x170+$((ix - 180))+0 "$shots/tray-menu.png" || true
fi
# "Encrypt All" is the third row: 21 px items, a 5 px separator.
pointer_to $((ix + 8 - 60)) $((iy + 8 + 36))
xdotool click 1
wait_until 50 states_are "Encrypted Encrypted" || true
check test "$(list_states)" = "Encrypted Encrypted"
check test -d "$work/Music.."
echo "ok - Encrypt All from the tray while hidden"

open_tray_menu
pointer_to $((ix + 8 - 60)) $((iy + 8 + 10))
xdotool click 1
wait_window "Zelkor Cindermoor" "$main_width" >/dev/null || fail "Show Window did not bring the window back"
find_window "Input Password" >/dev/null && fail "the password was asked again"
echo "ok - Show Window brought it back without a password"

# The tray host restarts: the icon comes back.
kill "$tray"
wait_until 30 no_tray_icon || fail "the icon outlived its tray"
start_tray
wait_until 50 tray_icon >/dev/null || fail "the icon did not come back to the new tray"
echo "ok - the icon came back when the tray host restarted"

# The uninstall mode (the uninstaller runs it once the tool has ended): its input box, then its
# message box.
kill "$running"
wait "$running" 2>/dev/null || true
"$app/cindermoor" Uninstall > "$app/log" 2>&1 &
uninstall=$!
box=$(wait_window "input password") || fail "no input box"
type_into "$box" tavrin
done_box=$(wait_window "Zelkor Cindermoor") || fail "no message box"
focus_window "$done_box" || true
xdotool key Return
wait_until 50 ended "$uninstall" || fail "the uninstall mode did not end"
check test -d "$work/Music"
check test -d "$work/Films"
check test ! -e "$app/Image/Sub.."
echo "ok - the uninstall mode restored the folders and removed the data"
echo "all tray checks passed"
