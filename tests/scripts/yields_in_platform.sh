#!/usr/bin/env bash
# Every yield of the program goes through its own wait (platform/events/clock: DoEvents, WaitUntil and the waits
# built on them), and every loop of its own through the platform's services: outside src/platform no code
# runs the toolkit's event queue itself (processEvents) or a nested loop of its own (QEventLoop). Such a
# yield would not count as a wait: what the program decides by its waits (what may open on top of a run,
# where the operator's input waits) would not see it. Comments do not count. Prints each place and fails
# when there is one.
set -euo pipefail
SRC="${1%/}"
list=$(mktemp)
trap 'rm -f "$list"' EXIT
find "$SRC" \( -name '*.cpp' -o -name '*.h' \) -not -path "$SRC/platform/*" | LC_ALL=C sort > "$list"
awk -v SRC="$SRC" '
FNR == 1 { inComment = 0 }
{
    line = $0
    code = ""
    # What stands outside /* ... */ and before //.
    while (line != "") {
        if (inComment) {
            end = index(line, "*/")
            if (!end) { line = ""; break }
            line = substr(line, end + 2)
            inComment = 0
            continue
        }
        open = index(line, "/*")
        slash = index(line, "//")
        if (slash && (!open || slash < open)) { code = code substr(line, 1, slash - 1); line = ""; break }
        if (!open) { code = code line; line = ""; break }
        code = code substr(line, 1, open - 1)
        line = substr(line, open + 2)
        inComment = 1
    }
    if (code ~ /processEvents/ || code ~ /QEventLoop/) {
        printf "%s:%d: %s\n", substr(FILENAME, length(SRC) + 2), FNR, code
        bad = 1
    }
}
END { exit bad }' $(cat "$list")
