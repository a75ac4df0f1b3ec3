#!/usr/bin/env bash
# Builds the Windows edition's command-line program (no desktop, no web
# edition yet) with MinGW-w64, puts it with every DLL it needs in OUTDIR and
# packs that folder as OUTDIR.zip (unpacked anywhere on Windows, it runs as it is):
#   scripts/build-windows.sh OUTDIR [extra cmake arguments]
# The libraries come from scripts/windows-deps.sh (run first; built once).
# BUILD_DIR (default build-windows) holds the build; JOBS (default 1) the ninja jobs.
set -euo pipefail
if [ $# -lt 1 ]; then
  echo "用法：scripts/build-windows.sh 输出目录 [cmake 参数...]" >&2
  exit 2
fi
out=$1
shift
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
dir=${BUILD_DIR:-build-windows}
jobs=${JOBS:-1}
triple=x86_64-w64-mingw32

prefixes=$(bash scripts/windows-deps.sh --prefixes)

# The GBK, GB18030 and Unicode tables are generated from the build machine's
# ICU by programs built for the build machine (the Windows program links no ICU).
mkdir -p "$dir/host"
for gen in gbk unicode; do
  tool="$dir/host/lzk_${gen}_tablegen"
  if [ ! -x "$tool" ] || [ "src/base/${gen}_tablegen.cpp" -nt "$tool" ]; then
    # shellcheck disable=SC2046
    nice -n 10 g++ -std=c++20 -O1 -o "$tool" "src/base/${gen}_tablegen.cpp" $(pkg-config --cflags --libs icu-uc)
  fi
done

export CCACHE_BASEDIR="$root" CCACHE_NOHASHDIR=1
log="$dir.cmake.log"
cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64.cmake" -DLZK_WINDOWS_DEPS="$prefixes" \
  -DLZK_HOST_GBK_TABLEGEN="$root/$dir/host/lzk_gbk_tablegen" \
  -DLZK_HOST_UNICODE_TABLEGEN="$root/$dir/host/lzk_unicode_tablegen" -DLZK_GUI=OFF -DLZK_BUILD_BENCH=OFF "$@" > "$log" 2>&1 \
  || { cat "$log"; exit 1; }
rm -f "$log"
nice -n 10 ninja -C "$dir" -j"$jobs" lanzhoukit

mkdir -p "$out"
cp "$dir/lanzhoukit.exe" "$out/"
# The program's own DLLs, then whatever they import that is not part of
# Windows, found in the build, the library prefixes or the compiler's folders.
search=("$dir")
IFS=';' read -r -a pre <<< "$prefixes"
for p in "${pre[@]}"; do search+=("$p/bin" "$p/lib"); done
gcc_dir=$(dirname "$($triple-g++-posix -print-libgcc-file-name)")
search+=("$gcc_dir" "/usr/$triple/lib")
declare -A seen=()
queue=("$out/lanzhoukit.exe")
# libcurl is loaded at the first transfer, not imported: copied by name, with
# what it imports in turn.
for d in "${search[@]}"; do
  if [ -f "$d/libcurl-4.dll" ]; then
    cp "$d/libcurl-4.dll" "$out/"
    seen[libcurl-4.dll]=1
    queue+=("$out/libcurl-4.dll")
    break
  fi
done
while [ ${#queue[@]} -gt 0 ]; do
  f=${queue[0]}
  queue=("${queue[@]:1}")
  while read -r dll; do
    key=${dll,,}
    [ -n "${seen[$key]:-}" ] && continue
    seen[$key]=1
    for d in "${search[@]}"; do
      if [ -f "$d/$dll" ]; then
        cp "$d/$dll" "$out/"
        queue+=("$out/$dll")
        break
      fi
    done
  done < <($triple-objdump -p "$f" | awk '/DLL Name:/ {print $3}')
done
echo "build-windows: $(ls "$out" | tr '\n' ' ')"
out_abs=$(cd "$out" && pwd)
rm -f "$out_abs.zip"
(cd "$(dirname "$out_abs")" && python3 -m zipfile -c "$out_abs.zip" "$(basename "$out_abs")")
echo "build-windows: $out_abs.zip"
