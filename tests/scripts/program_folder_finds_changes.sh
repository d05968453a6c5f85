#!/usr/bin/env bash
# The program-folder check passes on a folder left as it was, and names what a test wrote, changed or
# removed there.
set -euo pipefail
CHECK="$1"
TMP="$(mktemp -d)"; trap 'rm -rf "$TMP"' EXIT
mkdir -p "$TMP/bin/Reports" "$TMP/bin/IEC_Test"
printf 'template' > "$TMP/bin/Reports/Template.docx"
printf 'limits' > "$TMP/bin/Limits.ini"
printf 'gone' > "$TMP/bin/Gone.ini"
touch -d '2020-01-01 00:00' "$TMP/bin/Reports" "$TMP/bin/IEC_Test" "$TMP/bin"/Reports/* "$TMP/bin"/*.ini

"$CHECK" record "$TMP/bin" "$TMP/state" >/dev/null
"$CHECK" compare "$TMP/bin" "$TMP/state" >/dev/null || { echo "an unchanged folder fails the check"; exit 1; }

printf 'data' > "$TMP/bin/Reports/MeasData_MS704_400_Hz.txt"
printf 'limits' > "$TMP/bin/Limits.ini"          # the same bytes, written again
rm "$TMP/bin/Gone.ini"
touch "$TMP/bin/IEC_Test/W427_110.wfd" && rm "$TMP/bin/IEC_Test/W427_110.wfd"   # written, then removed
if OUT="$("$CHECK" compare "$TMP/bin" "$TMP/state")"; then
  echo "a changed folder passes the check"; exit 1
fi
for want in "written:  Reports/MeasData_MS704_400_Hz.txt" "changed:  Limits.ini" "removed:  Gone.ini" \
            "folder changed (an entry was written or removed there): IEC_Test"; do
  grep -qF "$want" <<<"$OUT" || { echo "the check does not say \"$want\":"; echo "$OUT"; exit 1; }
done
if grep -q "Template.docx" <<<"$OUT"; then echo "the check names an unchanged file:"; echo "$OUT"; exit 1; fi
echo "ok"
