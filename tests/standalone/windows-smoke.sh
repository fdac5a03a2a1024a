#!/usr/bin/env bash
# Runs the Windows standalone program under Wine on the current (virtual) display: its
# window must show the panel at its design size. The screenshot is kept for a person to
# look at.
#
#     windows-smoke.sh <wine> <Harmora.exe> <screenshot to write>
set -u
wine="$1"
program="$2"
screenshot="$3"

work=$(mktemp -d)
app_pid=""
cleanup() {
    [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null && wait "$app_pid" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT

fail() {
    echo "FAILED: $1"
    cat "$work/app.log"
    exit 1
}

"$wine" "$program" >"$work/app.log" 2>&1 &
app_pid=$!

# The panel is 840 x 570 on a display high enough for it: amber, with the note box ink
# and the generate button white. Wine takes a while to bring the window up.
amber=""
for _ in $(seq 60); do
    sleep 1
    kill -0 "$app_pid" 2>/dev/null || fail "the program exited before its window showed"
    import -window root "$screenshot" 2>/dev/null || continue
    amber=$(convert "$screenshot" -fill black +opaque "#ffc400" -format "%@" info:)
    [[ "$amber" =~ ^(839|840)x(569|570)\+([0-9]+)\+([0-9]+)$ ]] && break
done
[[ "$amber" =~ ^(839|840)x(569|570)\+([0-9]+)\+([0-9]+)$ ]] || fail "the window shows no amber panel of 840 x 570; amber spans $amber"
left=${BASH_REMATCH[3]}
top=${BASH_REMATCH[4]}

expect_colour() { # name, x and y in panel units, expected colour
    local x=$((left + $2)) y=$((top + $3)) colour
    colour=$(convert "$screenshot" -format "%[hex:p{$x,$y}]" info:)
    [ "${colour:0:6}" = "$4" ] || fail "the $1 at ($x, $y) is #$colour, not #$4"
}
expect_colour "panel's background" 5 300 FFC400
expect_colour "note box" 740 34 111111
expect_colour "generate button" 664 194 FFFFFF
echo "Harmora.exe shows its panel at 840 x 570 under Wine; screenshot: $screenshot"
