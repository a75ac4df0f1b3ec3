#!/usr/bin/env bash
# Configures and builds (Ninja, ccache). BUILD_DIR picks the folder (default
# build/), JOBS the ninja jobs (default: Ninja's own); extra arguments go to cmake.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
dir=${BUILD_DIR:-build}
# Builds in different folders share cached objects.
export CCACHE_BASEDIR="$root" CCACHE_NOHASHDIR=1
log="$dir.cmake.log"
cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" > "$log" 2>&1 || { cat "$log"; exit 1; }
rm -f "$log"
ninja -C "$dir" ${JOBS:+-j"$JOBS"}
