#!/usr/bin/env bash
# Installs what is missing, builds, and starts lanzhoukit with the given arguments
# (none: the desktop edition; --web: the web edition; drops …: batch work).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
bash scripts/setup.sh
bash scripts/build.sh
exec "$root/build/lanzhoukit" "$@"
