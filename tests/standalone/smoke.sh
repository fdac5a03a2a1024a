#!/usr/bin/env bash
# Starts the standalone program on a virtual display with a dummy JACK server and
# checks that it is still running a few seconds later.
set -u
program="$1"
seconds="${2:-4}"

if [ -z "${DISPLAY:-}" ]; then
    exec xvfb-run -a bash "$0" "$@"
fi

work=$(mktemp -d)
jack_pid=""
cleanup() {
    [ -n "${app_pid:-}" ] && kill "$app_pid" 2>/dev/null && wait "$app_pid" 2>/dev/null
    [ -n "$jack_pid" ] && kill "$jack_pid" 2>/dev/null && wait "$jack_pid" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT

# A home of its own keeps the program's settings file out of the real one.
export HOME="$work"
export XDG_CONFIG_HOME="$work/.config"
# The update check goes to a closed port on this machine, never to the network.
mkdir -p "$work/.config/Harmora"
echo "http://127.0.0.1:1/api/harmora" >"$work/.config/Harmora/servidor.txt"

if command -v jackd >/dev/null; then
    JACK_NO_AUDIO_RESERVATION=1 jackd --no-realtime -d dummy -r 48000 -p 256 >"$work/jack.log" 2>&1 &
    jack_pid=$!
    sleep 1
fi

"$program" >"$work/app.log" 2>&1 &
app_pid=$!
sleep "$seconds"

if ! kill -0 "$app_pid" 2>/dev/null; then
    wait "$app_pid"
    echo "The standalone program exited early with status $?:"
    cat "$work/app.log"
    exit 1
fi
echo "The standalone program ran for $seconds seconds."
