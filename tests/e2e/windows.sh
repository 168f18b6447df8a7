# Finding the tool's windows on an X display by title (xdotool); sourced by the end-to-end tests
# and the screenshot script.

# A visible window with this exact title and, when given, this width (the tray icon carries the
# main window's title too); prints its id.
find_window() {
    local id
    for id in $(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null); do
        if [ -z "${2:-}" ] || xdotool getwindowgeometry "$id" | grep -q "Geometry: $2x"; then
            echo "$id"
            return 0
        fi
    done
    return 1
}
# How long the waits last, in tenths of a second; a slower host (Wine) sets more.
window_wait_tenths=${window_wait_tenths:-100}
wait_window() {
    for _ in $(seq "$window_wait_tenths"); do find_window "$@" && return 0; sleep 0.1; done
    return 1
}
wait_gone() {
    for _ in $(seq $((window_wait_tenths / 2))); do find_window "$@" >/dev/null || return 0; sleep 0.1; done
    return 1
}

# Message boxes: windows titled like the main window, but not it (672 wide) nor the tray icon.
boxes() {
    local id width
    for id in $(xdotool search --onlyvisible --name '^Zelkor Cindermoor$' 2>/dev/null); do
        width=$(xdotool getwindowgeometry "$id" 2>/dev/null | awk '/Geometry/ {split($2, s, "x"); print s[1]}')
        [ -n "$width" ] && [ "$width" != 672 ] && [ "$width" -ge 100 ] && echo "$id"
    done
    return 0
}
wait_box() {
    local id
    for _ in $(seq 50); do
        id=$(boxes | head -1)
        [ -n "$id" ] && { echo "$id"; return 0; }
        sleep 0.1
    done
    return 1
}
