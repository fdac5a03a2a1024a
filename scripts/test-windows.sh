#!/usr/bin/env bash
# Cross-builds everything for 64-bit Windows and runs the Windows test suite under Wine on
# a virtual display, with a home and a Wine prefix of its own.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"

# The prefix is made on the display the tests use: Wine records the display's adapter
# and monitor when it boots, and the framework's windows need them.
if [ -z "${HARMORA_WINDOWS_SUITE:-}" ]; then
    bash "$root/scripts/build-windows.sh"
    export HARMORA_WINDOWS_SUITE=1
    # Wide enough for the widest test window: Windows keeps windows within the screen.
    exec xvfb-run -a -s "-screen 0 4200x1100x24" bash "$0" "$@"
fi

work="$(mktemp -d)"
export HOME="$work/home" WINEPREFIX="$work/wine" WINEDEBUG=-all
# No Mono or Gecko: nothing here needs them, and their installers would ask. No audio
# drivers either: the programs find no device, and none of the machine's is opened.
export WINEDLLOVERRIDES="mscoree,mshtml=;winealsa.drv,winepulse.drv="
trap 'wineserver -k 2>/dev/null || true; rm -rf "$work"' EXIT
mkdir -p "$HOME" "$WINEPREFIX"
# One Wine server for the whole run, kept until the end.
wineserver -p
wineboot -i >/dev/null 2>&1

# The plug-in and the program read the update service's address from the prefix's
# application-data folder: a closed port on this machine, never the network.
appdata="$(winepath -u "$(wine cmd /c echo %APPDATA% 2>/dev/null | tr -d '\r')")"
mkdir -p "$appdata/Harmora"
echo "http://127.0.0.1:1/api/harmora" >"$appdata/Harmora/servidor.txt"

# Left out under Wine (8.0): UpdateCheckTest.DestroyingTheLastProcessorCancelsARequestThatGetsNoAnswer.
# The framework cancels a request that gets no answer by closing its WinINet handles from
# the message thread. Wine's InternetCloseHandle leaves a HttpEndRequest that blocks on
# another thread waiting; it returns only when the server drops the connection. Nor does
# the stream's own 15 s limit end it: Wine's InternetSetOption ignores the send and receive
# time-outs set on the session handle (its FIXME "INTERNET_OPTION_SEND/RECEIVE_TIMEOUT/
# DATA_SEND_TIMEOUT"; the data receive one is a stub). So the processor waits out the
# worker's 20 s limit (WINEDEBUG=+wininet shows both).
excluded='^UpdateCheckTest\.DestroyingTheLastProcessorCancelsARequestThatGetsNoAnswer$'

# One test at a time: Windows gives one window of the desktop the pointer and the
# activation, so windows of test programs running side by side take them from each other
# and end each other's drags and clicks. A test program that Wine ended before its first
# line runs once more (tests/support/wine-run.sh); every such run is listed at the end.
export HARMORA_WINE_RETRIES="$work/retried.txt"
: >"$HARMORA_WINE_RETRIES"
cd "$root/build-windows"
status=0
ctest --output-on-failure --timeout 600 -j 1 -E "$excluded" || status=$?
if [ -s "$HARMORA_WINE_RETRIES" ]; then
    echo "Runs that Wine ended before their first line, each run once more:"
    cat "$HARMORA_WINE_RETRIES"
fi
exit "$status"
