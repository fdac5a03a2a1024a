#!/usr/bin/env bash
# Starts the standalone program on a virtual display with a damaged settings file, which
# the framework's XML reader loops on before any window opens. The program must set the
# file aside beside itself, say so, open its window and, when that is closed, quit and
# leave settings of its own, which the next start keeps.
#
#     damaged-settings.sh <standalone program> <window closer>
set -u
program="$1"
close_window="$2"

if [ -z "${HARMORA_DAMAGED_SETTINGS_DISPLAY:-}" ]; then
    export HARMORA_DAMAGED_SETTINGS_DISPLAY=1
    exec xvfb-run -a -s "-screen 0 1024x600x24" bash "$0" "$@"
fi

work=$(mktemp -d)
pids=()
cleanup() {
    for pid in "${pids[@]}"; do
        kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null
    done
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

export HOME="$work/home"
mkdir -p "$HOME/.config/Harmora"
echo "http://127.0.0.1:1/api/harmora" >"$HOME/.config/Harmora/servidor.txt"
# No device of the machine: JACK finds no server of this name and starts none, and ALSA
# is given a configuration that names no device.
export JACK_DEFAULT_SERVER="harmora-no-server-$$" JACK_NO_START_SERVER=1
: >"$work/alsa.conf"
export ALSA_CONFIG_PATH="$work/alsa.conf"

settings="$HOME/.config/Harmora.settings"
aside="$HOME/.config/Harmora danificado.settings"
notice="Configurações danificadas"
printf '<PROPERTIES><VALUE name="shouldMuteInput" val="0"/><?x?>></PROPERTIES>' >"$settings"
cp "$settings" "$work/damaged"

# Starts a stand-in for the close button of the named window, which closes the window when
# a line arrives on the fifo named. It must connect to the display before the program starts.
start_closer() { # window name, seconds, fifo
    mkfifo "$3"
    "$close_window" "$1" "$2" <"$3" >"$3.log" 2>&1 &
    closer_pid=$!
    pids+=($closer_pid)
}
wait_until_ready() { # fifo of a closer whose fifo is open for writing
    for _ in $(seq 100); do
        grep -q ready "$1.log" 2>/dev/null && return 0
        sleep 0.1
    done
    fail "a stand-in for the close button did not connect to the display"
}

# Runs the program until its window is closed; with "notice", it must show the notice first.
run_program() { # run name, "notice" or ""
    start_closer Harmora 30 "$work/close-$1"
    local window_closer=$closer_pid
    exec 3>"$work/close-$1"
    wait_until_ready "$work/close-$1"
    local notice_closer=""
    if [ "$2" = notice ]; then
        start_closer "$notice" 30 "$work/notice-$1"
        notice_closer=$closer_pid
        echo close >"$work/notice-$1"
        wait_until_ready "$work/notice-$1"
    fi

    "$program" >"$work/program-$1.log" 2>&1 &
    local app_pid=$!
    pids+=($app_pid)

    if [ -n "$notice_closer" ]; then
        wait "$notice_closer" || fail "the program did not say that it set its settings aside"
        # The notice holds the window until it is dismissed, and a close that comes while
        # it is still opening goes unheard: it is asked again until it has gone.
        local tries=0
        while echo close | "$close_window" "$notice" 1 >/dev/null 2>&1; do
            tries=$((tries + 1))
            [ "$tries" -lt 30 ] || fail "the notice did not close when asked"
        done
    fi
    echo close >&3
    exec 3>&-
    wait "$window_closer" || fail "the program's window did not open (run $1)"

    for _ in $(seq 100); do
        kill -0 "$app_pid" 2>/dev/null || break
        sleep 0.1
    done
    kill -0 "$app_pid" 2>/dev/null && fail "the program was still running 10 seconds after its window closed (run $1)"
    wait "$app_pid" || fail "the program quit with status $? (run $1)"
}

run_program first notice
cmp -s "$aside" "$work/damaged" || fail "the damaged file was not set aside as \"$aside\""
grep -q 'name="filterState"' "$settings" || fail "the program left no settings of its own: $(cat "$settings" 2>&1)"

run_program second ""
[ "$(ls "$HOME/.config" | grep -c danificado)" -eq 1 ] || fail "the program's own settings were set aside: $(ls "$HOME/.config")"
[ -f "$settings" ] || fail "the program's own settings are gone"
echo "The program set the damaged settings aside, said so, started, and kept its own settings on the next start."
