#!/usr/bin/env bash
# End to end on a real X display (Xvfb + openbox): the real executable, started from a temporary
# copy of its folder, driven with xdotool as a person would.
#   desktop_test.sh <path of the built cindermoor> [folder for screenshots]
set -euo pipefail

exe_built=$1
shots=${2:-}
extra_tools="python3"
source "$(dirname "$0")/display_session.sh"

# Types the password into the password window and presses Enter.
log_in() {
    local id
    id=$(wait_window "Input Password") || fail "no password window"
    type_into "$id" "$1"
}


list_rows() {  # every row of the list file as "path|state"
    python3 - "$app/Image/Sub../Item.fli" <<'PY'
import sys
data = open(sys.argv[1], 'rb').read().split(b'\r\n')
plain = lambda line: bytes(b ^ 0xF5 for b in line).decode('utf-8', 'replace')
for i in range(0, len(data) - 3, 4):
    print(plain(data[i + 1]) + '|' + plain(data[i + 2]))
PY
}

list_has() {  # the list file names this folder, scrambled
    python3 - "$app/Image/Sub../Item.fli" "$1" "$2" <<'PY'
import sys
data = open(sys.argv[1], 'rb').read().split(b'\r\n')
path = bytes(b ^ 0xF5 for b in sys.argv[2].encode())
state = bytes(b ^ 0xF5 for b in sys.argv[3].encode())
rows = [(data[i + 1], data[i + 2]) for i in range(0, len(data) - 3, 4)]
sys.exit(0 if (path, state) in rows else 1)
PY
}

# 1. Lock and unlock a folder from the command line.
mkdir "$work/Diary"
"$app/cindermoor" "$work/Diary" JiaMi -nosplash &
pid=$!
if [ -n "$shots" ]; then
    shown=$(wait_window "Input Password") && wait_settled "$shown" && import -window root "$work/full.png" \
        && convert "$work/full.png" -crop 360x240+460+390 "$shots/password-window.png" || true
fi
log_in tavrin
check wait_exit $pid
check test -d "$work/Diary.."
check test ! -e "$work/Diary"
check test -f "$app/ReLoad"
check list_has "$work/Diary" Encrypted
echo "ok - JiaMi locked the folder"

"$app/cindermoor" "$work/Diary" JieMi -nosplash &
pid=$!
log_in tavrin
check wait_exit $pid
check test -d "$work/Diary"
check list_has "$work/Diary" Decrypted
echo "ok - JieMi unlocked the folder"

# 2. Folders named as typed in a terminal: relative to the working folder, with a trailing
# separator, differing from a listed folder only in letter case.
mkdir -p "$work/a/papers" "$work/a/Secret" "$work/a/Docs" "$work/a/docs"
here=$(cd "$work/a" && pwd -P)
cli() {  # runs a lock or unlock from $work/a and types the password
    (cd "$work/a" && exec "$app/cindermoor" "$1" "$2" -nosplash) &
    local pid=$!
    log_in tavrin
    check wait_exit $pid
}

cli papers JiaMi
check test -d "$here/papers.."
check list_has "$here/papers" Encrypted
echo "ok - a relative folder is locked and listed by its absolute path"

cli Secret/ JiaMi
check test -d "$here/Secret.."
check test ! -e "$here/Secret"
check test "$(list_rows | grep -c "^$here/Secret/*|")" = 1
check list_has "$here/Secret" Encrypted
echo "ok - a trailing separator locks the folder and lists it once"

cli Docs JiaMi
cli Docs../ JieMi  # the locked name, as shell completion types it
check test -d "$here/Docs"
check list_has "$here/Docs" Decrypted
cli docs JiaMi
check test -d "$here/docs.."
check test -d "$here/Docs"
check list_has "$here/Docs" Decrypted
check list_has "$here/docs" Encrypted
echo "ok - docs is locked while the listed Docs stays open"

# 3. A running instance takes an add request of a second start and the reload of a command-line lock.
"$app/cindermoor" -nosplash &
main=$!
pids+=($main)
log_in tavrin
main_id=$(wait_window "Zelkor Cindermoor" "$main_width") || fail "no main window"
tool_caught_up || fail "the main window takes no reload signal"  # its watcher runs
rm -f "$app/ReLoad.seen"
mkdir "$work/Photos"
"$app/cindermoor" "$work/Photos" AppectList
eventually list_has "$work/Photos" Decrypted || true
check list_has "$work/Photos" Decrypted
check test ! -e "$app/Temp.Lst"
echo "ok - the running instance added the handed-over folder"

"$app/cindermoor" "$work/Photos" JiaMi -nosplash &
pid=$!
log_in tavrin
check wait_exit $pid
eventually reload_taken || true
check test ! -e "$app/ReLoad"
check list_has "$work/Photos" Encrypted
check test -d "$work/Photos.."
echo "ok - the running instance reloaded after the command-line lock"

if [ -n "$shots" ]; then
    xdotool windowactivate --sync "$main_id" >/dev/null 2>&1 || true
    wait_settled "$main_id" || true
    import -window root "$work/full.png"
    convert "$work/full.png" -crop 700x540+290+240 "$shots/main-window.png" || true
fi

xdotool windowactivate --sync "$main_id" >/dev/null 2>&1 || true
kill "$main"
echo "all desktop checks passed"
