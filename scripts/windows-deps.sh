#!/usr/bin/env bash
# Cross-builds the libraries of the Windows edition from Debian's source
# packages: libsodium, libcurl (Schannel, FTP) and GoogleTest (C++20). ICU is
# not among them: the program's codec and Unicode tables are generated from
# the build machine's ICU (src/base/*_tablegen.cpp), and it links none.
# Each goes into a per-user cache,
#   ${XDG_CACHE_HOME:-~/.cache}/lanzhoukit-windows/<package>-<Debian version>/
# (LZK_WINDOWS_CACHE names another folder, e.g. an empty one to time a cold build)
# built once and reused while it is there (a folder holds a library only
# when its build finished: the mark file "built" is written last). Prints how
# long each build took, and at the end the prefixes for
# -DLZK_WINDOWS_DEPS=... (scripts/build-windows.sh reads them itself).
#
#   scripts/windows-deps.sh            build what is missing
#   scripts/windows-deps.sh --prefixes print the prefixes only (fails when one is missing)
#   scripts/windows-deps.sh --install  only install the Debian packages (and the
#                                      deb-src entry) that the build needs
#
# JOBS (default 2) sets the make jobs; builds run under nice.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/.." && pwd)
cache=${LZK_WINDOWS_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/lanzhoukit-windows}
jobs=${JOBS:-2}
host=x86_64-w64-mingw32
# The POSIX-threads compilers, as in cmake/mingw-w64.cmake: one C++ runtime for all.
cross_cc=(CC=$host-gcc-posix CXX=$host-g++-posix)
mode=${1:-build}

# The source versions come from the machine's Debian archive (the deb-src entry
# below), so the cache folder names say which Debian source was built.
src_version() {
  apt-cache showsrc "$1" 2>/dev/null | awk '/^Version:/ {print $2}' | sort -V | tail -1
}

ensure_packages() {
  mapfile -t pkgs < <(sed -e 's/#.*//' -e 's/[[:space:]]//g' "$here/packages-windows.txt" | grep -v '^$')
  missing=()
  for p in "${pkgs[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
      missing+=("$p")
    fi
  done
  local sudo=""
  if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
  # Source packages from the same archive as the binary ones.
  local srclist=/etc/apt/sources.list.d/lanzhoukit-src.sources
  local need_update=0
  if ! grep -rqs '^Types:.*deb-src\|^deb-src' /etc/apt/sources.list /etc/apt/sources.list.d/; then
    echo "windows-deps: adding deb-src entries ($srclist)"
    $sudo tee "$srclist" > /dev/null <<'EOF'
Types: deb-src
URIs: http://deb.debian.org/debian
Suites: bookworm bookworm-updates
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg

Types: deb-src
URIs: http://deb.debian.org/debian-security
Suites: bookworm-security
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
EOF
    need_update=1
  fi
  if [ -z "$(src_version libsodium)" ]; then need_update=1; fi
  if [ "$need_update" = 1 ] || [ ${#missing[@]} -gt 0 ]; then
    $sudo apt-get update -qq
  fi
  if [ ${#missing[@]} -gt 0 ]; then
    echo "windows-deps: installing ${missing[*]}"
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
  fi
}

# Unpacks Debian's source of $1 (patches applied) into $2/src.
fetch_source() {
  local pkg=$1 work=$2
  rm -rf "$work"
  mkdir -p "$work"
  (cd "$work" && apt-get source -qq "$pkg=$(src_version "$pkg")" > /dev/null)
  local dir
  dir=$(find "$work" -mindepth 1 -maxdepth 1 -type d | head -1)
  mv "$dir" "$work/src"
}

cpu_seconds() { awk '{print $14 + $15 + $16 + $17}' "/proc/$$/stat" 2>/dev/null; }

# Runs build_$1 into the cache unless it is there. Reports wall time and the
# CPU time of the build's processes.
built_prefixes=()
need() {
  local pkg=$1 ver
  ver=$(src_version "$pkg")
  if [ -z "$ver" ]; then
    echo "windows-deps: no Debian source for $pkg (is the deb-src entry there?)" >&2
    exit 1
  fi
  local prefix="$cache/$pkg-$ver"
  if [ ! -f "$prefix/built" ]; then
    if [ "$mode" = --prefixes ]; then
      echo "windows-deps: $pkg $ver is not built yet: run scripts/windows-deps.sh" >&2
      exit 1
    fi
    echo "windows-deps: building $pkg $ver (cold) ..."
    local work="$cache/work/$pkg"
    rm -rf "$prefix"
    local t0 c0 t1 c1
    t0=$(date +%s)
    c0=$(awk '{print $16 + $17}' /proc/$$/stat)
    ( "build_$pkg" "$work" "$prefix" ) > "$cache/$pkg.log" 2>&1 || {
      echo "windows-deps: building $pkg failed; the last lines of $cache/$pkg.log:" >&2
      tail -30 "$cache/$pkg.log" >&2
      exit 1
    }
    t1=$(date +%s)
    c1=$(awk '{print $16 + $17}' /proc/$$/stat)
    local tck
    tck=$(getconf CLK_TCK)
    printf 'windows-deps: %s %s built in %d s wall, %d CPU-s\n' "$pkg" "$ver" $((t1 - t0)) $(((c1 - c0) / tck)) \
      | tee -a "$cache/times.txt"
    echo "$ver" > "$prefix/built"
    rm -rf "$work"
  fi
  built_prefixes+=("$prefix")
}

build_libsodium() {
  local work=$1 prefix=$2
  fetch_source libsodium "$work"
  cd "$work/src"
  autoreconf -fi
  nice -n 10 ./configure "${cross_cc[@]}" --host=$host --prefix="$prefix" --disable-static --enable-shared \
    --disable-dependency-tracking
  nice -n 10 make -j"$jobs"
  make install
}

build_curl() {
  local work=$1 prefix=$2
  fetch_source curl "$work"
  cd "$work/src"
  # Debian renames the library for its GnuTLS and NSS flavours (the last two
  # patches of its series): undo them, newest first, so the DLL is the usual
  # libcurl-4.dll.
  local p
  for p in 99_nss.patch 90_gnutls.patch; do
    if [ -f "debian/patches/$p" ]; then
      patch -R -p1 -s < "debian/patches/$p"
    fi
  done
  if grep -q 'libcurl-gnutls' lib/Makefile.am; then
    echo "windows-deps: Debian's renaming of libcurl could not be undone" >&2
    exit 1
  fi
  autoreconf -fi
  # Only what the program uses: FTP and FTPS (Schannel, Windows' own TLS).
  # HTTP stays in: a backported security fix does not build without it.
  nice -n 10 ./configure "${cross_cc[@]}" --host=$host --prefix="$prefix" --disable-static --enable-shared \
    --disable-dependency-tracking --with-schannel --without-openssl --without-gnutls \
    --without-libssh2 --without-libpsl --without-brotli --without-zstd --without-libidn2 \
    --without-nghttp2 --without-librtmp --without-zlib --disable-ldap --disable-ldaps \
    --disable-rtsp --disable-dict --disable-telnet --disable-tftp --disable-pop3 \
    --disable-imap --disable-smb --disable-smtp --disable-gopher --disable-mqtt \
    --disable-manual --disable-docs 2>/dev/null || \
  nice -n 10 ./configure "${cross_cc[@]}" --host=$host --prefix="$prefix" --disable-static --enable-shared \
    --disable-dependency-tracking --with-schannel --without-openssl --without-gnutls \
    --without-libssh2 --without-libpsl --without-brotli --without-zstd --without-libidn2 \
    --without-nghttp2 --without-librtmp --without-zlib --disable-ldap --disable-ldaps \
    --disable-rtsp --disable-dict --disable-telnet --disable-tftp --disable-pop3 \
    --disable-imap --disable-smb --disable-smtp --disable-gopher --disable-mqtt \
    --disable-manual
  nice -n 10 make -j"$jobs" -C lib
  make -C lib install
  make -C include install
  make install-pkgconfigDATA
}

build_googletest() {
  local work=$1 prefix=$2
  fetch_source googletest "$work"
  nice -n 10 cmake -S "$work/src" -B "$work/build" -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64.cmake" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_CXX_STANDARD=20 -DCMAKE_INSTALL_PREFIX="$prefix" -DBUILD_SHARED_LIBS=OFF \
    -Dgtest_disable_pthreads=OFF
  nice -n 10 ninja -C "$work/build" -j"$jobs"
  ninja -C "$work/build" install
}

# The JSON headers are header-only and the same on every system: Debian's
# package is copied as it is, with its CMake package files.
build_nlohmann-json3() {
  local prefix=$2
  mkdir -p "$prefix/include" "$prefix/share/cmake"
  cp -r /usr/include/nlohmann "$prefix/include/"
  cp -r /usr/share/cmake/nlohmann_json "$prefix/share/cmake/"
}

if [ "$mode" != --prefixes ]; then
  ensure_packages
fi
if [ "$mode" = --install ]; then
  exit 0
fi
mkdir -p "$cache"
need libsodium
need curl
need googletest
need nlohmann-json3
if [ "$mode" = --prefixes ]; then
  (IFS=';'; echo "${built_prefixes[*]}")
else
  echo "windows-deps: ready. -DLZK_WINDOWS_DEPS=\"$(IFS=';'; echo "${built_prefixes[*]}")\""
fi
