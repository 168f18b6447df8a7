#!/usr/bin/env bash
# End to end with a tray host (Xvfb + openbox + trayer): minimise to the tray and back, the whole
# list locked from the tray menu while the window is hidden, and the uninstall mode answered in
# its own boxes. Optionally leaves screenshots of the options window, the folder browser and the
# tray menu.
#   tray_test.sh <path of the built cindermoor> [folder for screenshots]
set -euo pipefail

exe_built=$1
shots=${2:-}
extra_tools="trayer python3"
source "$(dirname "$0")/display_session.sh"

start_tray() {
    trayer --edge top --align right --widthtype request --height 24 >/dev/null 2>&1 &
    tray=$!
    pids+=($tray)
}
start_tray
sleep 0.5

# Clicks at a point of a window, relative to its top-left corner.
click_in() {
    local geometry x y
    geometry=$(xdotool getwindowgeometry "$1" | awk '/Position/ {print $2}')
    x=$(( ${geometry%,*} + $2 )); y=$(( ${geometry#*,} + $3 ))
    xdotool mousemove "$x" "$y" sleep 0.2 click "${4:-1}"
}
tray_icon() {  # where the tray host shows our icon: our one window of an icon's size (its name is Qt's)
    xwininfo -root -tree | awk '/: \("cindermoor" / && $0 ~ / (22x22|24x24|16x16|32x32)\+/ {print $NF}' | head -1
}
list_states() {  # the decoded state of every row of the list file
    python3 - "$app/Image/Sub../Item.fli" <<'PY'
import sys
data = open(sys.argv[1], 'rb').read().split(b'\r\n')
print(' '.join(bytes(b ^ 0xF5 for b in data[i + 2]).decode('latin-1') for i in range(0, len(data) - 3, 4)))
PY
}

"$app/cindermoor" -nosplash &
running=$!
pids+=($running)
type_into "$(wait_window 'Input Password')" tavrin
main=$(wait_window "Zelkor Cindermoor" 672) || fail "no main window"
mkdir "$work/Music" "$work/Films"
"$app/cindermoor" "$work/Music" AppectList
"$app/cindermoor" "$work/Films" AppectList
for _ in $(seq 50); do [ "$(list_states 2>/dev/null)" = "Decrypted Decrypted" ] && break; sleep 0.1; done
check test "$(list_states)" = "Decrypted Decrypted"

if [ -n "$shots" ]; then
    click_in "$main" 278 100   # Options
    options=$(wait_window "Options" 286) || fail "no options window"
    sleep 0.4
    import -window root "$work/full.png"
    convert "$work/full.png" -crop 330x230+475+395 "$shots/options-window.png"
    click_in "$options" 236 158  # Cancel
    wait_gone "Options" 286 || fail "options window stayed"
    click_in "$main" 150 100   # Add a folder
    browser=$(wait_window "Browse Folder" 393) || fail "no folder browser"
    sleep 0.6
    import -window root "$work/full.png"
    convert "$work/full.png" -crop 440x410+420+310 "$shots/folder-browser.png"
    click_in "$browser" 340 342  # Cancel
    wait_gone "Browse Folder" 393 || fail "browser stayed"
fi

# Minimise to the tray: the window goes, the icon stays.
click_in "$main" 600 36
wait_gone "Zelkor Cindermoor" 672 || fail "the window did not go to the tray"
echo "ok - minimised to the tray"

icon=$(tray_icon)
[ -n "$icon" ] || fail "no tray icon"
ix=${icon%%+*}; rest=${icon#*+}; ix=${rest%%+*}; iy=${rest#*+}
xdotool mousemove $((ix + 8)) $((iy + 8)) sleep 0.3 click 3
sleep 0.6
if [ -n "$shots" ]; then
    import -window root "$work/full.png"
    convert "$work/full.png" -crop 220x170+$((ix - 180))+0 "$shots/tray-menu.png" || true
fi
# "Encrypt All" is the third row: 21 px items, a 5 px separator.
xdotool mousemove $((ix + 8 - 60)) $((iy + 8 + 36)) sleep 0.2 click 1
for _ in $(seq 50); do [ "$(list_states)" = "Encrypted Encrypted" ] && break; sleep 0.1; done
check test "$(list_states)" = "Encrypted Encrypted"
check test -d "$work/Music.."
echo "ok - Encrypt All from the tray while hidden"

xdotool mousemove $((ix + 8)) $((iy + 8)) sleep 0.3 click 3
sleep 0.6
xdotool mousemove $((ix + 8 - 60)) $((iy + 8 + 10)) sleep 0.2 click 1
wait_window "Zelkor Cindermoor" 672 >/dev/null || fail "Show Window did not bring the window back"
find_window "Input Password" >/dev/null && fail "the password was asked again"
echo "ok - Show Window brought it back without a password"

# The tray host restarts: the icon comes back.
kill "$tray"
for _ in $(seq 30); do [ -z "$(tray_icon)" ] && break; sleep 0.1; done
[ -z "$(tray_icon)" ] || fail "the icon outlived its tray"
start_tray
for _ in $(seq 50); do [ -n "$(tray_icon)" ] && break; sleep 0.1; done
[ -n "$(tray_icon)" ] || fail "the icon did not come back to the new tray"
echo "ok - the icon came back when the tray host restarted"

# The uninstall mode (the uninstaller runs it once the tool has ended): its input box, then its
# message box.
kill "$running"
wait "$running" 2>/dev/null || true
"$app/cindermoor" Uninstall > "$app/log" 2>&1 &
uninstall=$!
box=$(wait_window "input password") || fail "no input box"
sleep 0.3
type_into "$box" tavrin
done_box=$(wait_window "Zelkor Cindermoor") || fail "no message box"
sleep 0.3
xdotool windowactivate --sync "$done_box" >/dev/null 2>&1 || true
xdotool key Return
for _ in $(seq 50); do kill -0 $uninstall 2>/dev/null || break; sleep 0.1; done
kill -0 $uninstall 2>/dev/null && fail "the uninstall mode did not end"
check test -d "$work/Music"
check test -d "$work/Films"
check test ! -e "$app/Image/Sub.."
echo "ok - the uninstall mode restored the folders and removed the data"
echo "all tray checks passed"
