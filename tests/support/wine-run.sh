#!/usr/bin/env bash
# Runs one Windows test program under Wine, as the Windows suite's emulator:
#
#     wine-run.sh <wine> <program> <arguments...>
#
# Now and then Wine ends a process within milliseconds of its start, before the program
# prints its first line. Such a run, a failure without any output, runs once more, and the
# run says so on its error output (apart from a test list that CTest reads) and in the file
# named by HARMORA_WINE_RETRIES, which the suite prints at its end. Any other failure is
# the program's own and stands.
set -u
out="$(mktemp)" err="$(mktemp)"
trap 'rm -f "$out" "$err"' EXIT
"$@" >"$out" 2>"$err"
status=$?
cat "$out"
cat "$err" >&2
if [ "$status" -eq 0 ] || [ -s "$out" ] || [ -s "$err" ]; then
    exit "$status"
fi
note="Wine ended '${*:2}' with status $status before it printed anything; it ran once more."
echo "$note" >&2
[ -n "${HARMORA_WINE_RETRIES:-}" ] && echo "$note" >>"$HARMORA_WINE_RETRIES"
"$@"
