#!/usr/bin/env bash
# A query's answer reaches a window as a reading or a status form (io/queryanswer.h); the exchange's ways that
# hand back a reply's text (QueryCommand, SendCommandRead: io/rawreply.h) are the link's own. Fails on a file
# outside io/ that includes io/rawreply.h, unless it is on TAKE_ERROR_CHECK_TEXT: the two that take a checked
# send's error check as text (SendCommandRead: the run object's Send and the firmware panel's run-less
# ABORT), which is no reply of a query.
set -euo pipefail
SRC="${1%/}"
readonly TAKE_ERROR_CHECK_TEXT="
avionics/firmware/firmware_run.cpp
link/runerrors.cpp
"
# A here-string, not a pipe: "grep -q" leaves at its first match, and under pipefail the writer's broken pipe
# would count as no match.
listed() { grep -qxF -- "$2" <<<"$1"; }
bad=0
while IFS= read -r hit; do
    rel="${hit#"$SRC"/}"
    rel="${rel%%:*}"
    line="${hit#*:}"
    line="${line%%:*}"
    case "$rel" in io/*) continue ;; esac
    listed "$TAKE_ERROR_CHECK_TEXT" "$rel" && continue
    echo "$rel:$line includes io/rawreply.h: a window reads a query's answer through io/queryanswer.h"
    bad=1
done < <(grep -rnE '^[[:space:]]*#[[:space:]]*include[[:space:]]+"io/rawreply\.h"' "$SRC" --include='*.cpp' --include='*.h' | LC_ALL=C sort)
exit $bad
