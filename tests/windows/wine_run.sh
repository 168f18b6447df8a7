#!/usr/bin/env bash
# Runs a program built for Windows under Wine, in a Wine prefix of its own (made on first use),
# with the folders of the DLLs it needs on Wine's search path.
#   wine_run.sh program.exe [arguments]
set -euo pipefail
prefix=${CINDERMOOR_WINE_PREFIX:-${XDG_CACHE_HOME:-$HOME/.cache}/cindermoor-windows/wine-prefix}
mkdir -p "$prefix"
export WINEPREFIX=$prefix WINEDEBUG=${WINEDEBUG:--all} WINEDLLOVERRIDES="mscoree,mshtml="
dlls=("$(dirname "$1")")
[ -n "${CINDERMOOR_WINDOWS_PREFIX:-}" ] && dlls+=("$CINDERMOOR_WINDOWS_PREFIX/bin")
for folder in /usr/lib/gcc/x86_64-w64-mingw32/*-posix /usr/x86_64-w64-mingw32/lib; do
    [ -d "$folder" ] && dlls+=("$folder")
done
path=""
for folder in "${dlls[@]}"; do
    path+="${path:+;}Z:${folder//\//\\}"  # Wine's drive Z: is the Unix root
done
export WINEPATH=$path
exec wine "$@"
