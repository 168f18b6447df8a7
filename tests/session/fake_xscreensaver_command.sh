#!/bin/sh
# A stand-in for `xscreensaver-command -watch`, driven through files in the folder $FAKE_XSS:
#   starts   its pid and the time (ns) are appended at every start
#   fail     this many first starts exit at once, as with no xscreensaver running
#   say      once it is there, its lines are printed one by one, each in two writes (the reader
#            must join them)
#   unblank  once it is there (after say), an UNBLANK line follows; then it waits to be killed
[ "$1" = "-watch" ] || exit 2
echo "$$ $(date +%s%N)" >>"$FAKE_XSS/starts"
if [ "$(wc -l <"$FAKE_XSS/starts")" -le "$(cat "$FAKE_XSS/fail" 2>/dev/null || echo 0)" ]; then
    echo "xscreensaver-command: no screensaver is running on display :0" >&2
    exit 1
fi
while [ ! -e "$FAKE_XSS/say" ]; do sleep 0.05; done
while IFS= read -r line; do
    printf '%s' "$(printf '%s' "$line" | cut -c1-2)"
    sleep 0.05
    printf '%s\n' "$(printf '%s' "$line" | cut -c3-)"
done <"$FAKE_XSS/say"
while [ ! -e "$FAKE_XSS/unblank" ]; do sleep 0.05; done
echo "UNBLANK Sun Dec 13 19:05:00 2026"
exec sleep 600
