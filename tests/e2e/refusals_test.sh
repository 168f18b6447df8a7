#!/usr/bin/env bash
# The real program's command-line lock refused by the file system, on file systems made here: an
# ext4 image (an immutable and an append-only folder, a mount point), a read-only bind mount, a
# FAT image, a parent folder without write permission, another user's folder, a path too long
# for the list. Each lock runs as an ordinary user (root passes permission checks) and must
# end with status 1, name the true reason, and change nothing on disk or in the list. Root's lock
# of that user's folder is refused too.
#   refusals_test.sh <path of the built cindermoor>
set -euo pipefail

[ "$(id -u)" -eq 0 ] || { echo "SKIP: making file systems needs root"; exit 77; }
for tool in setpriv mkfs.ext4 mkfs.vfat chattr losetup python3; do
    command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed"; exit 77; }
done

user=65534
work=$(mktemp -d /tmp/cindermoor-refusals-XXXXXX)
chmod 755 "$work"
mounts=()
cleanup() {
    local i
    for ((i = ${#mounts[@]} - 1; i >= 0; i--)); do umount "${mounts[i]}" 2>/dev/null || umount -l "${mounts[i]}" || true; done
    chattr -R -i -a "$work" 2>/dev/null || true
    chmod -R u+rwx "$work" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

mkdir -p "$work/app/Image" "$work/home" "$work/runtime"
cp "$1" "$work/app/cindermoor"
chown -R "$user:$user" "$work/app" "$work/home" "$work/runtime"
chmod 700 "$work/runtime"
as_user_dir() { mkdir -p "$@"; chown "$user:$user" "$@"; }

# ext4: an immutable folder, an append-only one, and one with a file system mounted on it.
truncate -s 16M "$work/ext4.img"
mkfs.ext4 -q "$work/ext4.img"
as_user_dir "$work/ext4"
mount -o loop "$work/ext4.img" "$work/ext4" 2>/dev/null || { echo "SKIP: loop mounts are not allowed here"; exit 77; }
mounts+=("$work/ext4")
chown "$user:$user" "$work/ext4"
as_user_dir "$work/ext4/Frozen" "$work/ext4/Appending" "$work/ext4/Mounted"
chattr +i "$work/ext4/Frozen"
chattr +a "$work/ext4/Appending"
mount -t tmpfs -o size=1M tmpfs "$work/ext4/Mounted"
mounts+=("$work/ext4/Mounted")
chown "$user:$user" "$work/ext4/Mounted"

# A read-only view of a folder of the user's.
as_user_dir "$work/writable/Letters" "$work/readonly"
mount --bind "$work/writable" "$work/readonly"
mounts+=("$work/readonly")
mount -o remount,bind,ro "$work/readonly"

# A FAT stick: modes come from the mount, a trailing dot is dropped. The kernel's driver where
# this kernel has one, else the FUSE driver (which refuses chmod).
truncate -s 8M "$work/fat.img"
mkfs.vfat "$work/fat.img" >/dev/null
mkdir "$work/stick"
if mount -o loop,uid=$user,gid=$user "$work/fat.img" "$work/stick" 2>/dev/null; then
    fat_driver=kernel
elif command -v fusefat >/dev/null && fusefat -o rw+,allow_other,uid=$user,gid=$user "$work/fat.img" "$work/stick" >/dev/null 2>&1; then
    fat_driver=FUSE
else
    echo "SKIP: neither the kernel's FAT driver nor fusefat"
    exit 77
fi
mounts+=("$work/stick")
mkdir "$work/stick/Photos"
chown "$user:$user" "$work/stick/Photos" 2>/dev/null || true

# A parent folder the user cannot write; another user's folder in a sticky folder; long names.
as_user_dir "$work/shut/Inner"
chmod 555 "$work/shut"
mkdir -m 1777 "$work/shared"
mkdir -m 755 "$work/shared/Roots"
# The list keeps paths of at most 255 bytes: one of 255 locks, one of 256 is refused as such.
prefix=$work/names/
long_ok=$(printf 'n%.0s' $(seq $((255 - ${#prefix}))))
long_bad=${long_ok}n
as_user_dir "$work/names" "$work/names/$long_ok" "$work/names/$long_bad" "$work/names/Users"

source "$(dirname "${BASH_SOURCE[0]}")/checks.sh"
# Runs the tool as the user (or as root with "root" first), the password on standard input;
# leaves $status and $output.
tool() {
    local run_as=(setpriv --reuid=$user --regid=$user --clear-groups)
    [ "$1" = root ] && { run_as=(); shift; }
    set +e
    output=$(printf 'tavrin\n' | env -i PATH=/usr/bin:/bin HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" \
        XDG_RUNTIME_DIR="$work/runtime" LANG=C.UTF-8 "${run_as[@]}" timeout 60 "$work/app/cindermoor" "$@" 2>&1)
    status=$?
    set -e
}
has() { [[ $output == *"$1"* ]]; }
list_file=$work/app/Image/Sub../Item.fli
export PYTHONPATH="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)" PYTHONDONTWRITEBYTECODE=1
listed() {  # whether the list names this folder
    [ -f "$list_file" ] && python3 -c '
import sys
from datafiles import rows
sys.exit(0 if any(folder.decode() == sys.argv[2] for folder, _, _ in rows(sys.argv[1])) else 1)' "$list_file" "$1"
}
not_listed() { ! listed "$1"; }
snapshot() { stat -c '%a %U %i' "$1"; ls -a "$(dirname "$1")"; }

refused() {  # WHAT FOLDER REASON [root]
    local what=$1 folder=$2 reason=$3 as=${4:-}
    local before
    before=$(snapshot "$folder")
    for try in first second; do
        tool $as "$folder" JiaMi
        expect "$what, $try try: exit 1 (got $status)" test "$status" = 1
        expect "$what, $try try: the reason is named" has "$reason"
        expect "$what, $try try: the folder is named" has "$folder"
        expect "$what, $try try: nothing changed on disk" test "$(snapshot "$folder")" = "$before"
        expect "$what, $try try: not listed" not_listed "$folder"
    done
    has "has been opened or not exist" && { echo "not ok - $what: the false reason is still given"; failed=$((failed + 1)); }
    return 0
}

refused "immutable folder" "$work/ext4/Frozen" "immutable or append-only"
refused "append-only folder" "$work/ext4/Appending" "immutable or append-only"
refused "mount point" "$work/ext4/Mounted" "a file system is mounted on the folder"
refused "read-only file system" "$work/readonly/Letters" "read-only file system"
refused "FAT stick ($fat_driver driver)" "$work/stick/Photos" "keeps no access rights"
refused "parent not writable" "$work/shut/Inner" "parent folder does not let you rename"
refused "another user's folder" "$work/shared/Roots" "belongs to another user"
refused "a path of 256 bytes" "$work/names/$long_bad" "longer than 255 bytes and cannot be kept in the list"

tool "$work/names/$long_ok" JiaMi
expect "a path of 255 bytes is locked (exit $status)" test "$status" = 0 -a -d "$work/names/$long_ok.."
tool "$work/names/$long_ok" JieMi
expect "and unlocked (exit $status)" test "$status" = 0 -a -d "$work/names/$long_ok"

# Last: root's run leaves files only root can write.
refused "root and a user's folder" "$work/names/Users" "belongs to another user" root

echo "$passed passed, $failed failed"
[ "$failed" = 0 ]
