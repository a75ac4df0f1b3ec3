#!/usr/bin/env bash
# Builds (Release) and runs the whole-process benchmark and the micro-benchmarks.
#   bash bench/run_bench.sh [large|small|huge]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
bash scripts/setup.sh
cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DLZK_BUILD_TESTS=OFF > /dev/null
ninja -C build-bench lanzhoukit floor_io micro_bench window_bench
python3 bench/run_bench.py build-bench --preset "${1:-large}"
./build-bench/bench/micro_bench --benchmark_min_time=0.2
