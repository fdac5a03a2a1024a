#!/usr/bin/env bash
# Builds the fuzz programs (clang, ASan, UBSan) into build-fuzz and runs each for a bounded
# time, all at once. A crash, a hang or a sanitizer report fails the run; the input that
# caused it is left in build-fuzz/failures, to be kept under tests/fuzz/regressions/<target>/.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
seconds="${HARMORA_FUZZ_SECONDS:-75}"
# The seed follows the commit: a commit fuzzes the same inputs in the same order each
# time, so a longer run before it lands covers what CI will try, and each new commit
# explores new ones. Outside a checkout libFuzzer picks a random seed (0).
commit="$(git -C "$root" rev-parse --short=7 HEAD 2>/dev/null || true)"
seed="${HARMORA_FUZZ_SEED:-$(( ${commit:+16#$commit + 1} + 0 ))}"
build="$root/build-fuzz"

bash "$root/scripts/setup.sh"
cmake -S "$root" -B "$build" -DHARMORA_FUZZING=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ >/dev/null
cmake --build "$build" -j "$(nproc)" --target fuzz-programs

# Nothing a target does may touch the real home.
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir -p "$build/failures"

pids=() names=()
for program in "$build"/tests/fuzz/fuzz-*; do
    name="$(basename "$program")"
    name="${name#fuzz-}"
    mkdir -p "$work/home-$name"
    corpora=("$work/corpus-$name")
    [ -d "$root/tests/fuzz/regressions/$name" ] && corpora+=("$root/tests/fuzz/regressions/$name")
    HOME="$work/home-$name" "$program" -max_total_time="$seconds" -seed="$seed" -timeout=10 -rss_limit_mb=3072 \
        -print_final_stats=1 -artifact_prefix="$build/failures/$name-" "${corpora[@]}" \
        >"$work/$name.log" 2>&1 &
    pids+=($!) names+=("$name")
done

status=0
for i in "${!pids[@]}"; do
    if wait "${pids[$i]}"; then
        echo "fuzz ${names[$i]}: $(grep -E 'stat::number_of_executed_units' "$work/${names[$i]}.log" | awk '{print $2}') inputs in ${seconds} s (seed $seed), no failure"
    else
        echo "fuzz ${names[$i]}: FAILED"
        tail -n 60 "$work/${names[$i]}.log"
        status=1
    fi
done
[ "$status" -eq 0 ] || echo "Inputs that failed are in $build/failures; keep each under tests/fuzz/regressions/<target>/."
exit "$status"
