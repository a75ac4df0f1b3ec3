#!/usr/bin/env bash
# Builds the Windows edition's tests (tests/windows: the Qt-free cases that
# build there) and runs them under Wine with a persistent wineserver.
#   scripts/test-windows.sh [ctest arguments]
# Needs scripts/windows-deps.sh to have run. BUILD_DIR (default
# build-windows) and JOBS (default 1) as for scripts/build-windows.sh.
# Not part of scripts/test.sh.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
dir=${BUILD_DIR:-build-windows}
jobs=${JOBS:-1}
triple=x86_64-w64-mingw32
prefixes=$(bash scripts/windows-deps.sh --prefixes)

mkdir -p "$dir/host"
for gen in gbk unicode; do
  tool="$dir/host/lzk_${gen}_tablegen"
  if [ ! -x "$tool" ] || [ "src/base/${gen}_tablegen.cpp" -nt "$tool" ]; then
    # shellcheck disable=SC2046
    nice -n 10 g++ -std=c++20 -O1 -o "$tool" "src/base/${gen}_tablegen.cpp" $(pkg-config --cflags --libs icu-uc)
  fi
done
export CCACHE_BASEDIR="$root" CCACHE_NOHASHDIR=1
cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64.cmake" -DLZK_WINDOWS_DEPS="$prefixes" \
  -DLZK_HOST_GBK_TABLEGEN="$root/$dir/host/lzk_gbk_tablegen" \
  -DLZK_HOST_UNICODE_TABLEGEN="$root/$dir/host/lzk_unicode_tablegen" -DLZK_GUI=OFF -DLZK_BUILD_BENCH=OFF -DLZK_BUILD_TESTS=ON \
  -DLZK_WERROR=ON -DCMAKE_CROSSCOMPILING_EMULATOR="$root/scripts/wine-run.sh" > "$dir.cmake.log" 2>&1 \
  || { cat "$dir.cmake.log"; exit 1; }
rm -f "$dir.cmake.log"
nice -n 10 ninja -C "$dir" -j"$jobs"

# Wine finds the DLLs on WINEPATH: the build, the libraries, the compiler's runtime.
winpath="Z:$root/$dir"
IFS=';' read -r -a pre <<< "$prefixes"
for p in "${pre[@]}"; do winpath+=";Z:$p/bin"; done
winpath+=";Z:$(dirname "$($triple-g++-posix -print-libgcc-file-name)");Z:/usr/$triple/lib"
export LZK_WINEPATH=$winpath
export LZK_WINEPREFIX=${LZK_WINEPREFIX:-/tmp/lzk-wine-$(id -u)}
export WINEPREFIX=$LZK_WINEPREFIX WINEDEBUG=-all
# One wineserver for the whole run: each start of a Windows program is then cheap.
wineserver -p
trap 'WINEPREFIX=$LZK_WINEPREFIX wineserver -k 2>/dev/null || true' EXIT
wineboot -i > /dev/null 2>&1 || true
ctest --test-dir "$dir" -L windows -j1 --output-on-failure "$@"
