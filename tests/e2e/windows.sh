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
wait_window() {
    for _ in $(seq 100); do find_window "$@" && return 0; sleep 0.1; done
    return 1
}
wait_gone() {
    for _ in $(seq 50); do find_window "$@" >/dev/null || return 0; sleep 0.1; done
    return 1
}
