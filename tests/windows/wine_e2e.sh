#!/usr/bin/env bash
# End to end under Wine on a virtual X display: the Windows program, started from a temporary
# copy of its folder, shows the password window, takes the password and shows the main window;
# then a folder is locked and unlocked from the command line, as the Explorer entries do; then the
# installer installs per user, registers the folder entries, and its uninstaller runs the
# program's uninstall mode and removes everything.
#   wine_e2e.sh <folder of the built program (Cindermoor.exe and its DLLs)> <installer> [folder for screenshots]
set -euo pipefail

stage=$1
setup=$2
shots=${3:-}
for tool in Xvfb xdotool wine; do
    command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed"; exit 77; }
done

work=$(mktemp -d /tmp/cindermoor-wine-XXXXXX)
pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    WINEPREFIX=$work/prefix wineserver -k 2>/dev/null || true
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

app=$work/app
cp -r "$stage" "$app"
mkdir -p "$app/Image"
export WINEPREFIX=$work/prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
unset QT_QPA_PLATFORM

Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" >/dev/null 2>&1 &
pids+=($!)
for _ in $(seq 50); do [ -s "$work/display" ] && break; sleep 0.1; done
export DISPLAY=:$(cat "$work/display")
wineboot -i >/dev/null 2>&1 || true

fail() { echo "FAIL: $*" >&2; exit 1; }
# Wine is slow to bring its windows up: the shared finders wait up to 30 s.
window_wait_tenths=300
source "$(dirname "${BASH_SOURCE[0]}")/../e2e/windows.sh"
# No window manager here: the X focus is set, not the window activated, and typing waits until
# the window has it.
wine_focus() {
    xdotool windowfocus --sync "$1" >/dev/null 2>&1 || true
    wait_until "$window_wait_tenths" has_focus "$1" || true
}
type_password() {
    local id
    id=$(wait_window "Input Password") || fail "no password window"
    wine_focus "$id"
    xdotool type --delay 60 "$1"
    xdotool key Return
}

# 1. A normal start: the password, then the main window.
wine "$app/Cindermoor.exe" -nosplash >/dev/null 2>&1 &
tool=$!
pids+=($tool)
type_password tavrin
wait_gone "Input Password" || fail "the password window stayed"
main=$(wait_window "Zelkor Cindermoor" "$main_width") || fail "no main window after the password"
echo "ok - the password window took the password and the main window came"
if [ -n "$shots" ]; then
    wait_settled "$main" || true
    import -window "$main" "$shots/main-window-wine.png" || true
fi
[ -d "$app/Image/Sub.." ] || fail "no data folder beside the program"
echo "ok - the data folder is beside the program"
kill "$tool" 2>/dev/null || true
WINEPREFIX=$work/prefix wineserver -k 2>/dev/null || true
wait "$tool" 2>/dev/null || true

# 2. Lock and unlock from the command line, as Explorer's entries start it (Wine's Z: is /).
mkdir "$work/Photos"
echo "holiday" > "$work/Photos/beach.txt"
folder="Z:${work//\//\\}\\Photos"
wine "$app/Cindermoor.exe" "$folder" JiaMi -nosplash >/dev/null 2>&1 &
tool=$!
type_password tavrin
wait_exit "$tool" || fail "the lock did not end"
[ -d "$work/Photos.." ] && [ ! -e "$work/Photos" ] || fail "the folder was not renamed to Photos.."
[ "$(cat "$work/Photos../beach.txt")" = holiday ] || fail "the content changed"
echo "ok - JiaMi renamed the folder to Photos.."

wine "$app/Cindermoor.exe" "$folder" JieMi -nosplash >/dev/null 2>&1 &
tool=$!
type_password tavrin
wait_exit "$tool" || fail "the unlock did not end"
[ -d "$work/Photos" ] && [ ! -e "$work/Photos.." ] || fail "the folder was not renamed back"
echo "ok - JieMi renamed it back"

# 3. The installer, silent, into a folder of the user's; then its uninstaller.
verb_key='HKCU\Software\Classes\Directory\shell\Cindermoor\command'
target="C:\\users\\Public\\Cindermoor-test"
unix_target=$(WINEPREFIX=$WINEPREFIX winepath -u "$target" 2>/dev/null)
wine "$setup" /S "/D=$target" >/dev/null 2>&1 || fail "the installer failed"
[ -f "$unix_target/Cindermoor.exe" ] && [ -f "$unix_target/Qt6Widgets.dll" ] || fail "the program was not installed"
command_line=$(wine reg query "$verb_key" /ve 2>/dev/null | tr -d '\r' | sed -n 's/.*REG_SZ *//p')
case "$command_line" in
    *'Cindermoor.exe" "%1" JiaMi') echo "ok - the installer installed the program and registered the folder entries" ;;
    *) fail "the lock entry reads \"$command_line\"" ;;
esac

# The uninstaller waits for the program's uninstall mode, which asks for the password and ends
# with a message; prints the uninstaller's exit status.
uninstall() {
    wine "$unix_target/Uninstall.exe" /S "_?=$target" >/dev/null 2>&1 &
    local uninstaller=$! box status=0
    box=$(wait_window "input password") || fail "the uninstall mode asked for no password"
    wine_focus "$box"
    xdotool type --delay 60 tavrin
    xdotool key Return
    box=$(wait_window "Zelkor Cindermoor") || fail "no closing message of the uninstall mode"
    wine_focus "$box"
    xdotool key Return
    wait_exit "$uninstaller" || fail "the uninstaller did not end"
    wait "$uninstaller" || status=$?
    echo "$status"
}

# A folder locked by the installed program whose old name is taken meanwhile cannot be unlocked:
# the uninstaller must stop and leave the program and its list. (The uninstall mode takes the
# folder entries away before it asks for the password; the program's next start writes them.)
mkdir "$work/Diary"
wine "$unix_target/Cindermoor.exe" "Z:${work//\//\\}\\Diary" JiaMi -nosplash >/dev/null 2>&1 &
tool=$!
type_password tavrin
wait_exit "$tool" || fail "the lock did not end"
[ -d "$work/Diary.." ] || fail "the installed program did not lock the folder"
echo "not the diary" > "$work/Diary"
status=$(uninstall)
[ "$status" != 0 ] || fail "the uninstaller reported success with a folder still locked"
[ -f "$unix_target/Cindermoor.exe" ] && [ -d "$work/Diary.." ] || fail "the uninstaller removed the program of a locked folder"
[ -f "$unix_target/Image/Sub../Item.fli" ] || fail "the uninstaller removed the list of a locked folder"
echo "ok - the uninstaller stopped while a folder stayed locked, and removed nothing"

rm "$work/Diary"
# A second uninstall within 30 s is refused by design: forget the first one's time instead of
# waiting.
wine reg delete 'HKCU\Software\Microsoft\Microsoft Agent' /v SRModeMore /f >/dev/null 2>&1 || true
status=$(uninstall)
[ "$status" = 0 ] || fail "the uninstaller failed (status $status)"
[ -d "$work/Diary" ] && [ ! -e "$work/Diary.." ] || fail "the uninstall mode did not unlock the folder"
[ ! -e "$unix_target/Cindermoor.exe" ] || fail "the program stayed"
wine reg query "$verb_key" >/dev/null 2>&1 && fail "the folder entries stayed"
echo "ok - the uninstaller ran the uninstall mode and removed the program and its entries"
echo "all Wine checks passed"
