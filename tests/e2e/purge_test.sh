#!/usr/bin/env bash
# Runs the postrm of a built package the way dpkg does, against fake roots (dpkg's DPKG_ROOT), and
# checks that a purge removes what the tool wrote into its install folder and nothing else.
#   purge_test.sh <package.deb>
set -euo pipefail

deb=$1
work=$(mktemp -d /tmp/cindermoor-purge-XXXXXX)
trap 'rm -rf "$work"' EXIT

fail() { echo "FAIL: $*"; exit 1; }

dpkg-deb -e "$deb" "$work/control"
postrm=$work/control/postrm
[ -x "$postrm" ] || fail "the package has no executable postrm"
head -n 1 "$postrm" | grep -qx '#!/bin/sh' || fail "postrm is not a plain sh script"
# The install folder as the package has it, e.g. usr/lib/cindermoor.
tool=$(dpkg-deb -c "$deb" | awk '{print $NF}' | sed -n 's|^\./\(.*\)/cindermoor$|\1|p' | grep '/cindermoor$')
[ -n "$tool" ] || fail "no executable folder in the package"

# What the tool writes beside itself when root runs it, written out here on purpose: the data
# folder, a killed save's temporary file, the settings and hand-off files.
written=(
    "Image/Sub../Item.fli" "Image/Sub../User.1V1" "Image/Sub../User.1V1.memo" "Image/Sub../Options.cfg"
    "Image/Sub../.Item.fli.a1B2c3"
    "Cindermoor_option.ini" "Cindermoor_skinfile.ini" "Temp.Lst" "ReLoad" ".Cindermoor_option.ini.Zz9Yy8"
)

# make_tree <root> <path>...: files below the install folder; a path ending in / is a folder.
make_tree() {
    local root=$1
    shift
    mkdir -p "$root/$tool/Image"
    for path in "$@"; do
        if [[ $path == */ ]]; then
            mkdir -p "$root/$tool/$path"
        else
            mkdir -p "$(dirname "$root/$tool/$path")"
            echo data >"$root/$tool/$path"
        fi
    done
}

listing() { (cd "$1" && find . | LC_ALL=C sort); }

# Only the tool's files are left after dpkg removed the package's own: all of it goes, including
# a data folder that an interrupted uninstall had renamed to "Sub", and the emptied folders.
root=$work/only-ours
make_tree "$root" "${written[@]}" "Image/Sub/Item.fli" "Image/Sub/.User.1V1.q8W7e6"
DPKG_ROOT=$root "$postrm" purge
[ ! -e "$root/$tool" ] || fail "purge left: $(listing "$root/$tool" | tr '\n' ' ')"
[ -d "$(dirname "$root/$tool")" ] || fail "purge removed the folder above the install folder"
echo "ok - purge removes everything the tool wrote and the emptied install folder"

# Beside files of others: those stay, and so do the folders holding them. A folder named like a
# hand-off file, a data folder that is a link, and look-alike names are not the tool's.
root=$work/with-others
outside=$work/outside
mkdir -p "$outside"
echo theirs >"$outside/Item.fli"
echo theirs >"$outside/.Item.fli.abcdef"
others=("Image/Sub../notes.txt" "keep.ini" "Image/other/Item.fli" "ReLoad/inside" ".Item.fli.a1B2c3"
    "Image/Sub../.Item.fli.toolong7" "Image/Sub../Item.fli.bak" "skins/MacOS.ssk")
kept_written=()
for path in "${written[@]}"; do
    [ "$path" = ReLoad ] || kept_written+=("$path")
done
make_tree "$root" "${kept_written[@]}" "${others[@]}"
ln -s "$outside" "$root/$tool/Image/Sub"
outside_before=$(listing "$outside")
DPKG_ROOT=$root "$postrm" purge
for path in "${kept_written[@]}"; do
    [ ! -e "$root/$tool/$path" ] || fail "purge left $path"
done
for path in "${others[@]}"; do
    [ -f "$root/$tool/$path" ] || fail "purge removed $path, which is not the tool's"
done
[ -L "$root/$tool/Image/Sub" ] || fail "purge removed the link Image/Sub"
[ "$(listing "$outside")" = "$outside_before" ] || fail "purge reached through a link out of the install folder"
echo "ok - purge leaves files of others, their folders, and whatever a link points at"

# Every other call leaves the folder alone; an unknown one fails.
root=$work/not-purge
make_tree "$root" "${written[@]}"
before=$(listing "$root")
for action in remove upgrade failed-upgrade abort-install abort-upgrade disappear; do
    DPKG_ROOT=$root "$postrm" "$action" 1.0 || fail "postrm $action failed"
    [ "$(listing "$root")" = "$before" ] || fail "postrm $action changed the install folder"
done
if DPKG_ROOT=$root "$postrm" no-such-action 2>/dev/null; then
    fail "postrm accepted an unknown action"
fi
echo "ok - postrm changes nothing unless purging"
