#!/usr/bin/env bash
# Starts the standalone program on a virtual display with a dummy JACK server, checks
# that it is still running a few seconds later and that its window shows the panel.
set -u
program="$1"
seconds="${2:-4}"

# A screen of its own, 600 lines high in true colour: the window opens at 85 % of that,
# so the panel shows scaled, in colours that can be compared exactly.
if [ -z "${HARMORA_SMOKE_SCREEN:-}" ]; then
    export HARMORA_SMOKE_SCREEN=1024x600
    exec xvfb-run -a -s "-screen 0 ${HARMORA_SMOKE_SCREEN}x24" bash "$0" "$@"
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

# The panel is 840 x 570 scaled by 510 / 570 (the initial size for 600 usable lines):
# its amber background spans 751 x 510; inside it the note box is ink and the generate
# button white.
import -window root "$work/screen.png"
amber=$(convert "$work/screen.png" -fill black +opaque "#ffc400" -format "%@" info:)
if ! [[ "$amber" =~ ^(75[01])x(5(09|10))\+([0-9]+)\+([0-9]+)$ ]]; then
    echo "The window shows no amber panel of 751 x 510; amber spans $amber."
    exit 1
fi
left=${BASH_REMATCH[4]}
top=${BASH_REMATCH[5]}

probe() { # name, x and y in panel units, expected colour
    local x=$((left + $2 * 751 / 840)) y=$((top + $3 * 751 / 840)) colour
    colour=$(convert "$work/screen.png" -format "%[hex:p{$x,$y}]" info:)
    if [ "${colour:0:6}" != "$4" ]; then
        echo "The $1 at ($x, $y) is #$colour, not #$4."
        exit 1
    fi
}
probe "panel's background" 5 300 FFC400
probe "note box" 740 34 111111
probe "generate button" 664 194 FFFFFF
echo "The window shows the panel at 751 x 510."
