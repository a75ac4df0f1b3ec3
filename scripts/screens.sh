#!/usr/bin/env bash
# Pictures of the main window and every tool window as an operator sees them:
# a real X server at 1280×800 with a window manager (frames and title bars),
# both themes. Writes PNG files into OUTDIR (default build/screens/real).
# Needs a built tree (scripts/build.sh) and the packages of scripts/setup.sh.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}
out=${1:-$build/screens/real}
mkdir -p "$out"
tests="$build/tests/workbench/workbench_tests"
[ -x "$tests" ] || { echo "screens: $tests 不存在，请先构建" >&2; exit 1; }
xvfb-run -a -s "-screen 0 1280x800x24" bash -c '
  openbox >/dev/null 2>&1 &
  sleep 1
  QT_QPA_PLATFORM=xcb LZK_SCREEN_GRAB="$1" "$2" --gtest_filter="Launchers.EveryToolWindowFitsA1280By800Screen"
' _ "$out" "$tests"
echo "screens: pictures in $out"
