#!/usr/bin/env bash
# The search for locked folders that no list names, from a terminal without a display: the
# password, the folders found, the question; then the uninstall mode unlocks the rows it added
# through the normal unlock. Run as root and as an ordinary user (as_user.sh).
#   rescue_test.sh <cindermoor executable>
set -uo pipefail
exe=$1
work=$(mktemp -d /tmp/cindermoor-rescue-XXXXXX)
trap 'chmod -R u+rwx "$work" 2>/dev/null; rm -rf "$work"' EXIT
failures=0
ok() { echo "ok: $1"; }
bad() { echo "FAIL: $1"; failures=$((failures + 1)); }
expect() { if eval "$2"; then ok "$1"; else bad "$1"; fi; }

mkdir -p "$work/app/Image" "$work/home" "$work/tree/a" "$work/tree/own"
mkdir -m 700 "$work/run"
cp "$exe" "$work/app/cindermoor"
tool=$work/app/cindermoor
export HOME=$work/home XDG_CONFIG_HOME=$work/home/.config XDG_DATA_HOME=$work/home/.local/share
export XDG_RUNTIME_DIR=$work/run
unset DISPLAY WAYLAND_DISPLAY QT_QPA_PLATFORM
"$tool" </dev/null >/dev/null 2>&1  # the first start writes the default password, then stops

# Locked by renaming and closed; disguised and still open; a look-alike and a link of the user's.
mkdir "$work/tree/a/Photos.."
echo kept >"$work/tree/a/Photos../keep.txt"
chmod 000 "$work/tree/a/Photos.."
mkdir "$work/tree/Notes"
printf '[.ShellClassInfo]\r\nCLSID={645FF040-5081-101B-9F08-00AA002F954E}\r\n' >"$work/tree/Notes/desktop.ini"
mkdir "$work/tree/own/Foo.."
ln -s "$work/tree/a/Photos.." "$work/tree/own/Link.."

cd "$work/tree/a"
refused=$(printf 'wrong\n' | "$tool" .. Rescue 2>&1)
expect "a wrong password ends with status 1" "[ $? -eq 1 ]"
expect "a wrong password searches nothing" "! grep -q 'Looked at' <<<\"\$refused\""

out=$(printf 'tavrin\ny\n' | "$tool" .. Rescue 2>&1)
status=$?
echo "$out"
expect "the search ends with status 0" "[ $status -eq 0 ]"
expect "the relative folder is searched as its full path" "grep -qF '$work/tree/a/Photos..  (locked by renaming; opens as $work/tree/a/Photos)' <<<\"\$out\""
expect "a disguise still open is found by its desktop.ini" "grep -qF '$work/tree/Notes  (disguised as recy bin)' <<<\"\$out\""
expect "the user's own Foo.. and the link are not found" "! grep -qE 'Foo|Link' <<<\"\$out\""
expect "it says how many folders it looked at" "grep -q 'Looked at 6 folders in ' <<<\"\$out\""
expect "both are added" "grep -q 'Added 2 to the list; 0 were listed already' <<<\"\$out\""
expect "the search itself opened nothing" "[ \"\$(stat -c %a '$work/tree/a/Photos..')\" = 0 ]"

again=$(printf 'tavrin\n' | "$tool" "$work/tree" Rescue 2>&1)
expect "a second search marks both as listed" "[ \$(grep -c '  (already listed)\$' <<<\"\$again\") -eq 2 ]"
expect "and has nothing to add" "grep -q 'Nothing to add: the list names every folder found.' <<<\"\$again\""

cd "$work"
uninstall=$(printf 'tavrin\n' | "$tool" Uninstall 2>&1)
expect "the uninstall mode unlocks both rows" "[ $? -eq 0 ]"
expect "the renamed folder is back, readable" "[ \"\$(cat '$work/tree/a/Photos/keep.txt' 2>/dev/null)\" = kept ]"
expect "the disguise is gone" "[ ! -e '$work/tree/Notes/desktop.ini' ]"
[ "$failures" -eq 0 ] || { echo "$uninstall"; exit 1; }
