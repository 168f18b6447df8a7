# Counted checks, for tests that report every check and their total instead of stopping at one;
# sourced by the end-to-end tests.
passed=0
failed=0
ok() { echo "ok - $*"; passed=$((passed + 1)); }
bad() { echo "not ok - $*"; failed=$((failed + 1)); }
expect() {  # what is checked, then the command that must succeed
    local what=$1
    shift
    if "$@"; then ok "$what"; else bad "$what"; fi
}
