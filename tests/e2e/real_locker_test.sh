#!/usr/bin/env bash
# The real program under a real screen locker: xscreensaver on a virtual display, locked with
# its own command. The listed open folder must be locked and the tool logged out (its main
# window gone, the password window back), with no bus at all: xscreensaver speaks no D-Bus.
#   real_locker_test.sh <path of the built cindermoor>
set -euo pipefail

exe_built=$1
extra_tools="xscreensaver xscreensaver-command python3"
source "$(dirname "${BASH_SOURCE[0]}")/display_session.sh"
trap 'chmod -R u+rwx "$work" 2>/dev/null; cleanup' EXIT

# No session or system bus: only xscreensaver can tell the tool.
unset DBUS_SESSION_BUS_ADDRESS
export DBUS_SYSTEM_BUS_ADDRESS=unix:path=$work/no-system-bus

printf 'mode: blank\nlock: True\nlockTimeout: 0:00:00\nsplash: False\n' > "$HOME/.xscreensaver"
xscreensaver -no-splash >"$work/xscreensaver.log" 2>&1 &
pids+=($!)
eventually xscreensaver-command -version >/dev/null 2>&1 || { echo "SKIP: xscreensaver did not start here"; exit 77; }

export PYTHONPATH="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)" PYTHONDONTWRITEBYTECODE=1
list_file=$app/Image/Sub../Item.fli
mkdir -p "$work/folders/Diary"
python3 -c '
import sys
from datafiles import list_lines, write
write(sys.argv[1], list_lines([("Decrypted", sys.argv[2], "")]))' "$list_file" "$work/folders/Diary"

"$app/cindermoor" -nosplash &
tool=$!
pids+=($tool)
password=$(wait_window "Input Password") || fail "no password window"
xdotool windowactivate --sync "$password" >/dev/null 2>&1 || true
xdotool type --delay 40 tavrin
xdotool key Return
wait_window "Zelkor Cindermoor" "$main_width" >/dev/null || fail "no main window after the log-in"
# The watch starts a moment after the first window: its child is there once it listens.
eventually pgrep -P "$tool" -f "xscreensaver-command -watch" >/dev/null || fail "the tool does not watch xscreensaver"

xscreensaver-command -lock >/dev/null
expect "xscreensaver's lock locks the listed folder" eventually test -d "$work/folders/Diary.." -a ! -e "$work/folders/Diary"
expect "the locked folder is closed" test "$(stat -c %a "$work/folders/Diary..")" = 0
expect "the main window is gone" wait_gone "Zelkor Cindermoor" "$main_width"
expect "the password window is back" eval "wait_window \"Input Password\" >/dev/null"

echo "$passed passed, $failed failed"
[ "$failed" = 0 ]
