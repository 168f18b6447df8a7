#!/usr/bin/env bash
# Remakes the README's pictures in docs/screenshots/: starts Cindermoor from a temporary copy of
# its folder on a virtual X display (Xvfb, openbox, trayer), sets up three folders the way a user
# would, and photographs the password window, the main window, the options window, the folder
# browser and the tray menu. The desktop around each window is made transparent.
#   scripts/screenshots.sh [path of a built cindermoor]    (without it, builds build/cindermoor)
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/common.sh
docs=$PWD/docs/screenshots

ensure_packages "${RUN_PACKAGES[@]}" xvfb xauth xdotool x11-utils x11-xserver-utils imagemagick openbox trayer python3
if [ $# -ge 1 ]; then
    exe_built=$(realpath "$1")
else
    ensure_packages "${BUILD_PACKAGES[@]}"
    build_all -DCINDERMOOR_BUILD_TESTS=OFF -DCINDERMOOR_BUILD_BENCHMARKS=OFF
    exe_built=$PWD/build/cindermoor
fi
[ -x "$exe_built" ] || { echo "error: $exe_built is not an executable" >&2; exit 1; }

# The tool's folder, configuration and runtime folders, and a short home for the folders shown.
work=$(mktemp -d /tmp/cindermoor-shots-XXXXXX)
home=$(mktemp -d /tmp/home-XXXX)
pids=()
cleanup() {
    for ((i = ${#pids[@]} - 1; i >= 0; i--)); do kill "${pids[i]}" 2>/dev/null || true; done
    wait 2>/dev/null || true
    # Locked folders have mode 000: open them so that they can be removed.
    chmod -R u+rwx "$home" "$work" 2>/dev/null || true
    rm -rf "$work" "$home"
}
trap cleanup EXIT

app=$work/app
shots=$work/shots  # copied to docs/screenshots/ once every picture is taken
mkdir -p "$app/Image" "$work/config" "$work/runtime" "$shots"
chmod 700 "$work/runtime"
cp "$exe_built" "$app/cindermoor"
cp -r "$(dirname "$exe_built")/skins" "$app/skins"
[ -f "$(dirname "$exe_built")/Help.html" ] && cp "$(dirname "$exe_built")/Help.html" "$app/"
export XDG_CONFIG_HOME=$work/config XDG_RUNTIME_DIR=$work/runtime HOME=$home XDG_DATA_HOME=$home/.local/share
export LANG=C.UTF-8
unset QT_QPA_PLATFORM WAYLAND_DISPLAY

# The folders: one stays open, one is locked by renaming, one by disguise.
for name in Photos Taxes Diary; do
    mkdir -p "$home/$name"
    echo "$name" > "$home/$name/README.txt"
done

# The list holds Photos and Taxes (no disguise name); the options give folders added later the
# disguise "Fonts", lock nothing at log-in or exit and nothing at once. Written the tool's way:
# each text scrambled with 0xF5, lines ended by CR LF.
python3 - "$app/Image/Sub.." "$home" <<'PY'
import os, sys
data, home = sys.argv[1], sys.argv[2]
os.makedirs(data, mode=0o700, exist_ok=True)
def write(name, texts):
    path = os.path.join(data, name)
    with open(os.open(path, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o600), 'wb') as out:
        out.write(b''.join(t if isinstance(t, bytes) else bytes(b ^ 0xF5 for b in t.encode('gbk')) + b'\r\n'
                           for t in texts))
rows = []
for name in ('Photos', 'Taxes'):
    rows += [b'0\r\n', os.path.join(home, name), 'Decrypted', '']
write('Item.fli', rows)
write('Options.cfg', ['AppectDir', 'NotReName', 'Encrypted', 'Fonts', 'NotJieMi', 'NotJiaMi',
                      'NotShowType', 'NotJiaMiNow', 'NotShowTip'])
PY

# A virtual display on a free number, a window manager and a tray.
fail() { echo "error: $*" >&2; exit 1; }
source tests/e2e/windows.sh
exec 3> "$work/display"
Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp >/dev/null 2>&1 &
pids+=($!)
exec 3>&-
wait_until 100 test -s "$work/display" || fail "Xvfb did not start"
DISPLAY=:$(head -1 "$work/display")
export DISPLAY
openbox >/dev/null 2>&1 &
pids+=($!)
wait_until 50 wm_runs || fail "openbox did not start"
trayer --edge top --align right --margin 80 --widthtype request --height 24 >/dev/null 2>&1 &
pids+=($!)
wait_until 50 tray_shows || fail "the tray did not show"

geometry() {  # a window's place on the screen: X Y WIDTH HEIGHT
    xwininfo -id "$1" | awk '/Absolute upper-left X/ {x = $NF} /Absolute upper-left Y/ {y = $NF}
        /^ *Width/ {w = $NF} /^ *Height/ {h = $NF} END {print x, y, w, h}'
}
park_mouse() { pointer_to 1900 1060; }

# Writes that region of the screen to docs/screenshots/NAME.png. Two shots, over a white and over
# a black desktop: what differs is desktop and becomes transparent (the windows are shaped).
desktop_is() {  # picture, brightness 0-255: the desktop's bottom left corner, which no window covers
    [ "$(convert "$work/$1.png" -crop 1x1+0+1079 -format '%[fx:int(255*mean+0.5)]' info:)" = "$2" ]
}
shoot_desktop() {  # white|black: the whole screen over a desktop of that colour
    xsetroot -solid "$1"
    import -window root "$work/$1.png"
    if [ "$1" = white ]; then desktop_is white 255; else desktop_is black 0; fi
}
shoot() {  # name, x, y, width, height
    local crop="$4x$5+$2+$3"
    wait_until 30 shoot_desktop white || fail "the desktop did not turn white"
    wait_until 30 shoot_desktop black || fail "the desktop did not turn black"
    convert "$work/white.png" -crop "$crop" +repage "$work/white.png"
    convert "$work/black.png" -crop "$crop" +repage "$work/black.png"
    convert "$work/white.png" "$work/black.png" -compose difference -composite \
        -colorspace gray -threshold 0 -negate "$work/mask.png"
    convert "$work/white.png" "$work/mask.png" -alpha off -compose copy_opacity -composite \
        -trim +repage -strip "$shots/$1.png"
}
shoot_window() {  # name, window id: once it is drawn and still
    local x y w h
    wait_settled "$2" || true
    read -r x y w h < <(geometry "$2")
    shoot "$1" "$x" "$y" "$w" "$h"
}
# A window that opens over the main window is moved beside it first: its rounded corners would
# show the main window.
shoot_beside() {  # name, window id
    xdotool windowmove "$2" 40 120
    wait_until 30 placed_at "$2" 40 120 || true
    shoot_window "$1" "$2"
}

placed_at() {  # window, x, y
    local x y w h
    read -r x y w h < <(geometry "$1")
    [ "$x,$y" = "$2,$3" ]
}

# The password window of a first start.
"$app/cindermoor" -nosplash &
pids+=($!)
password=$(wait_window "Input Password") || fail "no password window"
park_mouse
shoot_beside password-window "$password"
type_into "$password" tavrin
main=$(wait_window "Zelkor Cindermoor" "$main_width") || fail "no main window"
tool_caught_up || fail "the main window takes no reload signal"  # its watcher runs

# Diary is added the way the file manager's entry adds it, and takes the disguise name.
"$app/cindermoor" "$home/Diary" AppectList
rows() {  # "path|state|disguise" of every row of the list file
    python3 - "$app/Image/Sub../Item.fli" <<'PY'
import sys
lines = open(sys.argv[1], 'rb').read().split(b'\r\n')
plain = lambda line: bytes(b ^ 0xF5 for b in line).decode('gbk', 'replace')
for i in range(0, len(lines) - 3, 4):
    print('|'.join(plain(lines[i + n]) for n in (1, 2, 3)))
PY
}
rows_are() { [ "$(rows)" = "$1" ]; }
wait_rows() {
    wait_until 50 rows_are "$1" && return 0
    echo "list now: $(rows)" >&2
    return 1
}
wait_rows "$home/Photos|Decrypted|
$home/Taxes|Decrypted|
$home/Diary|Decrypted|Fonts" || fail "Diary was not added"

# Taxes and Diary locked as a user locks them: select the row, press Enter.
lock_row() {  # row number, from 0
    click_in "$main" 200 145
    for ((i = 0; i < $1; i++)); do xdotool key Down; done
    xdotool key Return
}
lock_row 1
lock_row 2
wait_rows "$home/Photos|Decrypted|
$home/Taxes|Encrypted|
$home/Diary|类型B|Fonts" || fail "the folders were not locked"
if [ "$(stat -c %a "$home/Taxes.." "$home/Diary")" != $'0\n0' ] || [ -e "$home/Taxes" ]; then
    fail "the locked folders are not as the list says"
fi

# The open row selected.
click_in "$main" 200 145
park_mouse
shoot_window main-window "$main"

# The options window and the folder browser, opened from their buttons and closed with Cancel.
click_in "$main" 278 100
options=$(wait_window "Options" 286) || fail "no options window"
park_mouse
shoot_beside options-window "$options"
click_in "$options" 236 158
wait_gone "Options" 286 || fail "the options window stayed"

click_in "$main" 150 100
browser=$(wait_window "Browse Folder" 393) || fail "no folder browser"
park_mouse
shoot_beside folder-browser "$browser"
click_in "$browser" 340 342
wait_gone "Browse Folder" 393 || fail "the folder browser stayed"

# The tray menu: the window minimised to the tray, then a right click on the icon. The picture
# holds the tray icon and the menu below it.
click_in "$main" 600 36
wait_gone "Zelkor Cindermoor" "$main_width" || fail "the window did not go to the tray"
icon=$(wait_until 50 tray_icon) || fail "no tray icon"
read -r ix iy <<< "$icon"
before=$(visible_tool_windows)
pointer_to $((ix + 11)) $((iy + 21))
xdotool click 3
menu=$(wait_until 30 tray_menu "$before") || fail "no tray menu"
menu=${menu%% *}
wait_settled "$menu" || true
read -r mx my mw mh < <(geometry "$menu")
left=$((mx < ix ? mx : ix)) right=$((mx + mw > ix + 24 ? mx + mw : ix + 24))
shoot tray-menu "$left" 0 $((right - left)) $((my + mh))
xdotool key Escape

for name in password-window main-window options-window folder-browser tray-menu; do
    cp "$shots/$name.png" "$docs/$name.png"
    echo "wrote docs/screenshots/$name.png"
done
