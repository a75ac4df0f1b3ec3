#!/usr/bin/env bash
# Installs what is missing, builds with warnings as errors and runs every test:
# first without Qt (the batch verbs and all logic must build and pass alone),
# then the Windows edition under Wine, then the full build with the desktop
# edition, then the web page in Chromium.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
bash scripts/setup.sh

BUILD_DIR=build-nogui bash scripts/build.sh -DLZK_GUI=OFF -DLZK_WERROR=ON -DLZK_BUILD_TESTS=ON -DLZK_BUILD_BENCH=OFF
if ldd build-nogui/lanzhoukit | grep -qi 'libQt'; then
  echo "test: lanzhoukit without the desktop edition links Qt" >&2
  exit 1
fi
ctest --test-dir build-nogui --output-on-failure -j2

# The Windows edition: cross-built with MinGW-w64 and tested under Wine, its
# command line compared with the Linux program just built. The libraries are
# built from Debian's sources once, into a cache that later runs reuse.
JOBS=${JOBS:-$(nproc)} bash scripts/windows-deps.sh
JOBS=${JOBS:-$(nproc)} LZK_LINUX_PROGRAM=build-nogui/lanzhoukit bash scripts/test-windows.sh

# Its logic tests ran above; here only those that need Qt or the desktop module.
bash scripts/build.sh -DLZK_WERROR=ON -DLZK_BUILD_TESTS=ON -DLZK_TESTS=gui
export QT_QPA_PLATFORM=offscreen
ctest --test-dir build --output-on-failure -j2

# The web edition's page, driven in Debian's Chromium against the program just built.
BUILD_DIR=build bash tests/web/run.sh
