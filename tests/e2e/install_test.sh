#!/usr/bin/env bash
# Installs into a temporary prefix, starts the installed tool by its launcher's command as an
# ordinary user (who cannot write the install), and checks what start-up writes for the file
# managers and what the uninstall mode takes away again.
#   install_test.sh <build folder>
set -euo pipefail

build=$1
[ "$(id -u)" -eq 0 ] || { echo "SKIP: needs root to run the installed tool as another user"; exit 77; }
command -v setpriv >/dev/null || { echo "SKIP: setpriv is missing"; exit 77; }

work=$(mktemp -d /tmp/cindermoor-install-XXXXXX)
trap 'rm -rf "$work"' EXIT
chmod 755 "$work"
prefix=$work/prefix
cmake --install "$build" --prefix "$prefix" >/dev/null

fail() { echo "FAIL: $*"; exit 1; }
check() { "$@" || fail "$*"; }

launcher=$prefix/share/applications/cindermoor.desktop
check test -f "$launcher"
command_line=$(sed -n 's/^Exec=//p' "$launcher")
check test "$command_line" = "cindermoor"
check test -x "$prefix/bin/cindermoor"
check gzip -t "$prefix/share/man/man1/cindermoor.1.gz"
check gzip -t "$prefix/share/doc/cindermoor/changelog.Debian.gz"
check test -f "$prefix/share/doc/cindermoor/copyright"
check test -f "$prefix/share/icons/hicolor/scalable/apps/cindermoor.svg"
check test -f "$prefix/lib/cindermoor/Help.html"
check test -f "$prefix/lib/cindermoor/skins/MacOS.ssk"

home=$work/home
mkdir -p "$home"
chown -R 65534:65534 "$home"
as_user() {
    env -i PATH="$prefix/bin:/usr/bin:/bin" HOME="$home" XDG_RUNTIME_DIR="$home/run" LANG=C.UTF-8 \
        setpriv --reuid=65534 --regid=65534 --clear-groups "$@"
}
as_user mkdir -p "$home/run"
as_user chmod 700 "$home/run"

# The launcher's command, with no display: start-up runs, then it says it needs one.
set +e
output=$(as_user $command_line 2>&1)
status=$?
set -e
check test "$status" -eq 1
echo "$output" | grep -q "no display" || fail "no plain message without a display: $output"

data=$home/.local/share
check test -f "$data/Cindermoor/Image/Sub../User.1V1"
check test ! -e "$prefix/lib/cindermoor/Image/Sub.."
for caption in "Add to security List" "Cindermoor" "Decrypt Folder"; do
    check test -x "$data/nautilus/scripts/$caption"
    check test -x "$home/.config/caja/scripts/$caption"
done
grep -q "'$prefix/bin/cindermoor'\|'$prefix/lib/cindermoor/cindermoor'" "$data/nautilus/scripts/Cindermoor" \
    || fail "the script does not start the installed tool"
for menu in "$data/kio/servicemenus/cindermoor.desktop" "$data/kservices5/ServiceMenus/cindermoor.desktop"; do
    check test -x "$menu"
    grep -q '^MimeType=inode/directory;' "$menu" || fail "$menu: no MimeType"
    grep -q '^Actions=add;lock;unlock;' "$menu" || fail "$menu: no Actions"
done
for verb in AppectList JiaMi JieMi; do
    check test -f "$data/nemo/actions/cindermoor-$verb.nemo_action"
    grep -q '^Extensions=dir;' "$data/nemo/actions/cindermoor-$verb.nemo_action" || fail "nemo $verb"
    grep -q "<unique-id>cindermoor-$verb</unique-id>" "$home/.config/Thunar/uca.xml" || fail "thunar $verb"
done
grep -q '"FirstRun"="false"' "$home/.config/Cindermoor/registry.reg" || fail "no registry file"
echo "ok - the installed tool wrote its data and the file-manager entries for the user"

# An entry that outlives the program says so and fails, rather than doing nothing. Without a
# display or a notification service the message goes to standard error.
mv "$prefix/lib/cindermoor/cindermoor" "$work/moved-away"
set +e
output=$(as_user "$data/nautilus/scripts/Cindermoor" "$home" 2>&1)
status=$?
set -e
mv "$work/moved-away" "$prefix/lib/cindermoor/cindermoor"
check test "$status" -eq 1
echo "$output" | grep -q "Cindermoor was removed" || fail "a left-over entry did not say the tool is gone: $output"
echo "ok - a file-manager entry of a removed program tells the user"

# The uninstall mode (on the terminal here): everything it added goes.
printf 'tavrin\n' | as_user cindermoor Uninstall >/dev/null
for caption in "Add to security List" "Cindermoor" "Decrypt Folder"; do
    check test ! -e "$data/nautilus/scripts/$caption"
    check test ! -e "$home/.config/caja/scripts/$caption"
done
check test ! -e "$data/kio/servicemenus/cindermoor.desktop"
check test ! -e "$data/kservices5/ServiceMenus/cindermoor.desktop"
check test ! -e "$data/nemo/actions/cindermoor-JiaMi.nemo_action"
if [ -e "$home/.config/Thunar/uca.xml" ] && grep -q "cindermoor-" "$home/.config/Thunar/uca.xml"; then
    fail "our Thunar actions stayed"
fi
check test ! -e "$data/Cindermoor/Image/Sub.."
echo "ok - the uninstall mode removed the entries and the data"
# The Debian package: the CJK font the windows fall back to for "类型B", lintian, and the purge.
if command -v dpkg-deb >/dev/null && command -v dpkg-shlibdeps >/dev/null; then
    cpack --config "$build/CPackConfig.cmake" -B "$work/deb" >/dev/null 2>&1 || fail "cpack could not build the package"
    deb=$(echo "$work"/deb/cindermoor_*.deb)
    depends=$(dpkg-deb -f "$deb" Depends)
    echo "$depends" | grep -q '\bfonts-wqy-microhei\b' || fail "the package does not depend on the CJK font: $depends"
    echo "ok - the Debian package depends on the CJK font"

    if command -v lintian >/dev/null; then
        report=$(lintian "$deb" 2>&1) || fail "lintian failed: $report"
        if echo "$report" | grep -q '^[EW]: '; then
            fail "lintian reports errors or warnings: $report"
        fi
        echo "ok - lintian reports no error and no warning"
    else
        echo "skipped: lintian (not installed)"
    fi

    bash "$(dirname "$0")/purge_test.sh" "$deb" || fail "the purge"
else
    echo "skipped: the Debian package (dpkg-deb or dpkg-shlibdeps is missing)"
fi
echo "all install checks passed"
