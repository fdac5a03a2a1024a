#!/usr/bin/env bash
# Runs the set-up's source-entry step on scratch apt folders holding each form of package
# source, and checks the deb-src entries it writes, or its refusal when there is no entry.
# Usage: source-entries-test.sh SOURCE_ENTRIES_SCRIPT
set -uo pipefail
step=$1
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
failures=0

fail() {
    echo "FAILED ($case_name): $*" >&2
    failures=$((failures + 1))
}

# A fresh apt folder for the case; the entries go where the set-up puts them.
new_case() {
    case_name=$1
    apt="$scratch/$case_name"
    mkdir -p "$apt/sources.list.d"
}

run_step() {
    bash "$step" "$apt" "$apt/sources.list.d" >"$apt/out" 2>"$apt/err"
    status=$?
}

expect_file() {
    local file="$apt/sources.list.d/$1" expected=$2
    if [ ! -f "$file" ]; then
        fail "no $1"
    elif [ "$(cat "$file")" != "$expected" ]; then
        fail "$1 holds:"$'\n'"$(cat "$file")"$'\n'"instead of:"$'\n'"$expected"
    fi
}

expect_no_file() {
    [ ! -e "$apt/sources.list.d/$1" ] || fail "$1 was written"
}

expect_success() {
    [ "$status" -eq 0 ] || fail "exit $status: $(cat "$apt/err")"
}

one_line_list='# Debian 12
deb http://archive.debian.invalid/debian bookworm main contrib
  deb [arch=amd64 signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] http://archive.debian.invalid/debian-security bookworm-security main
deb-src http://archive.debian.invalid/debian bookworm main
# deb http://archive.debian.invalid/debian bookworm-backports main'
one_line_expected='deb-src http://archive.debian.invalid/debian bookworm main contrib
deb-src [arch=amd64 signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] http://archive.debian.invalid/debian-security bookworm-security main'

deb822_sources='# The main archive and its security updates.

Types: deb
URIs: http://archive.debian.invalid/debian
Suites: bookworm bookworm-updates
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg

Types: deb-src
URIs: http://archive.debian.invalid/debian
Suites: bookworm
Components: main

types: deb deb-src
URIs: http://archive.debian.invalid/debian-security
Suites: bookworm-security
Components: main'
deb822_expected='Types: deb-src
URIs: http://archive.debian.invalid/debian
Suites: bookworm bookworm-updates
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg

Types: deb-src
URIs: http://archive.debian.invalid/debian-security
Suites: bookworm-security
Components: main'

new_case only-sources-list
printf '%s\n' "$one_line_list" > "$apt/sources.list"
run_step
expect_success
expect_file harmora-sources.list "$one_line_expected"
expect_no_file harmora-sources.sources

new_case only-deb822-sources
printf '%s\n' "$deb822_sources" > "$apt/sources.list.d/debian.sources"
run_step
expect_success
expect_file harmora-sources.sources "$deb822_expected"
expect_no_file harmora-sources.list

new_case both-forms-in-several-files
printf '%s\n' "$one_line_list" > "$apt/sources.list.d/security.list"
printf 'deb http://example.invalid/debian bookworm main\n' > "$apt/sources.list"
# The last stanza of a file ends without a blank line before the next file's first one.
printf 'Types: deb\nURIs: http://example.invalid/a\nSuites: bookworm\nComponents: main' > "$apt/sources.list.d/a.sources"
printf 'Types: deb\nURIs: http://example.invalid/b\nSuites: bookworm\nComponents: main\n' > "$apt/sources.list.d/b.sources"
run_step
expect_success
expect_file harmora-sources.list "deb-src http://example.invalid/debian bookworm main
$one_line_expected"
expect_file harmora-sources.sources 'Types: deb-src
URIs: http://example.invalid/a
Suites: bookworm
Components: main

Types: deb-src
URIs: http://example.invalid/b
Suites: bookworm
Components: main'

# Run again, the step reads its own entries among the others and changes nothing; an
# entry file that an earlier run left empty goes.
new_case second-run
printf '%s\n' "$one_line_list" > "$apt/sources.list"
: > "$apt/sources.list.d/harmora-sources.sources"
run_step
expect_success
expect_file harmora-sources.list "$one_line_expected"
expect_no_file harmora-sources.sources
[ "$(cat "$apt/out")" = "$apt/sources.list.d/harmora-sources.list
$apt/sources.list.d/harmora-sources.sources" ] || fail "reported as changed: $(cat "$apt/out")"
run_step
expect_success
[ ! -s "$apt/out" ] || fail "the second run reported changes: $(cat "$apt/out")"

for empty in no-sources-at-all only-source-and-commented-entries; do
    new_case "$empty"
    if [ "$empty" = only-source-and-commented-entries ]; then
        printf '# deb http://archive.debian.invalid/debian bookworm main\ndeb-src http://archive.debian.invalid/debian bookworm main\n' > "$apt/sources.list"
        printf 'Types: deb-src\nURIs: http://archive.debian.invalid/debian\nSuites: bookworm\nComponents: main\n' > "$apt/sources.list.d/debian.sources"
    fi
    run_step
    [ "$status" -ne 0 ] || fail "succeeded without a deb entry"
    grep -q "no deb entry in $apt/sources.list" "$apt/err" || fail "said: '$(cat "$apt/err")'"
    expect_no_file harmora-sources.list
    expect_no_file harmora-sources.sources
done

[ "$failures" -eq 0 ] && echo "all cases passed"
exit $((failures > 0))
