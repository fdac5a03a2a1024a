#!/usr/bin/env bash
# Writes the deb-src entries for Debian's source packages into OUTPUT_FOLDER, one for
# each deb entry under APT_FOLDER (normally /etc/apt): the one-line entries of its
# sources.list and sources.list.d/*.list go to harmora-sources.list, the deb822 stanzas of
# its sources.list.d/*.sources to harmora-sources.sources. A file whose form gives no
# entry is removed. Prints the files it changed, one a line; fails, saying why, when no
# deb entry is found at all.
# Usage: source-entries.sh APT_FOLDER OUTPUT_FOLDER
set -euo pipefail
apt_folder=$1
output_folder=$2
shopt -s nullglob

one_line_files=("$apt_folder"/sources.list "$apt_folder"/sources.list.d/*.list)
deb822_files=("$apt_folder"/sources.list.d/*.sources)

one_line=""
for f in "${one_line_files[@]}"; do
    [ -f "$f" ] || continue
    one_line+="$(sed -nE 's/^[[:space:]]*deb([[:space:]])/deb-src\1/p' "$f")"$'\n'
done
one_line="$(printf '%s' "$one_line" | sed '/^$/d')"

# A stanza counts when its Types hold deb; its Types become deb-src alone.
deb822=""
if [ ${#deb822_files[@]} -gt 0 ]; then
    deb822="$(awk '
        function flush() {
            if (has_deb) printf "%s%s\n", (printed++ ? "\n" : ""), stanza
            stanza = ""; has_deb = 0
        }
        FNR == 1 { flush() }
        /^[[:space:]]*$/ { flush(); next }
        tolower($1) == "types:" {
            for (i = 2; i <= NF; i++) if ($i == "deb") has_deb = 1
            $0 = "Types: deb-src"
        }
        { stanza = stanza (stanza == "" ? "" : "\n") $0 }
        END { flush() }
    ' "${deb822_files[@]}")"
fi

if [ -z "$one_line" ] && [ -z "$deb822" ]; then
    echo "$(basename "$0"): no deb entry in $apt_folder/sources.list, $apt_folder/sources.list.d/*.list" \
         "or $apt_folder/sources.list.d/*.sources; the Windows libraries are built from Debian's" \
         "source packages, which need the machine's package sources." >&2
    exit 1
fi

# Rewrites a file only when its text changes, and removes it when it has none.
put() {
    local file=$1 text=$2
    if [ -z "$text" ]; then
        [ ! -e "$file" ] || { rm -f "$file"; echo "$file"; }
    elif [ ! -f "$file" ] || [ "$(cat "$file")" != "$text" ]; then
        printf '%s\n' "$text" > "$file"
        echo "$file"
    fi
}
put "$output_folder/harmora-sources.list" "$one_line"
put "$output_folder/harmora-sources.sources" "$deb822"
