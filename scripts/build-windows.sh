#!/usr/bin/env bash
# Builds Cindermoor for 64-bit Windows on this Debian machine, with mingw-w64.
#   scripts/build-windows.sh            the program, a zip and an installer in build-windows/
#   scripts/build-windows.sh --test     the same, then the core tests run under Wine
# Qt, libsodium and GoogleTest for Windows are built once from Debian's source packages into a
# cache outside the clone (CINDERMOOR_WINDOWS_CACHE, default ~/.cache/cindermoor-windows), keyed
# by their versions, and reused by every later build. The machine's own package sources are never
# changed: the sources come through a private source list.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/common.sh

run_tests=0
[ "${1:-}" = "--test" ] && run_tests=1

QT_SOURCE=qt6-base
QT_VERSION=6.4.2+dfsg-10
SODIUM_SOURCE=libsodium
SODIUM_VERSION=1.0.18-1+deb12u1
TRIPLE=x86_64-w64-mingw32

ensure_packages cmake ninja-build pkg-config qt6-base-dev qt6-base-dev-tools qt6-svg-dev libsodium-dev \
    libgtest-dev g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 \
    dpkg-dev autoconf automake libtool make xz-utils zip nsis wine64 wine
[ "$run_tests" = 1 ] && ensure_packages xvfb xdotool x11-utils imagemagick

cache=${CINDERMOOR_WINDOWS_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/cindermoor-windows}
prefix=$cache/win64-qt${QT_VERSION}-sodium${SODIUM_VERSION}
mkdir -p "$cache/build"
toolchain=$PWD/cmake/mingw-w64-x86_64.cmake
export CINDERMOOR_WINDOWS_PREFIX=$prefix

# Fetches and unpacks a Debian source package into $cache/src/<name>-<version>; prints the folder.
fetch_source() {
    local name=$1 version=$2 apt_dir=$cache/apt
    local folder=$cache/src/$name-$version
    if [ ! -f "$folder/.unpacked" ]; then
        mkdir -p "$apt_dir/sources" "$apt_dir/lists/partial" "$apt_dir/archives/partial" "$cache/src"
        cat > "$apt_dir/sources/debian-src.sources" <<SOURCES
Types: deb-src
URIs: http://deb.debian.org/debian
Suites: bookworm bookworm-updates
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg

Types: deb-src
URIs: http://deb.debian.org/debian-security
Suites: bookworm-security
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
SOURCES
        local apt=(apt-get -o Dir::Etc::SourceList=/dev/null -o "Dir::Etc::SourceParts=$apt_dir/sources"
                   -o "Dir::State::Lists=$apt_dir/lists" -o "Dir::Cache=$apt_dir" -o Debug::NoLocking=1)
        "${apt[@]}" update >&2
        local download=$cache/src/download-$name
        rm -rf "$download" "$folder"
        mkdir -p "$download"
        (cd "$download" && "${apt[@]}" source --download-only "$name=$version" >&2)
        dpkg-source --no-check -x "$download"/*.dsc "$folder" >&2
        rm -rf "$download"
        touch "$folder/.unpacked"
    fi
    echo "$folder"
}

build_qt() {
    [ -f "$prefix/.qt-built" ] && return 0
    local source build=$cache/build/qtbase
    source=$(fetch_source "$QT_SOURCE" "$QT_VERSION")
    rm -rf "$build"
    # Only what a Widgets program with a tray, drag and drop, pictures and a file-system model
    # needs; bundled third-party libraries. OpenGL must be cut at its input as well, or dynamic
    # OpenGL stays on; Direct2D off needs DirectWrite 3 off. Debian's source has no Wintab headers:
    # no tablet events.
    cmake -S "$source" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/$(gcc -print-multiarch)/cmake -DCMAKE_INSTALL_PREFIX="$prefix" \
        -DBUILD_SHARED_LIBS=ON -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF \
        -DFEATURE_opengl=OFF -DINPUT_opengl=no -DFEATURE_direct2d=OFF -DFEATURE_directwrite3=OFF \
        -DFEATURE_vulkan=OFF -DFEATURE_dbus=OFF -DFEATURE_sql=OFF -DFEATURE_printsupport=OFF \
        -DFEATURE_concurrent=OFF -DFEATURE_xml=OFF -DFEATURE_network=OFF -DFEATURE_testlib=OFF \
        -DFEATURE_icu=OFF -DFEATURE_jpeg=OFF -DFEATURE_gif=OFF -DFEATURE_openssl=OFF \
        -DFEATURE_system_zlib=OFF -DFEATURE_system_png=OFF -DFEATURE_system_freetype=OFF \
        -DFEATURE_system_harfbuzz=OFF -DFEATURE_system_pcre2=OFF -DFEATURE_system_doubleconversion=OFF \
        -DFEATURE_sql_sqlite=OFF -DFEATURE_style_fusion=ON -DFEATURE_tabletevent=OFF
    cmake --build "$build"
    cmake --install "$build"
    touch "$prefix/.qt-built"
}

build_sodium() {
    [ -f "$prefix/.sodium-built" ] && return 0
    local source build=$cache/build/libsodium
    source=$(fetch_source "$SODIUM_SOURCE" "$SODIUM_VERSION")
    rm -rf "$build"
    cp -a "$source" "$build"
    (cd "$build" && { [ -x configure ] || autoreconf -fi; } \
        && ./configure --host="$TRIPLE" --prefix="$prefix" --disable-static --enable-shared \
        && make -j"$(nproc)" && make install)
    touch "$prefix/.sodium-built"
}

build_gtest() {
    [ -f "$prefix/.gtest-built" ] && return 0
    local build=$cache/build/googletest
    rm -rf "$build"
    # Debian's libgtest-dev carries GoogleTest's sources.
    cmake -S /usr/src/googletest -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_INSTALL_PREFIX="$prefix" -Dgtest_disable_pthreads=OFF
    cmake --build "$build"
    cmake --install "$build"
    touch "$prefix/.gtest-built"
}

started=$SECONDS
build_sodium
build_gtest
build_qt
echo "Windows libraries ready in $prefix ($((SECONDS - started)) s)"
[ "${CINDERMOOR_WINDOWS_DEPS_ONLY:-0}" = 1 ] && exit 0

# The pictures are drawn by a tool of this machine, from a native build (the Linux build's when
# there is one).
if [ -x build/src/render_pictures ]; then
    render_pictures=$PWD/build/src/render_pictures
else
    host=build-windows/host
    cmake -S . -B "$host" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCINDERMOOR_BUILD_TESTS=OFF \
        -DCINDERMOOR_BUILD_BENCHMARKS=OFF >/dev/null
    cmake --build "$host" --target render_pictures
    render_pictures=$PWD/$host/src/render_pictures
fi

out=build-windows/win64
PKG_CONFIG_LIBDIR=$prefix/lib/pkgconfig PKG_CONFIG_PATH= \
    cmake -S . -B "$out" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DCMAKE_PREFIX_PATH="$prefix" -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR="/usr/lib/$(gcc -print-multiarch)/cmake" \
    -DCINDERMOOR_HOST_RENDER_PICTURES="$render_pictures" -DCINDERMOOR_BUILD_BENCHMARKS=OFF \
    -DCINDERMOOR_BUILD_TESTS=ON -DCINDERMOOR_WERROR=ON \
    -DCMAKE_CROSSCOMPILING_EMULATOR="$PWD/tests/windows/wine_run.sh"
PKG_CONFIG_LIBDIR=$prefix/lib/pkgconfig cmake --build "$out"

# What ships: the program, Qt as DLLs beside it (so anyone can put in a Qt of their own, as the
# LGPL asks), the compiler's run-time DLLs, libsodium, skins and help.
version=$(sed -n 's/^project(Cindermoor VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
stage=build-windows/stage/Cindermoor
rm -rf build-windows/stage
mkdir -p "$stage/platforms" "$stage/styles" "$stage/Image" "$stage/licenses"
cp "$out/Cindermoor.exe" "$stage/"
cp -r "$out/skins" "$out/Help.html" "$stage/"
for dll in Qt6Core Qt6Gui Qt6Widgets; do cp "$prefix/bin/$dll.dll" "$stage/"; done
cp "$prefix/plugins/platforms/qwindows.dll" "$stage/platforms/"
cp "$prefix/plugins/styles/"*.dll "$stage/styles/" 2>/dev/null || true
cp "$prefix"/bin/libsodium-*.dll "$stage/"
gcc_dlls=$(dirname "$(x86_64-w64-mingw32-g++-posix -print-file-name=libstdc++-6.dll)")
cp "$gcc_dlls/libstdc++-6.dll" "$gcc_dlls/libgcc_s_seh-1.dll" "$gcc_dlls/libssp-0.dll" "$stage/"
cp "/usr/$TRIPLE/lib/libwinpthread-1.dll" "$stage/"
qt_source=$cache/src/$QT_SOURCE-$QT_VERSION
cp "$qt_source/LICENSES/LGPL-3.0-only.txt" "$stage/licenses/Qt-LGPL-3.0.txt"
cp "$cache/src/$SODIUM_SOURCE-$SODIUM_VERSION/LICENSE" "$stage/licenses/libsodium-ISC.txt"
cat > "$stage/licenses/README.txt" <<NOTE
Cindermoor uses Qt $QT_VERSION (Debian's source package $QT_SOURCE), under the GNU LGPL 3.0, and
libsodium $SODIUM_VERSION, under the ISC licence. Qt's libraries are the Qt6*.dll files beside the
program; a build of the same Qt version may replace them. Their sources are Debian's source packages
of those versions (https://sources.debian.org/src/$QT_SOURCE/$QT_VERSION/).
NOTE

zip_file=build-windows/Cindermoor-$version-win64.zip
rm -f "$zip_file"
(cd build-windows/stage && zip -qr "../Cindermoor-$version-win64.zip" Cindermoor)
setup=build-windows/Cindermoor-$version-win64-setup.exe
makensis -V2 -DVERSION="$version" -DSTAGE="$PWD/$stage" -DOUTFILE="$PWD/$setup" dist/windows/Cindermoor.nsi
echo "Built $zip_file and $setup"

if [ "$run_tests" = 1 ]; then
    ctest --test-dir "$out" --output-on-failure --timeout 600
    bash tests/windows/wine_e2e.sh "$stage" "$setup"
fi
