#!/usr/bin/env bash
# Builds the batch edition (no desktop, optimised) and runs the web edition's
# load run against the real `lanzhoukit --web` process.
#   bash bench/run_web_load.sh [SECONDS]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
export CCACHE_BASEDIR="$root" CCACHE_NOHASHDIR=1
cmake -S . -B build-webload -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DLZK_GUI=OFF -DLZK_BUILD_TESTS=OFF \
  -DLZK_BUILD_BENCH=ON > /dev/null
ninja -C build-webload -j2 lanzhoukit web_load
./build-webload/bench/web_load "$root/build-webload/lanzhoukit" "${1:-20}"
