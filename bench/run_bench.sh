#!/usr/bin/env bash
# Builds (Release) and runs the whole-process benchmark and the micro-benchmarks.
#   bash bench/run_bench.sh [large|small|huge]
# The data generator is the shared one in ../shared/bench next to the repository.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
gen="$root/../shared/bench/gen_monitems.py"
if [ ! -f "$gen" ]; then
  echo "run_bench: data generator not found: $gen" >&2
  exit 1
fi
bash scripts/setup.sh
cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DLZK_UNITY=OFF -DLZK_BUILD_TESTS=OFF > /dev/null
ninja -C build-bench lanzhoukit floor_io micro_bench $(grep -q '^LZK_GUI:BOOL=ON' build-bench/CMakeCache.txt && echo window_bench)
python3 bench/run_bench.py build-bench --preset "${1:-large}" --generator "$gen"
./build-bench/bench/micro_bench --benchmark_min_time=0.2
