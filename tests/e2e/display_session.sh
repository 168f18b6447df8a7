# Shared by the end-to-end tests on a real X display: a temporary copy of the tool's folder with
# its own configuration, runtime and home folders, an Xvfb display with openbox, and helpers.
# Source it after setting exe_built (the built cindermoor) and, if needed, extra_tools.
# Leaves: $work, $app, $pids (killed at exit), fail, check, the finders and waits of windows.sh,
# and the counted checks ok, bad, expect, eventually ($passed, $failed).

for tool in Xvfb xdotool openbox ${extra_tools:-}; do
    command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed"; exit 77; }
done
source "$(dirname "${BASH_SOURCE[0]}")/windows.sh"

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

# Xvfb picks a free display and writes its number once it takes connections.
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" >/dev/null 2>&1 &
pids+=($!)
wait_until 100 test -s "$work/display" || { echo "FAIL: Xvfb did not start"; exit 1; }
export DISPLAY=:$(head -1 "$work/display")
openbox >/dev/null 2>&1 &
openbox_pid=$!
pids+=($openbox_pid)
wait_until "$window_wait_tenths" wm_runs \
    || { echo "FAIL: openbox did not start ($(ended "$openbox_pid" && echo ended || echo running))"; exit 1; }

fail() { echo "FAIL: $*"; exit 1; }
check() { "$@" || fail "$*"; }

source "$(dirname "${BASH_SOURCE[0]}")/checks.sh"
eventually() { wait_until 50 "$@"; }  # retries a check for up to 5 s
