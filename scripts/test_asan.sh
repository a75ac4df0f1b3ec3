#!/usr/bin/env bash
# Every test again in an AddressSanitizer + UBSan build (build-asan/). Slower than
# the normal test command; run it after changes to parsers, codecs or the windows.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
bash scripts/setup.sh
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DLZK_SANITIZE=ON -DLZK_BUILD_BENCH=OFF > /dev/null
ninja -C build-asan
# Qt keeps some allocations until exit: leaks are not reported, everything else is.
QT_QPA_PLATFORM=offscreen ASAN_OPTIONS=detect_leaks=0 UBSAN_OPTIONS=halt_on_error=1 \
  ctest --test-dir build-asan --output-on-failure -j2
