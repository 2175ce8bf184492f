#!/usr/bin/env bash
# Builds the static Windows x86-64 (mingw-w64) libpng and libjpeg that JUCE's image codecs
# link against in the cross build: Debian packages neither for mingw, so they are compiled
# from Debian's source packages (with Debian's patches) into a prefix the toolchain file
# searches. Libraries and headers only: no tools, no tests, no SIMD (so no nasm).
# A prefix that already holds both is left alone, so a second run costs nothing.
# Usage: build_mingw_deps.sh [prefix]   (default: <repository>/build-deps/mingw; run as root
# the first time, since it may add deb-src entries to apt's sources)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
prefix=${1:-$root/build-deps/mingw}
jobs=${JOBS:-$(nproc)}
toolchain=$root/cmake/mingw-w64-x86_64.cmake

if [ -f "$prefix/lib/libpng16.a" ] && [ -f "$prefix/lib/libjpeg.a" ] &&
   [ -f "$prefix/include/png.h" ] && [ -f "$prefix/include/jpegint.h" ] &&
   [ -f "$prefix/share/licenses/libjpeg-turbo-LICENSE.md" ]; then
  echo "mingw libpng and libjpeg already in $prefix"
  exit 0
fi

# Source entries for the same archives (and snapshot) as the binary ones.
if ! apt-cache showsrc libpng1.6 2>/dev/null | grep -q '^Version:'; then
  list=/etc/apt/sources.list.d/tarnel-deb-src.sources
  : >"$list.tmp"
  for f in /etc/apt/sources.list.d/*.sources; do
    [ -e "$f" ] && [ "$f" != "$list" ] || continue
    sed -e 's/^Types:.*/Types: deb-src/' "$f" >>"$list.tmp"
    echo >>"$list.tmp"
  done
  if [ -f /etc/apt/sources.list ]; then
    grep -E '^deb ' /etc/apt/sources.list | sed -e 's/^deb /deb-src /' >/etc/apt/sources.list.d/tarnel-deb-src.list || true
  fi
  mv "$list.tmp" "$list"
  apt-get update
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Fetches and unpacks a source package into $work/<dir>. A mirror's index can name a newer
# revision than its pool holds yet, so every listed version is tried, newest first.
fetch_source() {
  local package=$1 dir=$2 version
  mkdir -p "$work/dl-$dir"
  for version in $(apt-cache showsrc "$package" | awk '/^Version:/{print $2}' | sort -rV | uniq); do
    if (cd "$work/dl-$dir" && apt-get source --download-only "$package=$version" >/dev/null 2>&1); then
      dpkg-source --no-check -x "$(ls "$work/dl-$dir"/*.dsc | head -n 1)" "$work/$dir" >/dev/null
      echo "$package $version"
      return 0
    fi
    rm -f "$work/dl-$dir"/*
  done
  echo "could not fetch the source package $package" >&2
  return 1
}

cross_build() {
  local dir=$1 target=$2
  shift 2
  cmake -S "$work/$dir" -B "$work/$dir-build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_INSTALL_PREFIX="$prefix" -Wno-dev "$@" >/dev/null
  cmake --build "$work/$dir-build" -j "$jobs" --target "$target" >/dev/null
}

fetch_source libpng1.6 png
fetch_source libjpeg-turbo jpeg

cross_build png png_static -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_EXECUTABLES=OFF -DPNG_TESTS=OFF
cross_build jpeg jpeg-static -DENABLE_SHARED=OFF -DENABLE_STATIC=ON -DWITH_SIMD=OFF \
  -DWITH_TURBOJPEG=OFF -DWITH_JAVA=OFF

# Installed by hand: the projects' install steps would build their tools first.
mkdir -p "$prefix/lib" "$prefix/include"
cp "$work/png/png.h" "$work/png/pngconf.h" "$work/png-build/pnglibconf.h" "$prefix/include/"
cp "$work/jpeg/jpeglib.h" "$work/jpeg/jmorecfg.h" "$work/jpeg/jerror.h" "$work/jpeg/jpegint.h" "$work/jpeg-build/jconfig.h" \
  "$prefix/include/"
cp "$work/jpeg-build/libjpeg.a" "$prefix/lib/"
# The module links both statically, so their licences ship beside it (the build copies these).
mkdir -p "$prefix/share/licenses"
cp "$work/png/LICENSE" "$prefix/share/licenses/libpng-LICENSE.txt"
cp "$work/jpeg/README.ijg" "$prefix/share/licenses/libjpeg-turbo-README.ijg.txt"
cp "$work/jpeg/LICENSE.md" "$prefix/share/licenses/libjpeg-turbo-LICENSE.md"
# Last: the library files are what marks the prefix as complete.
cp "$work/png-build/libpng16.a" "$prefix/lib/"
echo "mingw libpng and libjpeg built into $prefix"
