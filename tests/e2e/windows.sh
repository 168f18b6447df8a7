# Finding the tool's windows on an X display by title (xdotool), and waiting on them, on files
# and on processes instead of on time; sourced by the end-to-end tests and the screenshot script.

# How long the waits last, in tenths of a second; a slower host (Wine) sets more.
window_wait_tenths=${window_wait_tenths:-100}
# The main window's width: it tells the main window from the boxes that share its title.
main_width=672

# Polls a command every tenth of a second until it succeeds; says what it gave up on.
wait_until() {  # tenths, command...
    local tenths=$1 i
    shift
    for ((i = 0; i < tenths; i++)); do
        "$@" && return 0
        sleep 0.1
    done
    "$@" && return 0
    echo "# gave up after $((tenths / 10)).$((tenths % 10)) s waiting for: $*" >&2
    return 1
}
ended() { ! kill -0 "$1" 2>/dev/null; }
wait_exit() { wait_until "$window_wait_tenths" ended "$1"; }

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
wait_window() { wait_until "$window_wait_tenths" find_window "$@"; }
no_window() { ! find_window "$@" >/dev/null; }
wait_gone() { wait_until $((window_wait_tenths / 2)) no_window "$@"; }

# Message boxes: windows titled like the main window, but not it ($main_width wide) nor the tray
# icon.
boxes() {
    local id width
    for id in $(xdotool search --onlyvisible --name '^Zelkor Cindermoor$' 2>/dev/null); do
        width=$(xdotool getwindowgeometry "$id" 2>/dev/null | awk '/Geometry/ {split($2, s, "x"); print s[1]}')
        [ -n "$width" ] && [ "$width" != "$main_width" ] && [ "$width" -ge 100 ] && echo "$id"
    done
    return 0
}
first_box() {
    local id
    id=$(boxes)
    [ -n "$id" ] && echo "${id%%$'\n'*}"
}
wait_box() { wait_until "$window_wait_tenths" first_box; }
no_box() { [ -z "$(boxes)" ]; }
wait_no_box() { wait_until $((window_wait_tenths / 2)) no_box; }

# Gives a window the keyboard: activated, and the X input focus on it before any key is sent.
has_focus() { [ "$(xdotool getwindowfocus 2>/dev/null)" = "$1" ]; }
focus_window() {
    xdotool windowactivate --sync "$1" >/dev/null 2>&1 || true
    wait_until "$window_wait_tenths" has_focus "$1"
}
# Types a text into a window and presses Enter.
type_into() {
    focus_window "$1" || true
    xdotool type --delay 40 "$2"
    xdotool key Return
}

# Moves the pointer to a point of the screen, and waits until it is there (xdotool's --sync
# would wait for ever for a move to where the pointer already is).
pointer_to() {  # x, y
    local X Y SCREEN WINDOW
    eval "$(xdotool getmouselocation --shell)"
    [ "$X,$Y" = "$1,$2" ] || xdotool mousemove --sync "$1" "$2"
}
# Clicks at a point of a window, relative to its top-left corner. Two clicks within the
# double-click time (400 ms) would make a double click, which toggles a row: a click that
# follows another that closely waits that time out.
last_click=0
click_time_passed() { [ $(($(date +%s%N) - last_click)) -ge 500000000 ]; }
click_in() {  # window, x, y, [button]
    local position
    position=$(xdotool getwindowgeometry "$1" | awk '/Position/ {print $2}')
    wait_until 10 click_time_passed
    pointer_to $((${position%,*} + $2)) $((${position#*,} + $3))
    xdotool click "${4:-1}"
    last_click=$(date +%s%N)
}

# The window manager has handled every event sent before: it answers a change of the number of
# desktops in turn with them.
desktops_are() { [ "$(xdotool get_num_desktops 2>/dev/null)" = "$1" ]; }
wm_caught_up() {
    local count
    count=$(xdotool get_num_desktops) || return 1
    count=$((count > 1 ? count - 1 : count + 1))
    xdotool set_num_desktops "$count"
    wait_until 50 desktops_are "$count"
}
# A window manager runs: it answers for the desktops.
wm_runs() { xdotool get_desktop >/dev/null 2>&1; }

# The running tool (logged in, its folder in $app) has handled everything that came before: it
# takes a reload signal, which its watcher posts behind them, twice, so that the short wait that
# follows a key's release is over as well.
reload_taken() { [ ! -e "$app/ReLoad" ]; }
tool_caught_up() {
    local round
    for round in 1 2; do
        printf 'Pradwyn\r\n' > "$app/ReLoad"
        wait_until "$window_wait_tenths" reload_taken || return 1
    done
}

# The tray: the host's panel, our icon's place on the screen ("X Y"), and a menu that opens
# (a visible window of ours, not among those given, at least 60 px high: "ID WIDTH HEIGHT X Y").
tray_shows() { xdotool search --onlyvisible --class trayer >/dev/null 2>&1; }
tray_icon() {
    xwininfo -root -tree 2>/dev/null | awk '/\("cindermoor" / && $(NF-1) ~ /^(16|22|24|32)x(16|22|24|32)\+/ && !found {
        split($NF, p, "+"); print p[2], p[3]; found = 1 } END { exit !found }'
}
visible_tool_windows() { xdotool search --onlyvisible --class cindermoor 2>/dev/null | sort; }
tray_menu() {  # the ids shown before
    local id X Y WIDTH HEIGHT SCREEN WINDOW
    for id in $(comm -13 <(echo "$1") <(visible_tool_windows)); do
        eval "$(xdotool getwindowgeometry --shell "$id" 2>/dev/null)" || continue
        [ "${HEIGHT:-0}" -ge 60 ] && { echo "$id $WIDTH $HEIGHT $X $Y"; return 0; }
    done
    return 1
}

# A window drawn and still, for a picture: two looks at it a tenth of a second apart agree.
last_look=""
looks_same() {
    local now
    now=$(import -window "$1" rgb:- 2>/dev/null | sha256sum)
    [ "$now" = "$last_look" ] && return 0
    last_look=$now
    return 1
}
wait_settled() { last_look=""; wait_until 50 looks_same "$1"; }
