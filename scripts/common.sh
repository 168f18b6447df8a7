# Shared by the set-up scripts: install missing Debian packages, configure and build.

# Installs the given Debian packages when any of them is missing.
ensure_packages() {
    local missing=()
    for package in "$@"; do
        dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" \
            || missing+=("$package")
    done
    [ ${#missing[@]} -eq 0 ] && return 0

    echo "Installing missing packages: ${missing[*]}"
    local sudo=()
    if [ "$(id -u)" -ne 0 ]; then
        command -v sudo >/dev/null || { echo "error: need root or sudo to install ${missing[*]}" >&2; exit 1; }
        sudo=(sudo)
    fi
    local apt=("${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600)
    # A fresh machine may have no package lists yet: update once and retry.
    "${apt[@]}" install -y --no-install-recommends "${missing[@]}" \
        || { "${apt[@]}" update && "${apt[@]}" install -y --no-install-recommends "${missing[@]}"; }
}

BUILD_PACKAGES=(cmake ninja-build g++ pkg-config libsodium-dev qt6-base-dev qt6-svg-dev libgl-dev libfontconfig-dev)
# What the windows need at run time: a CJK font, or the state word "类型B" shows as empty boxes.
RUN_PACKAGES=(fonts-wqy-microhei)
TEST_PACKAGES=(clang-format lintian "${RUN_PACKAGES[@]}" libgtest-dev libgmock-dev libbenchmark-dev libxcb1-dev xvfb xauth xdotool x11-utils x11-xserver-utils imagemagick
               openbox trayer python3
               dbus-daemon dbus-bin python3-dbus python3-gi  # private buses and the stand-in logind
               e2fsprogs dosfstools fusefat  # file systems made by the refusal test
               xscreensaver)  # a real screen locker

# Configures (once) and builds into build/.
build_all() {
    cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release "$@"
    cmake --build build
}
