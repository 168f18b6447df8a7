#!/usr/bin/env bash
# Locked folders keep an ordinary user out. Root passes every permission check, so the tool and
# every probe run as user 65534: folders are locked from the command line and from the main
# window (Xvfb + openbox, driven with xdotool), opened the ways people and file managers open
# them, then unlocked and compared with what they held before.
#   access_test.sh <path of the built cindermoor>
set -euo pipefail

# As root: copies of what the user runs, then the same script again as that user.
if [ "${1:-}" != "--as-user" ]; then
    exe_built=$1
    [ "$(id -u)" -eq 0 ] || { echo "SKIP: needs root to run the tool as an ordinary user"; exit 77; }
    command -v setpriv >/dev/null || { echo "SKIP: setpriv is missing"; exit 77; }
    stage=$(mktemp -d /tmp/cindermoor-access-XXXXXX)
    trap 'rm -rf "$stage"' EXIT
    # The build folder may lie below a folder that only root can enter.
    cp "$exe_built" "$stage/cindermoor"
    cp -r "$(dirname "$exe_built")/skins" "$stage/skins"
    here=$(dirname "${BASH_SOURCE[0]}")
    cp "$here/access_test.sh" "$here/display_session.sh" "$here/windows.sh" "$here/checks.sh" "$here/datafiles.py" "$stage/"
    chmod -R a+rX "$stage"
    # Xvfb run by an ordinary user cannot make its socket folder.
    [ -d /tmp/.X11-unix ] || install -d -m 1777 /tmp/.X11-unix
    env -i PATH=/usr/bin:/bin LANG=C.UTF-8 HOME=/nonexistent \
        setpriv --reuid=65534 --regid=65534 --clear-groups bash "$stage/access_test.sh" --as-user "$stage/cindermoor"
    exit 0
fi

# As the ordinary user from here on.
exe_built=$2
extra_tools="python3"
umask 022
source "$(dirname "${BASH_SOURCE[0]}")/display_session.sh"
# A folder left locked by a failed case can only be removed once it is open again.
trap 'chmod -R u+rwx "$work" 2>/dev/null; cleanup' EXIT
[ "$(id -u)" -ne 0 ] || fail "still root"

has_gio=false
command -v gio >/dev/null && has_gio=true

# Reads and writes the tool's data files (folder paths UTF-8, state words and disguise names
# GBK) through datafiles.py, beside this script.
export PYTHONPATH="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)" PYTHONDONTWRITEBYTECODE=1
helper=$work/access.py
cat > "$helper" <<'PY'
import os, sys
from datafiles import list_lines, rows, scramble, write

command, path, args = sys.argv[1], sys.argv[2], sys.argv[3:]
if command == 'list':  # list FILE [FOLDER DISGUISE]...: every folder open
    write(path, list_lines(('Decrypted', folder, disguise) for folder, disguise in zip(args[0::2], args[1::2])))
elif command == 'options':  # options FILE ReName|NotReName DISGUISE: nothing at login or exit
    words = ['AppectDir', args[0], 'Encrypted', args[1], 'NotJieMi', 'NotJiaMi', 'NotShowType',
             'NotJiaMiNow', 'NotShowTip']
    write(path, [scramble(w.encode('gbk')) for w in words])
elif command == 'row':  # row FILE FOLDER: prints "state|disguise" of its row
    found = [f"{state.decode('gbk')}|{disguise.decode('gbk')}" for folder, state, disguise in rows(path)
             if folder.decode('utf-8', 'surrogateescape') == args[0]]
    print('\n'.join(found))
    sys.exit(0 if len(found) == 1 else 1)
elif command == 'marked':  # marked FOLDER: whether the kept mode is on it (listing needs no access)
    sys.exit(0 if 'user.cindermoor.mode' in os.listxattr(path) else 1)
PY
data=$app/Image/Sub..
list_file=$data/Item.fli
unmarked() { ! python3 "$helper" marked "$1"; }
row_is() {  # folder, "state|disguise"
    [ "$(python3 "$helper" row "$list_file" "$1" 2>/dev/null)" = "$2" ]
}
type_b=类型B

# A folder with files, a hidden file and a sub-folder, left at the given mode.
make_folder() {
    mkdir -p "$1/sub"
    head -c 3000 /dev/urandom | base64 > "$1/notes.txt"
    head -c 5000 /dev/urandom > "$1/sub/photo.bin"
    echo "hidden $RANDOM" > "$1/.hidden"
    chmod 640 "$1/notes.txt"
    chmod 750 "$1/sub"
    chmod "$2" "$1"
}
manifest() {  # every entry below a folder: kind, mode, name, and each file's hash
    (cd "$1" && find . -mindepth 1 -printf '%y %m %p\n' | LC_ALL=C sort \
        && find . -type f -print0 | LC_ALL=C sort -z | xargs -0 -r sha256sum)
}

# Each way in must be refused with "Permission denied".
probe() {  # label, what tries, then its command
    local label=$1 name=$2 output
    shift 2
    if output=$("$@" 2>&1); then
        bad "$label: $name got in"
    elif [[ $output == *"Permission denied"* ]]; then
        ok "$label: $name refused (Permission denied)"
    else
        bad "$label: $name failed otherwise: $output"
    fi
}
kept_out() {  # label, the locked folder
    local label=$1 dir=$2
    expect "$label: locked folder at $(basename "$dir") has mode 000" test "$(stat -c %a "$dir" 2>&1)" = 0
    expect "$label: its old mode is kept on it" python3 "$helper" marked "$dir"
    probe "$label" opendir python3 -c 'import os, sys; os.listdir(sys.argv[1])' "$dir"
    probe "$label" ls ls "$dir"
    probe "$label" cd bash -c 'cd "$1"' cd "$dir"
    probe "$label" "reading a file by its path" cat "$dir/notes.txt"
    if $has_gio; then
        probe "$label" "gio list" gio list "$dir"
    fi
}
restored() {  # label, folder, mode, manifest from before the lock, names that must be gone...
    local label=$1 dir=$2 mode=$3 before=$4 gone
    shift 4
    expect "$label: back under its name" test -d "$dir"
    expect "$label: mode $mode again" test "$(stat -c %a "$dir" 2>&1)" = "$mode"
    expect "$label: files, modes and contents unchanged" test "$(manifest "$dir" 2>&1)" = "$before"
    expect "$label: no kept mode left on it" unmarked "$dir"
    for gone in "$@"; do
        expect "$label: nothing left at $(basename "$gone")" test ! -e "$gone"
    done
}

# The command line: the password window, the password typed, the process ends by itself.
cli() {  # folder, verb
    "$app/cindermoor" "$1" "$2" -nosplash &
    local pid=$! id
    if ! id=$(wait_window "Input Password"); then
        kill "$pid" 2>/dev/null
        return 1
    fi
    type_into "$id" tavrin
    if ! wait_exit "$pid"; then
        echo "# still running; windows: $(xdotool search --onlyvisible --name . getwindowname %@ 2>/dev/null | tr '\n' ',')"
        kill "$pid" 2>/dev/null
        return 1
    fi
    wait "$pid"
}

$has_gio || echo "# gio is not installed: file-manager listing (gio list) is not tried"

# 1. Locked by renaming from the command line, at unusual modes (one of them read-only).
mkdir "$work/cli"
for case in "Diary:751" "Tax Papers:555"; do
    name=${case%:*} mode=${case#*:}
    dir=$work/cli/$name
    make_folder "$dir" "$mode"
    before=$(manifest "$dir")
    label="command line, type A, $name ($mode)"
    expect "$label: JiaMi ends after the password" cli "$dir" JiaMi
    expect "$label: renamed to $name.." test -d "$dir.." -a ! -e "$dir"
    expect "$label: listed as Encrypted" row_is "$dir" "Encrypted|"
    kept_out "$label" "$dir.."
    expect "$label: JieMi ends after the password" cli "$dir" JieMi
    restored "$label" "$dir" "$mode" "$before" "$dir.."
    expect "$label: listed as Decrypted" row_is "$dir" "Decrypted|"
done

# 2. Locked by disguise from the command line: rows that carry a disguise name, written the way
# the tool writes them, with the rename option off and on.
mkdir "$work/cli-b"
for case in "Ledger:Fonts:NotReName:750" "Sketches:Control Panel:ReName:705"; do
    IFS=: read -r name disguise rename mode <<< "$case"
    dir=$work/cli-b/$name
    make_folder "$dir" "$mode"
    before=$(manifest "$dir")
    python3 "$helper" list "$list_file" "$dir" "$disguise"
    python3 "$helper" options "$data/Options.cfg" "$rename" "$disguise"
    label="command line, type B, $name ($disguise, $rename)"
    expect "$label: JiaMi ends after the password" cli "$dir" JiaMi
    expect "$label: listed as $type_b with its disguise" row_is "$dir" "$type_b|$disguise"
    expect "$label: not renamed to $name.." test ! -e "$dir.."
    # Where the folder is now: under its own name, or under the disguise name.
    if [ -d "$dir" ] && [ ! -e "$work/cli-b/$disguise" ]; then
        ok "$label: locked in place (the command line does not take the disguise name)"
        locked=$dir
    elif [ -d "$work/cli-b/$disguise" ] && [ ! -e "$dir" ]; then
        ok "$label: moved to its disguise name"
        locked=$work/cli-b/$disguise
    else
        bad "$label: locked folder not found at $name nor at $disguise (or at both)"
        locked=$dir
    fi
    kept_out "$label" "$locked"
    expect "$label: JieMi ends after the password" cli "$dir" JieMi
    restored "$label" "$dir" "$mode" "$before" "$dir.." "$work/cli-b/$disguise"
    expect "$label: listed as Decrypted with its disguise" row_is "$dir" "Decrypted|$disguise"
done
expect "data folder Sub.. is 700" test "$(stat -c %a "$data")" = 700
expect "list and options files are 600" test "$(stat -c %a "$list_file" "$data/Options.cfg" | sort -u)" = 600

# 3. The main window. Starts it, logs in and hands it a folder to add.
start_window() {
    "$app/cindermoor" -nosplash &
    main_pid=$!
    pids+=("$main_pid")
    type_into "$(wait_window 'Input Password')" tavrin
    main=$(wait_window "Zelkor Cindermoor" "$main_width") || fail "no main window"
    tool_caught_up || fail "the main window takes no reload signal"  # its watcher runs
}
stop_window() {
    kill "$main_pid"
    wait_exit "$main_pid" || fail "the main window did not end"
}
click_at() {  # a point of the main window, relative to its top-left corner
    xdotool windowactivate --sync "$main" >/dev/null 2>&1 || true
    click_in "$main" "$1" "$2"
}
toggle_row() {  # selects a row of the list (0 = first) and presses Enter
    click_at 200 145
    for ((i = 0; i < $1; i++)); do xdotool key Down; done
    xdotool key Return
}
lock_all() { click_at 298 443; }
unlock_all() { click_at 371 443; }
locked_at() {  # the list row's state and the folder present at the locked place
    row_is "$1" "$2" && test -d "$3" && test "$(stat -c %a "$3")" = 0
}

# Rename option off: a row without a disguise (renamed) and a folder added with the options'
# disguise name, each locked and unlocked with Enter.
win=$work/win
mkdir "$win"
make_folder "$win/Albums" 751
make_folder "$win/Accounts" 705
albums_before=$(manifest "$win/Albums")
accounts_before=$(manifest "$win/Accounts")
python3 "$helper" list "$list_file" "$win/Albums" ""
python3 "$helper" options "$data/Options.cfg" NotReName Fonts
start_window
"$app/cindermoor" "$win/Accounts" AppectList
expect "window: an added folder takes the options' disguise name" eventually row_is "$win/Accounts" "Decrypted|Fonts"

label="window, type A, Enter"
toggle_row 0
expect "$label: locked" eventually locked_at "$win/Albums" "Encrypted|" "$win/Albums.."
expect "$label: not at Albums any more" test ! -e "$win/Albums"
kept_out "$label" "$win/Albums.."
toggle_row 0
expect "$label: unlocked" eventually row_is "$win/Albums" "Decrypted|"
restored "$label" "$win/Albums" 751 "$albums_before" "$win/Albums.."

label="window, type B, rename off, Enter"
toggle_row 1
expect "$label: locked in place" eventually locked_at "$win/Accounts" "$type_b|Fonts" "$win/Accounts"
expect "$label: no folder named Fonts" test ! -e "$win/Fonts"
kept_out "$label" "$win/Accounts"
toggle_row 1
expect "$label: unlocked" eventually row_is "$win/Accounts" "Decrypted|Fonts"
restored "$label" "$win/Accounts" 705 "$accounts_before" "$win/Fonts" "$win/Accounts.."
stop_window

# Rename option on: a row without a disguise and a folder added with the options' disguise
# name, locked together by "All encrypt" and unlocked by "All decrypt".
win=$work/win-rename
mkdir "$win"
make_folder "$win/Crate" 751
make_folder "$win/Vault" 750
crate_before=$(manifest "$win/Crate")
vault_before=$(manifest "$win/Vault")
python3 "$helper" list "$list_file" "$win/Crate" ""
python3 "$helper" options "$data/Options.cfg" ReName "Control Panel"
start_window
"$app/cindermoor" "$win/Vault" AppectList
expect "window, rename on: an added folder takes the options' disguise name" \
    eventually row_is "$win/Vault" "Decrypted|Control Panel"
lock_all
label="window, type B, rename on, All encrypt"
expect "$label: moved to its disguise name" \
    eventually locked_at "$win/Vault" "$type_b|Control Panel" "$win/Control Panel"
expect "$label: not at Vault any more" test ! -e "$win/Vault"
kept_out "$label" "$win/Control Panel"
label="window, type A beside it, rename on, All encrypt"
expect "$label: renamed to Crate.." eventually locked_at "$win/Crate" "Encrypted|" "$win/Crate.."
kept_out "$label" "$win/Crate.."
unlock_all
label="window, type B, rename on, All decrypt"
expect "$label: unlocked" eventually row_is "$win/Vault" "Decrypted|Control Panel"
restored "$label" "$win/Vault" 750 "$vault_before" "$win/Control Panel" "$win/Vault.."
label="window, type A beside it, rename on, All decrypt"
expect "$label: unlocked" eventually row_is "$win/Crate" "Decrypted|"
restored "$label" "$win/Crate" 751 "$crate_before" "$win/Crate.."
stop_window

echo "# $passed passed, $failed failed$($has_gio || echo ', gio list not tried')"
if [ "$failed" -ne 0 ]; then
    echo "FAIL: $failed access checks failed"
    exit 1
fi
echo "all access checks passed"
