#!/usr/bin/env bash
# The real program's JiaMi and JieMi without a display: the password on standard input, the
# folder named as a shell types it, the messages on the terminal, the exit status.
#   terminal_lock_test.sh <path of the built cindermoor>
set -euo pipefail

work=$(mktemp -d /tmp/cindermoor-terminal-XXXXXX)
holder=""
cleanup() {
    [ -n "$holder" ] && kill "$holder" 2>/dev/null || true
    chmod -R u+rwx "$work" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
source "$(dirname "${BASH_SOURCE[0]}")/windows.sh"  # for wait_until

mkdir -p "$work/app/Image" "$work/home" "$work/runtime" "$work/Diary" "$work/Busy"
chmod 700 "$work/runtime"
cp "$1" "$work/app/cindermoor"
cd "$work"

source "$(dirname "${BASH_SOURCE[0]}")/checks.sh"
# Runs the tool with its password lines on standard input; leaves $status and $output.
tool() {
    local input=$1
    shift
    set +e
    output=$(printf '%b' "$input" | env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM HOME="$work/home" \
        XDG_CONFIG_HOME="$work/home/.config" XDG_DATA_HOME="$work/home/.local/share" XDG_RUNTIME_DIR="$work/runtime" \
        timeout 60 ./app/cindermoor "$@" 2>&1)
    status=$?
    set -e
}
has() { [[ $output == *"$1"* ]]; }
# A program started in a folder holds it once it has become that program (exec done) there.
holds() { [ "$(cat "/proc/$1/comm" 2>/dev/null)" = sleep ] && [ "$(readlink "/proc/$1/cwd")" = "$2" ]; }

tool 'wrong\ntavrin\n' Diary JiaMi
expect "JiaMi: a wrong password is told, the right one locks (exit $status)" test "$status" = 0
expect "JiaMi: the wrong password was told" has "The password is wrong."
expect "JiaMi: the folder is at its locked name" test -d Diary.. -a ! -e Diary

tool 'tavrin\n' Diary../ JieMi
expect "JieMi by the locked name as completion types it (exit $status)" test "$status" = 0
expect "JieMi: the folder is open again" test -d Diary -a ! -e Diary..

tool 'a\nb\nc\nd\n' Diary JiaMi
expect "four wrong passwords end with status 1 ($status)" test "$status" = 1
expect "four wrong passwords change nothing" test -d Diary -a ! -e Diary..

(cd Busy && exec sleep 300) &
holder=$!
wait_until 50 holds "$holder" "$work/Busy" || true
tool 'tavrin\n' Busy JiaMi
expect "a folder in use is not locked (exit $status)" test "$status" = 1 -a -d Busy
expect "the refusal names the program and its pid" has "$work/Busy  (in use by sleep, pid $holder)"

# Started from inside the folder (cd Inside && cindermoor . JiaMi): the tool working there holds
# nothing; another program there does, and is named alone.
kill "$holder"
wait "$holder" 2>/dev/null || true
mkdir Inside
inside() {
    set +e
    output=$(printf 'tavrin\n' | env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM HOME="$work/home" \
        XDG_CONFIG_HOME="$work/home/.config" XDG_DATA_HOME="$work/home/.local/share" XDG_RUNTIME_DIR="$work/runtime" \
        timeout 60 env -C "$1" "$work/app/cindermoor" . "$2" 2>&1)
    status=$?
    set -e
}
(cd Inside && exec sleep 300) &
holder=$!
wait_until 50 holds "$holder" "$work/Inside" || true
inside Inside JiaMi
expect "from inside, with a program there, the lock is refused (exit $status)" test "$status" = 1 -a -d Inside
expect "only that program is named, not the tool" grep -qxF "$work/Inside  (in use by sleep, pid $holder)" <<< "$output"
kill "$holder"
wait "$holder" 2>/dev/null || true
holder=""
inside Inside JiaMi
expect "from inside, alone, the tool locks the folder (exit $status)" test "$status" = 0 -a -d Inside.. -a ! -e Inside
tool 'tavrin\n' Inside JieMi
expect "JieMi opens it again (exit $status)" test "$status" = 0 -a -d Inside

# Another letter case is another folder here: nothing to lock, and the user is told so.
tool 'tavrin\n' diary JiaMi
expect "JiaMi of a folder that does not exist ends with status 1 ($status)" test "$status" = 1
expect "it says the folder is not there, on a line of its own" \
    grep -q '^   the folder has been opened or not exist.$' <<< "$output"
expect "it leaves the folder of another case alone" test -d Diary -a ! -e Diary..

tool 'tavrin\n' Diary JiaMi
tool 'tavrin\n' Diary/ JiaMi
expect "JiaMi of a folder already locked is done, without a message (exit $status)" \
    test "$status" = 0 -a -z "$(printf '%s' "$output" | grep -v -i password || true)"
tool 'tavrin\n' Diary.. JiaMi
expect "JiaMi by the locked name, as a file manager shows it, is done (exit $status)" test "$status" = 0
expect "it does not bury the folder one suffix deeper" test -d Diary.. -a ! -e Diary....
tool 'tavrin\n' Diary JieMi
expect "JieMi then opens it (exit $status)" test "$status" = 0 -a -d Diary

echo "$passed passed, $failed failed"
[ "$failed" = 0 ]
