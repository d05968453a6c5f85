#!/usr/bin/env bash
# The build's program folder stays as the build left it: the tests write only into folders of their own.
#   program_folder.sh record FOLDER STATE    notes every entry of FOLDER (kind, size, time of change) in STATE
#   program_folder.sh compare FOLDER STATE   fails, naming each entry, when FOLDER differs from STATE
# The test run records the folder before its first test and compares it after its last (a fixture of every
# test), so a file a test wrote, changed or removed there fails the run, also under ctest -j and -R.
set -euo pipefail
MODE="$1"
FOLDER="$2"
STATE="$3"

entries() {
  # One line per entry: kind (f file, d folder, l link), size, time of last change, path.
  (cd "$FOLDER" && find . -mindepth 1 -printf '%y %s %T@ %P\n' | LC_ALL=C sort -k4)
}

case "$MODE" in
record)
  [ -d "$FOLDER" ] || { echo "No program folder $FOLDER"; exit 1; }
  entries > "$STATE.new"
  mv "$STATE.new" "$STATE"
  echo "$(wc -l < "$STATE") entries of $FOLDER noted"
  ;;
compare)
  [ -f "$STATE" ] || { echo "No record of $FOLDER from before the tests ($STATE)"; exit 1; }
  NOW="$(mktemp)"
  trap 'rm -f "$NOW"' EXIT
  entries > "$NOW"
  if cmp -s "$STATE" "$NOW"; then
    echo "$FOLDER holds what it held before the tests"
    exit 0
  fi
  echo "The tests changed the build's program folder $FOLDER:"
  # Entries by path: in one listing only, or in both with another kind, size or time.
  LC_ALL=C awk '
    function path(   p, i) { p = $4; for (i = 5; i <= NF; ++i) p = p " " $i; return p }
    NR == FNR { before[path()] = $1 " " $2 " " $3; next }
    { now[path()] = $1 " " $2 " " $3 }
    END {
      for (p in now) {
        if (!(p in before)) print "  written:  " p
        else if (before[p] != now[p]) {
          split(now[p], n, " ")
          if (n[1] == "d") print "  folder changed (an entry was written or removed there): " p
          else print "  changed:  " p
        }
      }
      for (p in before) if (!(p in now)) print "  removed:  " p
    }' "$STATE" "$NOW" | LC_ALL=C sort -k2
  exit 1
  ;;
*)
  echo "usage: $0 record|compare FOLDER STATE"
  exit 2
  ;;
esac
