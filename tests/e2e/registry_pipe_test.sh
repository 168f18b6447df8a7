#!/usr/bin/env bash
# End to end on a real X display: a pipe in place of the registry file is told in one box, then
# the password window comes, and the pipe is left where it was.
#   registry_pipe_test.sh <path of the built cindermoor>
set -euo pipefail

exe_built=$1
source "$(dirname "$0")/display_session.sh"

registry=$XDG_CONFIG_HOME/Cindermoor/registry.reg
mkdir -p "$(dirname "$registry")"
mkfifo "$registry"

"$app/cindermoor" -nosplash &
tool=$!
pids+=("$tool")

box=$(wait_box) || fail "no box about the registry file"
focus_window "$box" || true
xdotool key Return
# Whatever comes next, a box or the password window, shows within the wait.
next=""
whatever_next() {
    if [ -n "$(boxes)" ]; then next=box; return 0; fi
    if find_window "Input Password" 296 >/dev/null; then next=password; return 0; fi
    return 1
}
wait_until 100 whatever_next || true
expect "after the one box the password window comes, not another box" test "$next" = password
expect "the pipe is left where it was" test -p "$registry"
expect "still no box beside the password window" test -z "$(boxes)"
kill "$tool" 2>/dev/null || true
expect "the tool ends" wait_exit "$tool"

echo "# $passed passed, $failed failed"
[ "$failed" -eq 0 ] || fail "$failed registry-pipe checks failed"
echo "all registry-pipe checks passed"
