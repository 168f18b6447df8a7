#!/usr/bin/env bash
# Runs a test program as an ordinary user: root passes every permission check, so a lock that
# keeps others out can only be seen failing to open as somebody else.
#   as_user.sh <program> [arguments…]
set -euo pipefail
[ "$(id -u)" -eq 0 ] || { echo "SKIP: already an ordinary user (the plain run covers it)"; exit 77; }
command -v setpriv >/dev/null || { echo "SKIP: setpriv is missing"; exit 77; }
work=$(mktemp -d /tmp/cindermoor-as-user-XXXXXX)
trap 'chmod -R u+rwx "$work" 2>/dev/null; rm -rf "$work"' EXIT
chmod 755 "$work"
# Programs among the arguments are copied, since the build folder may lie below a folder that
# only root can enter.
arguments=()
for argument in "$@"; do
    if [ -f "$argument" ] && [[ $argument == *.sh ]]; then
        # A test script comes with the folder it sources its helpers from.
        folder=$work/$(basename "$(dirname "$argument")")
        [ -d "$folder" ] || cp -r "$(dirname "$argument")" "$folder"
        argument=$folder/$(basename "$argument")
    elif [ -f "$argument" ] && [ -x "$argument" ]; then
        cp "$argument" "$work/"
        # The tool's skins lie beside it.
        [ -d "$(dirname "$argument")/skins" ] && [ ! -e "$work/skins" ] && cp -r "$(dirname "$argument")/skins" "$work/"
        argument=$work/$(basename "$argument")
    fi
    arguments+=("$argument")
done
mkdir "$work/home"
chown 65534:65534 "$work/home"
cd "$work/home"
# The sanitizers' settings go along, so a sanitized build is judged the same way.
sanitizers=()
for name in ASAN_OPTIONS LSAN_OPTIONS UBSAN_OPTIONS CINDERMOOR_SANITIZED; do
    [ -n "${!name:-}" ] && sanitizers+=("$name=${!name}")
done
env -i PATH=/usr/bin:/bin HOME="$work/home" TMPDIR="$work/home" LANG=C.UTF-8 "${sanitizers[@]}" \
    setpriv --reuid=65534 --regid=65534 --clear-groups "${arguments[@]}"
