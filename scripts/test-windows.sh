#!/usr/bin/env bash
# Builds the Windows edition's tests (tests/windows: the Qt-free cases that
# build there, and Windows' own file cases) and runs them under Wine with one
# persistent wineserver, which is ended when the script ends, also on failure.
#   scripts/test-windows.sh [ctest arguments]
# Needs scripts/windows-deps.sh to have run (scripts/test.sh runs both).
#   BUILD_DIR      the build (default build-windows)
#   JOBS           ninja jobs (default 1)
#   LZK_WINEPREFIX the Wine prefix (default /tmp/lzk-wine-<uid>; made on first use)
#   LZK_LINUX_PROGRAM  the Linux build's lanzhoukit (default build-nogui/lanzhoukit
#                  when it is there): the Windows program's `drops scheme … --save`
#                  is compared with its result byte for byte
# No display is needed: the tests are console programs.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
dir=${BUILD_DIR:-build-windows}
jobs=${JOBS:-1}
triple=x86_64-w64-mingw32
start=$(date +%s)
say() { echo "test-windows: $*"; }
fail() {
  echo "test-windows: FAILED: $*" >&2
  exit 1
}

export LZK_WINEPREFIX=${LZK_WINEPREFIX:-/tmp/lzk-wine-$(id -u)}
export WINEPREFIX=$LZK_WINEPREFIX WINEDEBUG=-all
# No Mono or Gecko installer on a new prefix, no X display.
export WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY WAYLAND_DISPLAY
# The wineserver this script starts is ended however the script ends.
server_started=0
cleanup() {
  local rc=$?
  if [ "$server_started" = 1 ]; then
    wineserver -k 2> /dev/null || true
  fi
  if [ "$rc" -ne 0 ]; then
    echo "test-windows: FAILED (exit code $rc) after $(($(date +%s) - start)) s" >&2
  fi
}
trap cleanup EXIT

prefixes=$(bash scripts/windows-deps.sh --prefixes) || fail "the Windows libraries are missing: run scripts/windows-deps.sh"

mkdir -p "$dir/host"
for gen in gbk unicode; do
  tool="$dir/host/lzk_${gen}_tablegen"
  if [ ! -x "$tool" ] || [ "src/base/${gen}_tablegen.cpp" -nt "$tool" ]; then
    # shellcheck disable=SC2046
    nice -n 10 g++ -std=c++20 -O1 -o "$tool" "src/base/${gen}_tablegen.cpp" $(pkg-config --cflags --libs icu-uc) \
      || fail "the ${gen} table generator for this machine did not build"
  fi
done
export CCACHE_BASEDIR="$root" CCACHE_NOHASHDIR=1
cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64.cmake" -DLZK_WINDOWS_DEPS="$prefixes" \
  -DLZK_HOST_GBK_TABLEGEN="$root/$dir/host/lzk_gbk_tablegen" \
  -DLZK_HOST_UNICODE_TABLEGEN="$root/$dir/host/lzk_unicode_tablegen" -DLZK_GUI=OFF -DLZK_BUILD_BENCH=OFF -DLZK_BUILD_TESTS=ON \
  -DLZK_WERROR=ON -DCMAKE_CROSSCOMPILING_EMULATOR="$root/scripts/wine-run.sh" > "$dir.cmake.log" 2>&1 \
  || { cat "$dir.cmake.log"; fail "cmake could not configure the Windows build"; }
rm -f "$dir.cmake.log"
nice -n 10 ninja -C "$dir" -j"$jobs" || fail "the Windows build failed (the compiler's messages are above)"
say "built in $(($(date +%s) - start)) s"

# The Linux build's result of the same command on the same files.
linux=${LZK_LINUX_PROGRAM:-}
if [ -z "$linux" ] && [ -x build-nogui/lanzhoukit ]; then linux=build-nogui/lanzhoukit; fi
if [ -n "$linux" ]; then
  ref="$root/$dir/scheme-linux"
  rm -rf "$ref"
  mkdir -p "$ref/怪物 爆率" "$ref/home"
  cp tests/windows/data/scheme/* "$ref/怪物 爆率/"
  LANZHOU_HOME="$ref/home" "$linux" drops scheme 高爆服 "$ref/怪物 爆率" --save > "$ref/stdout.txt" 2>&1 \
    || { cat "$ref/stdout.txt"; fail "the Linux program ($linux) failed on the comparison files"; }
  export LZK_LINUX_SCHEME="Z:$ref"
else
  say "no Linux build (LZK_LINUX_PROGRAM): the comparison with Linux is skipped"
fi

# Wine finds the DLLs on WINEPATH: the build, the libraries, the compiler's runtime.
winpath="Z:$root/$dir"
IFS=';' read -r -a pre <<< "$prefixes"
for p in "${pre[@]}"; do winpath+=";Z:$p/bin"; done
winpath+=";Z:$(dirname "$($triple-g++-posix -print-libgcc-file-name)");Z:/usr/$triple/lib"
export LZK_WINEPATH=$winpath

# A new prefix is made first (wineboot starts a server of its own, which ends
# a few seconds after it and writes the registry then).
mkdir -p "$(dirname "$WINEPREFIX")"
server_started=1
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  say "making the Wine prefix $WINEPREFIX"
  t0=$(date +%s)
  wineboot -i > "$dir/wineboot.log" 2>&1 || { tail -30 "$dir/wineboot.log"; fail "wineboot could not make $WINEPREFIX"; }
  wineserver -w
  [ -f "$WINEPREFIX/system.reg" ] || { tail -30 "$dir/wineboot.log"; fail "wineboot left no registry in $WINEPREFIX"; }
  say "Wine prefix made in $(($(date +%s) - t0)) s"
fi
# One wineserver for the whole run: each start of a Windows program is then
# cheap. wineboot starts the prefix's background programs (services,
# winedevice) under it now, with their output away from the tests' pipes,
# which they would otherwise hold open.
wineserver -p
wineboot > "$dir/wineboot.log" 2>&1 < /dev/null || { tail -30 "$dir/wineboot.log"; fail "wineboot could not start $WINEPREFIX"; }
# A test whose program Wine did not start (seen once under load: no output,
# failed after 0.02 s) gets a second start; a test that fails fails twice.
rc=0
ctest --test-dir "$dir" -L windows -j1 --output-on-failure --repeat until-pass:2 "$@" || rc=$?
if [ "$rc" -ne 0 ]; then
  fail "some Windows tests failed (see above; rerun one with scripts/wine-run.sh $dir/<program>.exe --gtest_filter=...)"
fi
say "passed in $(($(date +%s) - start)) s"
