#!/usr/bin/env bash
# scripts/run and scripts/test build into one folder: the configure step each makes must be the same,
# or every switch from one command to the other changes the flags of every target and compiles the
# whole program again. Both scripts are run here with cmake, ctest, the package steps and the program
# replaced by stubs that record what they are given.
set -euo pipefail
SRC="$1"
TMP="$(mktemp -d)"; trap 'rm -rf "$TMP"' EXIT
mkdir -p "$TMP/tree/scripts" "$TMP/tree/build/bin" "$TMP/stubs"
cp "$SRC/scripts/run" "$SRC/scripts/test" "$SRC/scripts/build" "$SRC/scripts/buildenv" "$TMP/tree/scripts/"
for s in deps check-deps; do printf '#!/usr/bin/env bash\nexit 0\n' > "$TMP/tree/scripts/$s"; done
printf '#!/usr/bin/env bash\nexit 0\n' > "$TMP/tree/build/bin/KQZTGui"
printf '#!/usr/bin/env bash\nexit 0\n' > "$TMP/stubs/ctest"
cat > "$TMP/stubs/cmake" <<'STUB'
#!/usr/bin/env bash
# The configure call (the one with -S) is recorded; the build call does nothing.
for a in "$@"; do [ "$a" = "-S" ] && { printf '%s\n' "$*" >> "$CONFIGURE_LOG"; break; }; done
exit 0
STUB
chmod +x "$TMP"/tree/scripts/* "$TMP/tree/build/bin/KQZTGui" "$TMP"/stubs/*

# As a user runs them: none of the build's own variables set.
run_clean() {
  env -u KQZT_WARNINGS_AS_ERRORS -u KQZT_BUILD_DIR -u KQZT_CHECK_DEPS -u KQZT_JOBS -u CMAKE_BUILD_TYPE \
    PATH="$TMP/stubs:$PATH" CONFIGURE_LOG="$1" "$TMP/tree/scripts/$2" >/dev/null
}
run_clean "$TMP/test.log" test
run_clean "$TMP/run.log" run
run_clean "$TMP/run-then-test.log" test

for f in test run run-then-test; do
  [ "$(wc -l < "$TMP/$f.log")" = 1 ] || { echo "scripts/${f%%-*} configured $(wc -l < "$TMP/$f.log") times"; exit 1; }
done
if ! cmp -s "$TMP/test.log" "$TMP/run.log" || ! cmp -s "$TMP/test.log" "$TMP/run-then-test.log"; then
  echo "scripts/test and scripts/run configure the build differently:"
  echo "  test: $(cat "$TMP/test.log")"
  echo "  run:  $(cat "$TMP/run.log")"
  exit 1
fi
# The shared build keeps warnings as errors, so a warning still fails scripts/test and CI.
grep -q -- '-DKQZT_WARNINGS_AS_ERRORS=ON' "$TMP/test.log" || { echo "scripts/test builds without -Werror: $(cat "$TMP/test.log")"; exit 1; }
echo "scripts/run and scripts/test configure alike: $(cat "$TMP/test.log")"
