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

# Nudges the pointer; succeeds once the window has left the given position.
nudged_away() {
    xdotool mousemove_relative --sync -- 2 2
    [ "$(position "$window")" != "$1" ]
}
# Drags the window by a point of its picture with one button, then moves the pointer on with no
# button held; prints the window's position after the drag and after the free move. The window
# manager moves a window in its own time: it is asked to catch up before each look.
drag() {
    local button=$1 X Y WIDTH HEIGHT SCREEN WINDOW start
    eval "$(xdotool getwindowgeometry --shell "$window")"
    start=$(position "$window")
    pointer_to $((X + 10)) $((Y + 60))
    xdotool mousedown "$button"
    if [ "$button" = 1 ]; then
        # The window manager takes the drag over once the tool asks it to: nudged until it does.
        wait_until 30 nudged_away "$start" >&2 || true
    else
        # A press that moves nothing shows nothing to wait on: time for the tool to take it.
        sleep 0.2
    fi
    for _ in 1 2 3 4 5; do xdotool mousemove_relative --sync -- 10 10; done
    xdotool mouseup "$button"
    wm_caught_up >&2 || true
    local dragged
    dragged=$(position "$window")
    for _ in 1 2 3 4 5; do xdotool mousemove_relative --sync -- 20 15; done
    wm_caught_up >&2 || true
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
