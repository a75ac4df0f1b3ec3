#!/usr/bin/env bash
# Builds the fuzz targets with clang and runs each for SECONDS (default 300).
#   bash fuzz/run_fuzz.sh [SECONDS]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
secs=${1:-300}
cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
  -DLZK_FUZZ=ON -DLZK_BUILD_TESTS=OFF -DLZK_BUILD_BENCH=OFF > /dev/null
ninja -C build-fuzz fuzz_parse_line fuzz_drop_file
for t in fuzz_parse_line fuzz_drop_file; do
  mkdir -p "fuzz/corpus-$t"
  echo "== $t for ${secs}s"
  # Crash inputs land in fuzz/ as crash-*; keep them under fuzz/regressions/.
  ./build-fuzz/fuzz/$t "fuzz/corpus-$t" fuzz/regressions -max_total_time="$secs" -max_len=4096 \
    -artifact_prefix=fuzz/ -print_final_stats=1 2>&1 | grep -E 'stat::number_of_executed_units|stat::peak_rss|ERROR|SUMMARY|crash-' || true
done
