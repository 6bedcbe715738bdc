#!/usr/bin/env bash
# Builds the libraries of the Windows cross-build from Debian's own source
# packages, at exactly the versions of the -dev packages the Linux build uses,
# so that both builds run the same library code. zlib is not built here: its
# mingw package (libz-mingw-w64-dev) is used as it is. The cache, the source
# download, the locks and FFmpeg's configuration are shared with the Linux
# build of FFmpeg (scripts/lib/deps-lib.sh).
#
# libspng and libwebp are built for x86_64-w64-mingw32 as static libraries
# (the Windows programs then need no DLL of ours), FFmpeg as DLLs.
#
# Output: the install folder of each library, one a line, for
# CMAKE_PREFIX_PATH; progress goes to standard error. Another Windows
# dependency joins as one more build_<name> function, its name listed in
# `libraries` and its -dev package in `dev_package`.
set -euo pipefail
cd "$(dirname "$0")/../.."

triplet=x86_64-w64-mingw32
host="$triplet"
# Each library (its Debian source package) with the -dev package whose
# version is built; build_<library> below builds it.
libraries=(libspng libwebp ffmpeg)
declare -A dev_package=([libspng]=libspng-dev [libwebp]=libwebp-dev [ffmpeg]=libavcodec-dev)
# The functions the build_<library> functions call: part of every recipe.
recipe_helpers=(cmake_mingw meson_mingw ffmpeg_common_options build_ffmpeg_with)
# shellcheck source=scripts/lib/deps-lib.sh
source scripts/lib/deps-lib.sh

# --- Building -----------------------------------------------------------------
# Each library is built with the build system Debian's package uses where it
# cross-builds as it is, with the same feature options.

sysroot="/usr/$triplet"

# Configures, builds and installs the CMake project in $1 as static mingw
# libraries under $2; further arguments are CMake options.
cmake_mingw() {
  local source="$1" prefix="$2"
  shift 2
  cmake -S "$source" -B "$source/build-mingw" -G Ninja --no-warn-unused-cli \
    -DCMAKE_SYSTEM_NAME=Windows -DCMAKE_SYSTEM_PROCESSOR=x86_64 \
    -DCMAKE_C_COMPILER="$triplet-gcc-posix" -DCMAKE_RC_COMPILER="$triplet-windres" \
    -DCMAKE_FIND_ROOT_PATH="$sysroot" -DCMAKE_FIND_ROOT_PATH_MODE_PROGRAM=NEVER \
    -DCMAKE_FIND_ROOT_PATH_MODE_LIBRARY=ONLY -DCMAKE_FIND_ROOT_PATH_MODE_INCLUDE=ONLY \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" -DCMAKE_INSTALL_LIBDIR=lib \
    -DBUILD_SHARED_LIBS=OFF "$@" >&2
  cmake --build "$source/build-mingw" -j"$jobs" >&2
  cmake --install "$source/build-mingw" >&2
}

# The same for a Meson project, with a cross file for mingw.
meson_mingw() {
  local source="$1" prefix="$2"
  shift 2
  cat >"$source/mingw.cross" <<EOF
[binaries]
c = '$triplet-gcc-posix'
ar = '$triplet-ar'
strip = '$triplet-strip'
windres = '$triplet-windres'
pkg-config = 'pkg-config'

[properties]
pkg_config_libdir = '$sysroot/lib/pkgconfig'

[host_machine]
system = 'windows'
cpu_family = 'x86_64'
cpu = 'x86_64'
endian = 'little'
EOF
  meson setup "$source/build-mingw" "$source" --cross-file "$source/mingw.cross" \
    --prefix "$prefix" --libdir lib --buildtype release -Ddefault_library=static "$@" >&2
  meson compile -C "$source/build-mingw" -j "$jobs" >&2
  meson install -C "$source/build-mingw" >&2
}

# Debian builds libspng with Meson, its architecture-specific code paths off.
build_libspng() {
  meson_mingw "$1" "$2" -Denable_opt=false -Dstatic_zlib=true -Dbuild_examples=false -Ddev_build=false
}

# Debian builds libwebp with autotools, the mux and demux libraries on; its
# CMake project builds the same libraries from the same sources without the
# autotools tool chain. The command-line tools are not needed.
build_libwebp() {
  cmake_mingw "$1" "$2" -DWEBP_BUILD_LIBWEBPMUX=ON -DWEBP_BUILD_ANIM_UTILS=OFF -DWEBP_BUILD_CWEBP=OFF \
    -DWEBP_BUILD_DWEBP=OFF -DWEBP_BUILD_GIF2WEBP=OFF -DWEBP_BUILD_IMG2WEBP=OFF -DWEBP_BUILD_VWEBP=OFF \
    -DWEBP_BUILD_WEBPINFO=OFF -DWEBP_BUILD_WEBPMUX=OFF -DWEBP_BUILD_EXTRAS=OFF
}

# FFmpeg, for decoding video and animated GIF and PNG, is the one library built
# as DLLs (avformat, avcodec, swscale, avutil) with import libraries: it is
# LGPL, so the user must be able to replace it. The configuration is the one
# the Linux build has (ffmpeg_common_options); with autodetection off the
# threads must be named: FFmpeg's own Windows threads. zlib (for avcodec) and
# the mingw pthread library (clock_gettime and nanosleep, for avutil) are
# linked in, so the DLLs need no DLL but each other's and the system's: ld
# takes the first of libz.dll.a and libz.a it meets in the folders it
# searches, so a folder holding only the static archives goes first. That
# folder is named relative to the build folder (configure and make run there):
# FFmpeg keeps its configure line in the DLLs, and it names no path of this
# machine.
build_ffmpeg() {
  local source="$1" prefix="$2"
  local static_libs=static-libs
  mkdir -p "$source/build-$host/$static_libs"
  ln -sf "$sysroot/lib/libz.a" "$sysroot/lib/libpthread.a" "$source/build-$host/$static_libs/"
  PKG_CONFIG_LIBDIR="$sysroot/lib/pkgconfig" PKG_CONFIG_PATH="" build_ffmpeg_with "$source" "$prefix" \
    --enable-cross-compile --target-os=mingw32 --arch=x86_64 \
    --cross-prefix="$triplet-" --cc="$triplet-gcc-posix" --pkg-config=pkg-config \
    --extra-ldflags="-L$static_libs -static-libgcc" \
    --enable-shared --disable-static --enable-w32threads
}

# The tools, and the -dev packages whose versions are built.
bash scripts/install-packages.sh cmake ninja-build meson dpkg-dev g++-mingw-w64-x86-64 libz-mingw-w64-dev nasm make \
  "${dev_package[@]}"

for name in "${libraries[@]}"; do
  ensure_library "$name"
done
