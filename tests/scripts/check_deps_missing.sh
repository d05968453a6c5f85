#!/usr/bin/env bash
# The package check must fail when scripts/deps leaves out a package the configuration loaded: each
# package that owns a loaded configuration is taken out of the list in turn.
set -euo pipefail
SRC="$1"; BUILD="$2"
TMP="$(mktemp -d)"; trap 'rm -rf "$TMP"' EXIT
for pkg in libqt6opengl6-dev qt6-base-dev; do
  sed "s/ $pkg\b//" "$SRC/scripts/deps" > "$TMP/deps"
  chmod +x "$TMP/deps"
  if "$TMP/deps" --list | grep -qx "$pkg"; then echo "could not take $pkg out of the list"; exit 1; fi
  if KQZT_DEPS_SCRIPT="$TMP/deps" "$SRC/scripts/check-deps" "$BUILD" >"$TMP/out" 2>&1; then
    echo "the check passed without $pkg"; exit 1
  fi
  grep -q "$pkg" "$TMP/out" || { echo "the check failed without naming $pkg:"; cat "$TMP/out"; exit 1; }
done
echo "the check fails for each missing package"
