#!/usr/bin/env bash
# The search for locked folders on a real display, as a user runs it from the file manager: a
# folder is locked from the command line, its list deleted, then "<tree> Rescue" asks the
# password, shows what it found and adds it with Enter; the command-line unlock then opens it.
#   rescue_window_test.sh <path of the built cindermoor>
set -uo pipefail
exe_built=$1
source "$(dirname "${BASH_SOURCE[0]}")/display_session.sh"
trap 'chmod -R u+rwx "$work" 2>/dev/null; cleanup' EXIT

tree=$work/tree
mkdir -p "$tree/a/Photos" "$tree/own/Foo.."
echo kept >"$tree/a/Photos/keep.txt"
list=$app/Image/Sub../Item.fli

# Runs one command line behind the password window; waits for the tool to end.
behind_password() {
    "$app/cindermoor" "$@" -nosplash &
    local pid=$!
    local id
    id=$(wait_window "Input Password") || { bad "the password window shows for $*"; kill "$pid"; return 1; }
    type_into "$id" tavrin
    echo "$pid"
}

pid=$(behind_password "$tree/a/Photos" JiaMi) && wait_exit "$pid"
expect "the folder is locked" test -d "$tree/a/Photos.."
rm -f "$list" "$app/ReLoad"

"$app/cindermoor" "$tree" Rescue -nosplash &
pid=$!
id=$(wait_window "Input Password") && type_into "$id" tavrin
# OK (Enter) is refused until the search is done: pressed until the window goes.
enter_closes() {
    xdotool key Return
    no_window "Find Locked Folders"
}
if rescue=$(wait_window "Find Locked Folders"); then
    ok "the search window follows the password"
    if [ -n "${SHOTS:-}" ]; then
        wait_settled "$rescue" && import -window "$rescue" "$SHOTS/rescue-window.png"
    fi
    focus_window "$rescue" || true
    wait_until "$window_wait_tenths" enter_closes || true
else
    bad "the search window follows the password"
fi
expect "the tool ends after OK" wait_exit "$pid"
expect "the list names the folder again" test -s "$list"
expect "the search opened nothing" test -d "$tree/a/Photos.."

pid=$(behind_password "$tree/a/Photos" JieMi) && wait_exit "$pid"
expect "the folder unlocks as any listed one" test "$(cat "$tree/a/Photos/keep.txt" 2>/dev/null)" = kept

echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
