#!/usr/bin/env bash
# The program's folders stand in one order, and a folder includes only the folders before it (and itself):
# platform <- core <- io <- shell <- link <- setup <- measure <- waveforms <- transients <- calibration
# <- compliance/services <- compliance/<standard> <- avionics <- app. Prints each include that runs against
# the order and fails when there is one.
set -euo pipefail
SRC="$1"
LAYERS=(platform core io shell link setup measure waveforms transients calibration compliance/services compliance avionics app)
layer_of() {
    local path="$1"
    case "$path" in
        compliance/services/*) echo 10; return ;;
        compliance/*) echo 11; return ;;
    esac
    local top="${path%%/*}"
    for i in "${!LAYERS[@]}"; do
        if [ "${LAYERS[$i]}" = "$top" ]; then echo "$i"; return; fi
    done
    echo -1
}
bad=0
while IFS= read -r file; do
    rel="${file#"$SRC"/}"
    own=$(layer_of "$rel")
    [ "$own" -lt 0 ] && continue
    while IFS= read -r inc; do
        target=$(layer_of "$inc")
        if [ "$target" -gt "$own" ]; then
            echo "$rel includes \"$inc\""
            bad=1
        fi
    done < <(sed -n 's/^#include "\([^"]*\)".*/\1/p' "$file")
done < <(find "$SRC" -name '*.cpp' -o -name '*.h' | sort)
exit $bad
