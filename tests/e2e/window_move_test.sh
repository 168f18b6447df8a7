#!/usr/bin/env bash
# On a real X display (Xvfb + openbox): the task bar names a window by its own caption, and a
# picture window moves with a left-button drag only; after a right- or middle-button drag it does
# not follow the pointer.
#   window_move_test.sh <path of the built cindermoor>
set -euo pipefail

exe_built=$1
extra_tools="xprop"
source "$(dirname "$0")/display_session.sh"

# The name task bars show (_NET_WM_NAME, UTF-8); xdotool's search looks at the older WM_NAME,
# which Qt cuts at the first character outside Latin-1.
shown_name() { xprop -id "$1" _NET_WM_NAME | sed -n 's/^_NET_WM_NAME(UTF8_STRING) = "\(.*\)"$/\1/p'; }
position() { xdotool getwindowgeometry "$1" | sed -n 's/.*Position: \([0-9-]*,[0-9-]*\).*/\1/p'; }

"$app/cindermoor" -nosplash >/dev/null 2>&1 &
pids+=($!)
window=$(wait_window "Input Password") || fail "no password window"
name=$(shown_name "$window")
[ "$name" = "Input Password" ] || fail "the password window is shown as \"$name\""
echo "ok - the password window is named by its caption alone"

# Drags the window by a point of its picture with one button, then moves the pointer on with no
# button held; prints the window's position after the drag and after the free move.
drag() {
    local button=$1 X Y WIDTH HEIGHT SCREEN WINDOW
    eval "$(xdotool getwindowgeometry --shell "$window")"
    xdotool mousemove $((X + 10)) $((Y + 60))
    sleep 0.2
    xdotool mousedown "$button"
    sleep 0.2
    for _ in 1 2 3 4 5; do xdotool mousemove_relative -- 10 10; sleep 0.05; done
    sleep 0.2
    xdotool mouseup "$button"
    sleep 0.3
    local dragged
    dragged=$(position "$window")
    for _ in 1 2 3 4 5; do xdotool mousemove_relative -- 20 15; sleep 0.05; done
    sleep 0.3
    echo "$dragged $(position "$window")"
}

# The left button moves the window, and it stays where it was let go.
before=$(position "$window")
read -r dragged after <<<"$(drag 1)"
[ "$dragged" != "$before" ] || fail "a left-button drag did not move the window"
[ "$after" = "$dragged" ] || fail "after a left-button drag the window followed the pointer ($dragged -> $after)"
echo "ok - a left-button drag moves the window, which stays put when the button is let go"

for button in 3 2; do
    before=$(position "$window")
    read -r dragged after <<<"$(drag $button)"
    [ "$dragged" = "$before" ] || fail "a drag with button $button moved the window ($before -> $dragged)"
    [ "$after" = "$before" ] || fail "after a drag with button $button the window followed the pointer ($before -> $after)"
    echo "ok - a drag with button $button leaves the window where it is"
done

echo "all window checks passed"
