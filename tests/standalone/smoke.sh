#!/usr/bin/env bash
# Runs the standalone program on a virtual display against a dummy-driver JACK server.
# Through the framework's own JACK device it must show its ports and carry audio, its
# window must show the panel, and when the window is closed it must quit cleanly and
# leave its settings file behind.
#
#     smoke.sh <standalone program> <JACK probe> <window closer>
set -u
program="$1"
probe="$2"
close_window="$3"

# A screen of its own, 600 lines high in true colour: the window opens at 85 % of that,
# so the panel shows scaled, in colours that can be compared exactly.
if [ -z "${HARMORA_SMOKE_SCREEN:-}" ]; then
    export HARMORA_SMOKE_SCREEN=1024x600
    exec xvfb-run -a -s "-screen 0 ${HARMORA_SMOKE_SCREEN}x24" bash "$0" "$@"
fi

work=$(mktemp -d)
jack_pid=""
app_pid=""
closer_pid=""
cleanup() {
    exec 3>&-
    [ -n "$closer_pid" ] && kill "$closer_pid" 2>/dev/null && wait "$closer_pid" 2>/dev/null
    [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null && wait "$app_pid" 2>/dev/null
    [ -n "$jack_pid" ] && kill "$jack_pid" 2>/dev/null && wait "$jack_pid" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT

fail() {
    echo "FAILED: $1"
    for log in "$work"/*.log; do
        echo "--- $(basename "$log")"
        cat "$log"
    done
    exit 1
}

# A home of its own keeps the program's settings file out of the real one.
export HOME="$work"
settings="$HOME/.config/Harmora.settings"
# The update check goes to a closed port on this machine, never to the network.
mkdir -p "$HOME/.config/Harmora"
echo "http://127.0.0.1:1/api/harmora" >"$HOME/.config/Harmora/servidor.txt"

# A server of its own: other test runs on the machine may have one going. JACK names a
# client's notification socket after the client alone, whatever its server, so two runs
# whose clients of the same name ("Harmora", the framework's device scan, the probe, the
# wait) open at the same moment break each other's connection: runs take turns.
exec 9>>"/tmp/harmora-smoke-jack-$(id -u).lock"
flock -w 300 9 || fail "another run of this test kept JACK for 5 minutes"
export JACK_DEFAULT_SERVER="harmora-smoke-$$"
export JACK_NO_AUDIO_RESERVATION=1
# Nor does the program's device scan open the machine's ALSA devices: with an empty
# configuration ALSA knows none, not even "default".
: >"$work/no-devices.alsa.conf"
export ALSA_CONFIG_PATH="$work/no-devices.alsa.conf"
command -v jackd >/dev/null || fail "jackd is missing; scripts/setup.sh installs it"
jackd -n "$JACK_DEFAULT_SERVER" --no-realtime -d dummy -r 48000 -p 256 >"$work/jack.log" 2>&1 &
jack_pid=$!
jack_wait -w -t 10 >/dev/null || fail "the JACK server did not start"

# The settings the program's audio dialog would save: the JACK device on the server's
# "system" ports, and the input heard (the framework mutes it by default).
mkdir -p "$(dirname "$settings")"
cat >"$settings" <<'EOF'
<?xml version="1.0" encoding="UTF-8"?>

<PROPERTIES>
  <VALUE name="audioSetup">
    <DEVICESETUP deviceType="JACK" audioOutputDeviceName="system" audioInputDeviceName="system"
                 audioDeviceRate="48000.0" audioDeviceBufferSize="256"/>
  </VALUE>
  <VALUE name="shouldMuteInput" val="0"/>
</PROPERTIES>
EOF

# The close button's stand-in must be connected before the program starts; it waits for
# a line on its input.
mkfifo "$work/close-request"
"$close_window" Harmora 10 <"$work/close-request" >"$work/close.log" 2>&1 &
closer_pid=$!
exec 3>"$work/close-request"
for _ in $(seq 100); do
    grep -q ready "$work/close.log" && break
    sleep 0.1
done
grep -q ready "$work/close.log" || fail "the close button's stand-in did not connect to the display"

"$program" >"$work/app.log" 2>&1 &
app_pid=$!

"$probe" Harmora 2 >"$work/probe.log" 2>&1 || fail "Harmora's JACK ports did not carry the tone back"
cat "$work/probe.log"
kill -0 "$app_pid" 2>/dev/null || fail "the program exited while it played"

# The panel is 840 x 570 scaled by 510 / 570 (the initial size for 600 usable lines):
# its amber background spans 751 x 510; inside it the note box is ink and the generate
# button white.
colour_at() { # name, x and y in panel units, expected colour
    local x=$((left + $2 * 751 / 840)) y=$((top + $3 * 751 / 840)) colour
    colour=$(convert "$work/screen.png" -format "%[hex:p{$x,$y}]" info:)
    [ "${colour:0:6}" = "$4" ] || { mismatch="the $1 at ($x, $y) is #$colour, not #$4"; return 1; }
}
panel_shows() {
    import -window root "$work/screen.png" || { mismatch="the screen could not be captured"; return 1; }
    local amber
    amber=$(convert "$work/screen.png" -fill black +opaque "#ffc400" -format "%@" info:)
    if ! [[ "$amber" =~ ^(75[01])x(5(09|10))\+([0-9]+)\+([0-9]+)$ ]]; then
        mismatch="the window shows no amber panel of 751 x 510; amber spans $amber"
        return 1
    fi
    left=${BASH_REMATCH[4]}
    top=${BASH_REMATCH[5]}
    colour_at "panel's background" 5 300 FFC400 \
        && colour_at "note box" 740 34 111111 \
        && colour_at "generate button" 664 194 FFFFFF
}
# The window maps and paints on the program's message thread, which a loaded machine may
# hold up past the probe's end: the screen is looked at until the panel shows, for a while.
shown=false
for _ in $(seq 60); do
    if panel_shows; then
        shown=true
        break
    fi
    kill -0 "$app_pid" 2>/dev/null || fail "the program exited before its window showed the panel"
    sleep 0.5
done
$shown || fail "$mismatch"
echo "The window shows the panel at 751 x 510."

echo close >&3
exec 3>&-
wait "$closer_pid" || fail "the program's window was not found"
closer_pid=""
for _ in $(seq 100); do
    kill -0 "$app_pid" 2>/dev/null || break
    sleep 0.1
done
kill -0 "$app_pid" 2>/dev/null && fail "the program was still running 10 seconds after its window closed"
wait "$app_pid"
status=$?
app_pid=""
[ "$status" -eq 0 ] || fail "the program quit with status $status after its window closed"

# On the way out it saves its audio setup and the plug-in's state into its settings.
[ -f "$settings" ] || fail "the settings file is gone"
grep -q 'deviceType="JACK"' "$settings" || fail "the settings file lost the JACK device: $(cat "$settings")"
grep -q 'name="filterState"' "$settings" || fail "the settings file holds no plug-in state: $(cat "$settings")"
echo "The standalone program played through JACK and quit cleanly when its window closed."
