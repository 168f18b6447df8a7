#!/usr/bin/env bash
# Keys as people press them, on a real X display (Xvfb + openbox, xdotool): the password typed
# and Enter held at log-in, Enter held in the list, boxes closed with Enter, a reload of a
# damaged list, and Close from the tray menu while the password window is up. Results are read
# from the disk: folder names and modes, and the state words of the list file.
#   keys_test.sh <path of the built cindermoor>
set -euo pipefail

exe_built=$1
extra_tools="python3 xev"
source "$(dirname "${BASH_SOURCE[0]}")/display_session.sh"
# A folder left locked by a failed case can only be removed once it is open again.
trap 'chmod -R u+rwx "$work" 2>/dev/null; cleanup' EXIT
trap 'echo "FAIL: line $LINENO stopped the test: $BASH_COMMAND"' ERR

skipped=()

# Reads and writes the tool's data files through datafiles.py, beside this script.
export PYTHONPATH="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)" PYTHONDONTWRITEBYTECODE=1
helper=$work/keys.py
cat > "$helper" <<'PY'
import os, sys, time
from datafiles import list_lines, rows, scramble, write

command, path, args = sys.argv[1], sys.argv[2], sys.argv[3:]
if command == 'list':  # list FILE [STATE FOLDER]...: rows without a disguise
    write(path, list_lines((state, folder, '') for state, folder in zip(args[0::2], args[1::2])))
elif command == 'options':  # options FILE JieMi|NotJieMi: lock by renaming, nothing else on
    words = ['AppectDir', 'NotReName', 'Encrypted', '', args[0], 'NotJiaMi', 'NotShowType',
             'NotJiaMiNow', 'NotShowTip']
    write(path, [scramble(w.encode()) for w in words])
elif command == 'state':  # state FILE FOLDER: the state word of its one row
    found = [state.decode('latin-1') for folder, state, _ in rows(path) if folder.decode() == args[0]]
    print(found[0] if len(found) == 1 else f'{len(found)} rows')
elif command == 'lock':  # lock FOLDER: closed the way the tool closes it, mode 755 kept
    os.setxattr(path, 'user.cindermoor.mode', b'755')
    os.chmod(path, 0)
elif command == 'watch':  # watch LISTFILE FOLDER SECONDS READYFILE: list saves and folder moves seen
    def saved():
        try:
            info = os.stat(path)
            return info.st_ino, info.st_mtime_ns, info.st_size
        except FileNotFoundError:
            return None
    def place():  # None while a rename is seen half done
        here, locked = os.path.isdir(args[0]), os.path.isdir(args[0] + '..')
        return None if here == locked else locked
    last_save, last_place = saved(), place()
    saves = moves = 0
    open(args[2], 'w').close()  # the first look is taken
    end = time.monotonic() + float(args[1])
    while time.monotonic() < end:
        now, where = saved(), place()
        saves += now != last_save
        if where is not None:
            moves += last_place is not None and where != last_place
            last_place = where
        last_save = now
        time.sleep(0.002)
    print(saves, moves)
PY
data=$app/Image/Sub..
list_file=$data/Item.fli
options_file=$data/Options.cfg

state_is() { [ "$(python3 "$helper" state "$list_file" "$1" 2>&1)" = "$2" ]; }
mode_of() { stat -c %a "$1" 2>/dev/null; }
is_open() {  # listed open, under its name, mode 755, no locked name beside it
    state_is "$1" Decrypted && test -d "$1" -a ! -e "$1.." && test "$(mode_of "$1")" = 755
}
is_locked() {  # listed locked, at its locked name, mode 000
    state_is "$1" Encrypted && test -d "$1.." -a ! -e "$1" && test "$(mode_of "$1..")" = 0
}
snapshot() {  # the list file's bytes and every folder's name and mode
    sha256sum < "$list_file"
    (cd "$dirs" && stat -c '%a %n' -- * | LC_ALL=C sort)
}

# Every box seen for a while: prints the ids, one a line, each once. A box that must not come
# back could come from the tool's own timers, which nothing outside can wait on: this watches
# for a set time on purpose.
boxes_during() {  # seconds
    local end=$((SECONDS + $1)) seen=""
    while [ $SECONDS -lt "$end" ]; do
        seen+=$(boxes)$'\n'
        sleep 0.2
    done
    echo "$seen" | sed '/^$/d' | sort -u
}
enter_held() {  # seconds: how long the key is down is what is tested
    xdotool keydown Return
    sleep "$1"
    xdotool keyup Return
}
close_with_enter() {  # a box, closed with a short press of Enter as people press it
    focus_window "$1" || true
    enter_held 0.15
}
select_row() {  # one row of the list (0 = first), by a click and the arrow keys
    xdotool windowactivate --sync "$main" >/dev/null 2>&1 || true
    click_in "$main" 200 145
    for ((i = 0; i < $1; i++)); do xdotool key Down; done
}

# A held key repeats on this display as on a desktop: auto-repeat on, seen by a client.
if command -v xset >/dev/null; then
    xset q | grep -q 'auto repeat: *on' || xset r on
    expect "xset q reports auto repeat on" eval "xset q | grep -q 'auto repeat: *on'"
fi
xev -name keyprobe -geometry 200x200+10+10 > "$work/xev.log" 2>&1 &
probe=$!
probe_id=$(wait_window keyprobe) || fail "the key probe window did not show"
focus_window "$probe_id" || true
enter_held 1.2
# F1 after the hold: once the probe has written its release, every press of Enter is written.
xdotool key F1
f1_seen() { [ "$(grep -c 'keysym 0xffbe, F1)' "$work/xev.log")" -ge 2 ]; }
wait_until 50 f1_seen || true
kill "$probe"
wait "$probe" 2>/dev/null || true
presses=$(grep -A2 '^KeyPress' "$work/xev.log" | grep -c 'keysym 0xff0d, Return)' || true)
expect "Enter held 1.2 s reaches a window as repeated presses ($presses)" test "$presses" -ge 5

# Log-in with Enter held, unlock-at-start on: two locked folders are unlocked, none relocked.
dirs=$work/folders
mkdir "$dirs"
for name in Atlas Brook; do
    mkdir "$dirs/$name.."
    python3 "$helper" lock "$dirs/$name.."
done
python3 "$helper" list "$list_file" Encrypted "$dirs/Atlas" Encrypted "$dirs/Brook"
python3 "$helper" options "$options_file" JieMi
"$app/cindermoor" -nosplash &
tool=$!
pids+=("$tool")
password=$(wait_window "Input Password") || fail "no password window"
focus_window "$password" || true
xdotool type --delay 40 tavrin
enter_held 0.3
main=$(wait_window "Zelkor Cindermoor" "$main_width") || fail "no main window after the log-in"
label="log-in with Enter held 0.3 s"
for name in Atlas Brook; do
    expect "$label: $name unlocked at start" eventually is_open "$dirs/$name"
done
# A stray toggle would come from the release of that Enter: once the tool has handled what came
# after it, it has had its chance.
expect "$label: the tool handles a reload after the log-in" tool_caught_up
for name in Atlas Brook; do
    expect "$label: $name still open after that (not relocked)" is_open "$dirs/$name"
done

# Enter held 2 s on a selected open row: one lock, one save, not one per repeat.
label="Enter held 2 s in the list"
expect "$label: Atlas is open before" is_open "$dirs/Atlas"
select_row 0
python3 "$helper" watch "$list_file" "$dirs/Atlas" 4 "$work/watching" > "$work/watch" &
watcher=$!
wait_until 50 test -e "$work/watching" || fail "the watcher did not start"
enter_held 2
wait "$watcher"
read -r saves moves < "$work/watch"
expect "$label: Atlas locked (folder at Atlas.., mode 000, Encrypted)" eventually is_locked "$dirs/Atlas"
expect "$label: the list was saved once ($saves saves)" test "$saves" = 1
expect "$label: the folder moved once ($moves moves)" test "$moves" = 1
expect "$label: Brook left open" is_open "$dirs/Brook"

# A box from a hand-off of a listed folder, closed with Enter: no row is toggled.
label="box 'already in the list' closed with Enter"
select_row 0
# Both rows selected: a stray toggle would unlock Atlas and lock Brook. (A reload would clear
# the selection; the box below comes from a file the tool looks for only after this key.)
xdotool key ctrl+a
before=$(snapshot)
"$app/cindermoor" "$dirs/Brook" AppectList
if box=$(wait_box); then
    ok "$label: the box shows"
    close_with_enter "$box"
    expect "$label: gone after Enter" wait_no_box
    expect "$label: no box comes back" test -z "$(boxes_during 2)"
else
    bad "$label: the box shows"
fi
expect "$label: list file and folders unchanged" test "$(snapshot)" = "$before"

# A lock that cannot be made (the locked name is taken), closed with Enter: no retry.
label="box 'opened or not exist' closed with Enter"
mkdir "$dirs/Brook.."
select_row 1
before=$(snapshot)
xdotool key Return
if box=$(wait_box); then
    ok "$label: the box shows"
    close_with_enter "$box"
    expect "$label: gone after Enter" wait_no_box
    expect "$label: no box comes back (no retry)" test -z "$(boxes_during 2)"
else
    bad "$label: the box shows"
fi
expect "$label: list file and folders unchanged" test "$(snapshot)" = "$before"
expect "$label: Brook still listed open" state_is "$dirs/Brook" Decrypted
rmdir "$dirs/Brook.."

# A reload against a damaged list: one box, the signal taken, the file kept, no growth.
label="reload of a damaged list"
rss() { awk '/^VmRSS/ {print $2}' "/proc/$tool/status" 2>/dev/null || true; }
rss_before=$(rss)
{ printf 'not a list\r\n'; head -c 2000 /dev/urandom; } > "$work/garbage"
cp "$work/garbage" "$list_file"
printf 'Pradwyn\r\n' > "$app/ReLoad"
seen=$(boxes_during 5)
rss_after=$(rss)
expect "$label: one box in 5 s ($(echo "$seen" | sed '/^$/d' | wc -l) seen)" \
    test "$(echo "$seen" | sed '/^$/d' | wc -l)" = 1
expect "$label: ReLoad taken" test ! -e "$app/ReLoad"
for box in $seen; do close_with_enter "$box"; done
wait_no_box || true  # a box that stays is caught just below
expect "$label: no box comes back after it is closed" test -z "$(boxes_during 2)"
expect "$label: the damaged list file is left as it was" cmp -s "$work/garbage" "$list_file"
# AddressSanitizer keeps freed memory aside on purpose, so the size says nothing there.
if [ -n "${CINDERMOOR_SANITIZED:-}" ]; then
    echo "skip - $label: VmRSS is not measured under the sanitizers"
else
    expect "$label: VmRSS ${rss_before} kB before, ${rss_after:-no value} kB 5 s later (within 5 MB)" \
        test -n "$rss_after" -a $((rss_after - rss_before)) -le 5120
fi
expect "$label: the tool still runs" kill -0 "$tool"
kill "$tool" 2>/dev/null || true
wait_exit "$tool" || fail "the tool did not end"

# Close from the tray menu while the password window is up: nothing is saved.
label="tray Close with the password window up"
if command -v trayer >/dev/null && command -v xwininfo >/dev/null; then
    trayer --edge top --align right --widthtype request --height 24 >/dev/null 2>&1 &
    pids+=($!)
    wait_until 50 tray_shows || fail "the tray did not show"
    python3 "$helper" list "$list_file" Decrypted "$dirs/Atlas" Decrypted "$dirs/Brook"
    rm -f "$options_file"
    list_before=$(sha256sum < "$list_file")
    "$app/cindermoor" -nosplash &
    tool=$!
    pids+=("$tool")
    wait_window "Input Password" >/dev/null || fail "no password window"
    icon=$(wait_until 50 tray_icon) || fail "no tray icon"
    read -r ix iy <<< "$icon"
    known=$(visible_tool_windows)
    pointer_to $((ix + 8)) $((iy + 8))
    xdotool click 3
    if ! menu=$(wait_until 30 tray_menu "$known"); then
        bad "$label: the tray menu opens over the password window"
    else
        ok "$label: the tray menu opens over the password window"
        read -r _ width height mx my <<< "$menu"
        # Close is the last item (21 px high, above a 1 px border).
        pointer_to $((mx + width / 2)) $((my + height - 11))
        xdotool click 1
    fi
    expect "$label: the tool ends" wait_exit "$tool"
    expect "$label: no options file written" test ! -e "$options_file"
    expect "$label: the list file is unchanged" test "$(sha256sum < "$list_file")" = "$list_before"
else
    skipped+=("tray Close with the password window up (trayer or xwininfo missing)")
fi

for part in "${skipped[@]}"; do echo "# skipped: $part"; done
echo "# $passed passed, $failed failed, ${#skipped[@]} skipped"
if [ "$failed" -ne 0 ]; then
    echo "FAIL: $failed key checks failed"
    exit 1
fi
echo "all key checks passed"
