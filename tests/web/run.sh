#!/usr/bin/env bash
# The web page's browser tests: installs playwright-core from the lock file
# (no browser download: Debian's Chromium is used) and runs every test file
# against the lanzhoukit in BUILD_DIR (default build/). Pictures go to
# BUILD_DIR/screens.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build=${BUILD_DIR:-build}
case "$build" in /*) ;; *) build="$root/$build" ;; esac
export PLAYWRIGHT_SKIP_BROWSER_DOWNLOAD=1
npm ci --prefix "$here" --no-audit --no-fund --loglevel=error
export LZK_BIN=${LZK_BIN:-$build/lanzhoukit}
export LZK_SCREEN_DIR=${LZK_SCREEN_DIR:-$build/screens}
failed=()
# One file at a time: each starts its own server and browser.
for f in "$here"/*.test.js; do
  echo "web test: $(basename "$f")"
  node --test "$f" || failed+=("$(basename "$f")")
done
if [ ${#failed[@]} -ne 0 ]; then
  echo "web tests failed: ${failed[*]}" >&2
  exit 1
fi
