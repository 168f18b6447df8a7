# Shared by the end-to-end tests on a real X display: a temporary copy of the tool's folder with
# its own configuration, runtime and home folders, an Xvfb display with openbox, and helpers.
# Source it after setting exe_built (the built cindermoor) and, if needed, extra_tools.
# Leaves: $work, $app, $pids (killed at exit), fail, check, find_window, wait_window, type_into,
# and the counted checks ok, bad, expect, eventually, wait_exit ($passed, $failed).

for tool in Xvfb xdotool openbox ${extra_tools:-}; do
    command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed"; exit 77; }
done

work=$(mktemp -d /tmp/cindermoor-e2e-XXXXXX)
pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

app=$work/app
mkdir -p "$app/Image" "$work/config" "$work/runtime" "$work/home"
chmod 700 "$work/runtime"
cp "$exe_built" "$app/cindermoor"
cp -r "$(dirname "$exe_built")/skins" "$app/skins"
export XDG_CONFIG_HOME=$work/config XDG_RUNTIME_DIR=$work/runtime HOME=$work/home XDG_DATA_HOME=$work/home/.local/share
unset QT_QPA_PLATFORM WAYLAND_DISPLAY

display=:$((90 + RANDOM % 400))
Xvfb "$display" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
pids+=($!)
export DISPLAY=$display
for _ in $(seq 50); do xdotool getmouselocation >/dev/null 2>&1 && break; sleep 0.1; done
openbox >/dev/null 2>&1 &
pids+=($!)
sleep 0.5

fail() { echo "FAIL: $*"; exit 1; }
check() { "$@" || fail "$*"; }

# Counted checks, for tests that report every check and their total instead of stopping at one.
passed=0
failed=0
ok() { echo "ok - $*"; passed=$((passed + 1)); }
bad() { echo "not ok - $*"; failed=$((failed + 1)); }
expect() {  # what is checked, then the command that must succeed
    local what=$1
    shift
    if "$@"; then ok "$what"; else bad "$what"; fi
}
eventually() {  # retries a check for up to 5 s
    for _ in $(seq 50); do "$@" && return 0; sleep 0.1; done
    return 1
}
wait_exit() {
    for _ in $(seq 100); do kill -0 "$1" 2>/dev/null || return 0; sleep 0.1; done
    return 1
}

source "$(dirname "${BASH_SOURCE[0]}")/windows.sh"

# Types a text into a window and presses Enter.
type_into() {
    xdotool windowactivate --sync "$1" >/dev/null 2>&1 || true
    xdotool type --delay 40 "$2"
    xdotool key Return
}
