#!/usr/bin/env bash
# Runs one benchmark program once at its shortest setting, for the test run (bench/CMakeLists.txt): its
# output as it comes, its exit status as its own (a failure or an abort fails the test; ctest also fails it
# on a benchmark's error line or a case that ended abnormally). A program not built is skipped, naming the
# target that builds it (scripts/test builds it before the tests).
#   run_once.sh HOME_FOLDER PROGRAM [ARGUMENT...]
set -uo pipefail
HOME_FOLDER="$1"
PROGRAM="$2"
shift 2
if [ ! -x "$PROGRAM" ]; then
  echo "$(basename "$PROGRAM") is not built: build the target kqzt_benchmarks (scripts/test does)"
  exit 77
fi
# A home of its own, emptied first: the program's settings never land in a user's.
rm -rf "$HOME_FOLDER"
mkdir -p "$HOME_FOLDER/.config"
export HOME="$HOME_FOLDER" XDG_CONFIG_HOME="$HOME_FOLDER/.config" KQZT_BENCH_ONCE=1
export QT_QPA_PLATFORM="${QT_QPA_PLATFORM:-offscreen}"
cd "$HOME_FOLDER"
exec "$PROGRAM" "$@"
