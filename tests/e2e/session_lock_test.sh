#!/usr/bin/env bash
# The real program locking with the session, on a real X display: screen-saver signals on a
# private session bus (the test runs under dbus-run-session), logind's signals and inhibitor from
# a stand-in on a private system bus. Before log-in (password window up) and after it; with the
# LockOnSessionLock setting off nothing happens. Results are read from the disk and the
# stand-in's log.
#   session_lock_test.sh <path of the built cindermoor> <stand-in logind script>
set -euo pipefail

exe_built=$1
stand_in=$2
extra_tools="dbus-daemon dbus-send python3"
source "$(dirname "${BASH_SOURCE[0]}")/display_session.sh"
trap 'chmod -R u+rwx "$work" 2>/dev/null; cleanup' EXIT
trap 'echo "FAIL: line $LINENO stopped the test: $BASH_COMMAND"' ERR

[ -n "${DBUS_SESSION_BUS_ADDRESS:-}" ] || { echo "SKIP: run under dbus-run-session"; exit 77; }
/usr/bin/python3 -c 'import dbus, gi' 2>/dev/null || { echo "SKIP: python3-dbus or python3-gi missing"; exit 77; }

# The private system bus and the stand-in logind on it.
cat > "$work/system.conf" <<EOF
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>system</type>
  <listen>unix:path=$work/system_bus_socket</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow user="*"/><allow own="*"/><allow send_destination="*"/><allow receive_sender="*"/>
  </policy>
</busconfig>
EOF
dbus-daemon --nofork --config-file="$work/system.conf" &
pids+=($!)
export DBUS_SYSTEM_BUS_ADDRESS=unix:path=$work/system_bus_socket
log=$work/logind.log
touch "$log"
/usr/bin/python3 "$stand_in" "$log" &
pids+=($!)
eventually grep -q '^ready$' "$log" || fail "the stand-in logind did not start"
export XDG_SESSION_ID=7

logind() {  # NAME true|false: the stand-in sends the signal
    dbus-send --system --print-reply --dest=org.freedesktop.login1 /org/freedesktop/login1 \
        test.Control.Emit "string:$1" "boolean:$2" >/dev/null
}
screen_saver() {  # true|false
    dbus-send --session --type=signal /org/freedesktop/ScreenSaver org.freedesktop.ScreenSaver.ActiveChanged \
        "boolean:$1"
}
inhibits() { grep -c '^Inhibit sleep:shutdown|Cindermoor|Locking protected folders|delay$' "$log" || true; }
releases() { grep -c '^released$' "$log" || true; }
inhibits_are() { [ "$(inhibits)" = "$1" ]; }
releases_are() { [ "$(releases)" = "$1" ]; }

# The list file: each text scrambled byte by byte with 0xF5, lines ended by CR LF.
list_file=$app/Image/Sub../Item.fli
# Reads and writes the list through datafiles.py, beside this script.
export PYTHONPATH="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)" PYTHONDONTWRITEBYTECODE=1
helper=$work/list.py
cat > "$helper" <<'PY'
import sys
from datafiles import list_lines, rows, write

command, path, args = sys.argv[1], sys.argv[2], sys.argv[3:]
if command == 'list':  # list FILE [STATE FOLDER]...
    write(path, list_lines((state, folder, '') for state, folder in zip(args[0::2], args[1::2])))
elif command == 'state':  # state FILE FOLDER
    for folder, state, _ in rows(path):
        if folder.decode() == args[0]:
            print(state.decode())
PY
state_is() { [ "$(python3 "$helper" state "$list_file" "$1")" = "$2" ]; }
is_locked() { state_is "$1" Encrypted && test -d "$1.." -a ! -e "$1"; }
is_open() { state_is "$1" Decrypted && test -d "$1" -a ! -e "$1.."; }

dirs=$work/folders
mkdir -p "$dirs"/{Alpha,Beta,Gamma,Busy}
# A shell left in a folder: that folder cannot be locked, and its program is named.
(cd "$dirs/Busy" && exec sleep 300) &
holder=$!
pids+=($holder)

start_tool() {
    "$app/cindermoor" -nosplash &
    tool=$!
    pids+=($tool)
    password=$(wait_window "Input Password") || fail "no password window"
}
stop_tool() {
    kill "$tool" 2>/dev/null || true
    wait_exit "$tool" || fail "the tool did not end"
}

# The setting off: no signal locks, no inhibitor is asked for.
printf '[security]\r\nLockOnSessionLock=0\r\n' > "$app/Cindermoor_option.ini"
python3 "$helper" list "$list_file" Decrypted "$dirs/Alpha"
start_tool
# With the setting off the tool joins no bus, so there is nothing to wait on: these pauses give
# a tool that wrongly joins (300 ms after its window shows) and locks the time to do it.
sleep 1.5
logind PrepareForSleep true
screen_saver true
sleep 1
expect "setting off: Alpha stays open" is_open "$dirs/Alpha"
expect "setting off: no inhibitor asked for" inhibits_are 0
stop_tool

# Before log-in: the list is loaded by the lock itself.
printf '[security]\r\nLockOnSessionLock=1\r\n' > "$app/Cindermoor_option.ini"
python3 "$helper" list "$list_file" Decrypted "$dirs/Alpha" Decrypted "$dirs/Busy"
start_tool
expect "a delay inhibitor is taken at start" eventually inhibits_are 1
screen_saver true
expect "screen lock before log-in: Alpha locked" eventually is_locked "$dirs/Alpha"
expect "screen lock before log-in: Busy (in use) stays open" is_open "$dirs/Busy"
# Before log-in the tool takes no reload signal to wait on: this pause gives a box about Busy,
# shown wrongly while the screen is locked, the time to show.
sleep 0.5
expect "no box while the screen is locked" no_box
screen_saver false
box=$(wait_box) || true
expect "screen unlocked: one box tells about the folder in use" test -n "$box"
[ -n "$box" ] && { focus_window "$box" || true; xdotool key Return; }

python3 "$helper" list "$list_file" Encrypted "$dirs/Alpha" Decrypted "$dirs/Beta"
logind PrepareForSleep true
expect "sleep before log-in: Beta locked" eventually is_locked "$dirs/Beta"
expect "sleep: the inhibitor is let go" eventually releases_are 1
logind PrepareForSleep false
expect "resume: the inhibitor is taken again" eventually inhibits_are 2

# After log-in: the main window's list is changed by the lock too.
type_into "$password" tavrin
wait_window "Zelkor Cindermoor" "$main_width" >/dev/null || fail "no main window after the log-in"
python3 "$helper" list "$list_file" Encrypted "$dirs/Alpha" Encrypted "$dirs/Beta" Decrypted "$dirs/Gamma"
logind PrepareForShutdown true
expect "shutdown after log-in: Gamma locked" eventually is_locked "$dirs/Gamma"
expect "shutdown: the inhibitor is let go" eventually releases_are 2
expect "Alpha and Beta stay locked" sh -c "test -d '$dirs/Alpha..' -a -d '$dirs/Beta..'"
stop_tool

# Logged in, the screen lock logs out: the password is asked again. A folder the lock closed whose
# rights its owner gives back meanwhile is closed again at the next log-in and named in a box;
# while logged in, within a second.
mkdir -p "$dirs/Delta"
python3 "$helper" list "$list_file" Decrypted "$dirs/Delta"
mode_of() { stat -c %a "$1"; }
start_tool
type_into "$password" tavrin
wait_window "Zelkor Cindermoor" "$main_width" >/dev/null || fail "no main window after the log-in"
eventually inhibits_are 3 || fail "the third start joined no bus"
screen_saver true
expect "screen lock after log-in: Delta locked" eventually is_locked "$dirs/Delta"
expect "the screen lock hides the main window" wait_gone "Zelkor Cindermoor" "$main_width"
password=$(wait_window "Input Password") || true
expect "the password window is back" test -n "$password"
chmod 755 "$dirs/Delta.."
screen_saver false
type_into "$password" tavrin
box=$(wait_box) || true
expect "the next log-in tells about the folder opened outside" test -n "$box"
expect "the next log-in closes it again" test "$(mode_of "$dirs/Delta..")" = 0
[ -n "$box" ] && { focus_window "$box" || true; xdotool key Return; }
expect "the main window is back after the log-in" wait_window "Zelkor Cindermoor" "$main_width"
wait_no_box || true
chmod 755 "$dirs/Delta.."
changed=$(date +%s%N)
closed() { [ "$(mode_of "$dirs/Delta..")" = 0 ]; }
wait_until 30 closed || true
took=$(( ($(date +%s%N) - changed) / 1000000 ))
expect "logged in: a folder opened outside is closed again within a second (took ${took} ms)" \
    sh -c "[ $took -le 1200 ] && [ \"\$(stat -c %a '$dirs/Delta..')\" = 0 ]"
box=$(wait_box) || true
expect "logged in: the folder opened outside is named in a box" test -n "$box"
[ -n "$box" ] && { focus_window "$box" || true; xdotool key Return; }
expect "Delta stays locked in the list" is_locked "$dirs/Delta"
stop_tool

echo "$passed passed, $failed failed"
[ "$failed" = 0 ]
