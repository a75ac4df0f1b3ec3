#!/usr/bin/env bash
# Release packages of one version.
#
#   scripts/release.sh VERSION OUTDIR
#       builds in release mode (build-release/, the version given to CMake as
#       LZK_VERSION_OVERRIDE) and writes into OUTDIR:
#         lanzhoukit_VERSION_amd64.deb              the Debian package (CPack)
#         lanzhoukit-VERSION-linux-x86_64.tar.gz    the portable folder lanzhoukit-VERSION/
#       and, when LZK_RELEASE_KEY names a file holding the base64 secret key,
#         manifest.json, manifest.json.sig          the signed update manifest
#       (LZK_RELEASE_NOTES: the manifest's notes; LZK_RELEASE_ARCHIVE_URL: the
#       archive's address, default its file name beside the manifest).
#   scripts/release.sh --from-build DIR VERSION OUTDIR
#       the same from a build folder that is already built (its program must
#       report VERSION); nothing is compiled. LZK_RELEASE_NO_DEB=1 skips the
#       Debian package.
#   scripts/release.sh --keypair DIR
#       writes a new key pair: DIR/secret.key and DIR/public.key (base64).
#       Keep the secret key out of the repository.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

die() { echo "release.sh: $*" >&2; exit 1; }
usage() { sed -n '2,22p' "$0" | sed 's/^# \{0,1\}//' >&2; exit 2; }

# A built program for the verbs that need one (key pair, signature).
any_program() {
  for d in "${LZK_BUILD_DIR:-}" "$root/build-release" "$root/build" "$root/build-nogui"; do
    if [ -n "$d" ] && [ -x "$d/lanzhoukit" ]; then echo "$d/lanzhoukit"; return; fi
  done
  die "no built lanzhoukit found (build first, or set LZK_BUILD_DIR)"
}

[ $# -ge 1 ] || usage
if [ "$1" = --keypair ]; then
  [ $# -eq 2 ] || usage
  exec "$(any_program)" update keypair "$2"
fi

from_build=""
if [ "$1" = --from-build ]; then
  [ $# -eq 4 ] || usage
  from_build=$(cd "$2" && pwd) || die "no build folder $2"
  shift 2
fi
[ $# -eq 2 ] || usage
version=$1
outdir=$2
[[ "$version" =~ ^[0-9]+\.[0-9]+(\.[0-9]+){0,2}$ ]] || die "VERSION must look like 1.2.3, not '$version'"
mkdir -p "$outdir"
outdir=$(cd "$outdir" && pwd)

if [ -z "$from_build" ]; then
  bdir="$root/build-release"
  export CCACHE_BASEDIR="$root" CCACHE_NOHASHDIR=1
  cmake -S "$root" -B "$bdir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DLZK_UNITY=OFF -DLZK_VERSION_OVERRIDE="$version" \
    -DLZK_BUILD_TESTS=OFF -DLZK_BUILD_BENCH=OFF ${LZK_RELEASE_CMAKE_ARGS:-} >/dev/null
  ninja -C "$bdir" ${LZK_NINJA_ARGS:-}
else
  bdir=$from_build
fi

program="$bdir/lanzhoukit"
[ -x "$program" ] || die "$program is missing"
said=$("$program" --version) || die "$program --version failed"
[ "$said" = "岚舟百宝箱 $version" ] || die "$program reports '$said', not version $version"

# The logic library under the name the program asks for.
logic=$(objdump -p "$program" | awk '$1 == "NEEDED" && $2 ~ /^liblzk_logic/ {print $2}')
[ -n "$logic" ] && [ -f "$bdir/lib/$logic" ] || die "the logic library $logic is not in $bdir/lib"

stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
top="lanzhoukit-$version"
mkdir -p "$stage/$top/lib"
cp "$program" "$stage/$top/"
for module in "$bdir"/liblanzhoukit_web.so "$bdir"/liblanzhoukit_desktop.so; do
  if [ -f "$module" ]; then cp "$module" "$stage/$top/"; fi
done
cp -L "$bdir/lib/$logic" "$stage/$top/lib/$logic"
cp "$root/README.md" "$stage/$top/README.md"
# Debugging information stays with the build; the package carries the code.
for f in "$stage/$top/lanzhoukit" "$stage/$top/lib/$logic" "$stage/$top"/liblanzhoukit_*.so; do
  if [ -f "$f" ]; then strip --strip-debug "$f"; fi
done
chmod -R u=rwX,go=rX "$stage/$top"

archive="lanzhoukit-$version-linux-x86_64.tar.gz"
# Fixed owners, order and times: the same build gives the same archive.
tar --owner=0 --group=0 --numeric-owner --sort=name --mtime="@${SOURCE_DATE_EPOCH:-0}" \
  -C "$stage" -cf - "$top" | gzip -9n > "$outdir/$archive"
echo "$outdir/$archive"

if [ "${LZK_RELEASE_NO_DEB:-}" != 1 ]; then
  grep -qF "set(CPACK_PACKAGE_VERSION \"$version\")" "$bdir/CPackConfig.cmake" ||
    die "$bdir/CPackConfig.cmake is not for version $version"
  (cd "$stage" && cpack --config "$bdir/CPackConfig.cmake" -B "$stage/deb" >/dev/null) ||
    die "cpack failed"
  cp "$stage/deb/lanzhoukit_${version}_amd64.deb" "$outdir/"
  echo "$outdir/lanzhoukit_${version}_amd64.deb"
fi

if [ -n "${LZK_RELEASE_KEY:-}" ]; then
  [ -f "$LZK_RELEASE_KEY" ] || die "LZK_RELEASE_KEY names no file: $LZK_RELEASE_KEY"
  size=$(stat -c %s "$outdir/$archive")
  sha=$(sha256sum "$outdir/$archive" | cut -d' ' -f1)
  VERSION="$version" ARCHIVE="${LZK_RELEASE_ARCHIVE_URL:-$archive}" SIZE="$size" SHA="$sha" \
    NOTES="${LZK_RELEASE_NOTES:-}" python3 -c '
import json, os
print(json.dumps({"version": os.environ["VERSION"], "platform": "linux-x86_64",
                  "archive": os.environ["ARCHIVE"], "size": int(os.environ["SIZE"]),
                  "sha256": os.environ["SHA"], "notes": os.environ["NOTES"]},
                 ensure_ascii=False, indent=2))' > "$outdir/manifest.json"
  "$program" update sign "$outdir/manifest.json" --key "$LZK_RELEASE_KEY" >/dev/null
  echo "$outdir/manifest.json"
fi
