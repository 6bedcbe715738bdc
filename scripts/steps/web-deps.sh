#!/usr/bin/env bash
# Builds the libraries of the WebAssembly build (the preset web) with Debian's
# emscripten, from Debian's own source packages at exactly the versions of the
# -dev packages the Linux build uses, so that the browser's core runs the same
# library code as the desktop's: zlib, libspng, libwebp and FFmpeg, all as
# static wasm32 libraries, single-threaded (no worker threads, which a page
# gets only with cross-origin isolation). The cache, the source download, the
# locks and FFmpeg's configuration are shared with the other builds
# (scripts/lib/deps-lib.sh). Nothing prebuilt is used: not even emscripten's
# own ports (-sUSE_ZLIB), which it would download.
#
# Output: the install folder of each library, one a line, for
# CMAKE_PREFIX_PATH; progress goes to standard error.
set -euo pipefail
cd "$(dirname "$0")/../.."

host=wasm32-emscripten
# Each library (its Debian source package) with the -dev package whose
# version is built; build_<library> below builds it. zlib first: the others
# link it.
libraries=(zlib libspng libwebp ffmpeg)
declare -A dev_package=([zlib]=zlib1g-dev [libspng]=libspng-dev [libwebp]=libwebp-dev [ffmpeg]=libavcodec-dev)
# The functions the build_<library> functions call: part of every recipe.
recipe_helpers=(cmake_wasm meson_wasm ffmpeg_common_options build_ffmpeg_with)
# shellcheck source=scripts/lib/deps-lib.sh
source scripts/lib/deps-lib.sh
# shellcheck source=scripts/lib/emscripten.sh
source scripts/lib/emscripten.sh

# --- Building -----------------------------------------------------------------
# Each library is built with the build system the Windows cross-build uses
# for it, with the same feature options, and emscripten's compilers.

# zlib's install folder, once it is built (the others find it there).
zlib_prefix=""

# Configures, builds and installs the CMake project in $1 as static wasm32
# libraries under $2; further arguments are CMake options.
cmake_wasm() {
  local source="$1" prefix="$2"
  shift 2
  emcmake cmake -S "$source" -B "$source/build-wasm" -G Ninja --no-warn-unused-cli \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" -DCMAKE_INSTALL_LIBDIR=lib \
    -DBUILD_SHARED_LIBS=OFF "$@" >&2
  cmake --build "$source/build-wasm" -j"$jobs" >&2
  cmake --install "$source/build-wasm" >&2
}

# The same for a Meson project, with a cross file for emscripten; pkg-config
# finds only our zlib, and no subproject is ever downloaded in its place.
meson_wasm() {
  local source="$1" prefix="$2"
  shift 2
  cat >"$source/wasm.cross" <<EOF
[binaries]
c = 'emcc'
cpp = 'em++'
ar = 'emar'
ranlib = 'emranlib'
pkgconfig = 'pkg-config'

[properties]
pkg_config_libdir = '$zlib_prefix/lib/pkgconfig'

[host_machine]
system = 'emscripten'
cpu_family = 'wasm32'
cpu = 'wasm32'
endian = 'little'
EOF
  meson setup "$source/build-wasm" "$source" --cross-file "$source/wasm.cross" \
    --prefix "$prefix" --libdir lib --buildtype release -Ddefault_library=static --wrap-mode=nodownload "$@" >&2
  meson compile -C "$source/build-wasm" -j "$jobs" >&2
  meson install -C "$source/build-wasm" >&2
}

# Debian builds zlib with its own configure script; the static library only.
build_zlib() {
  local source="$1" prefix="$2"
  (
    cd "$source"
    emconfigure ./configure --static --prefix="$prefix" >&2
    emmake make -j"$jobs" libz.a >&2
    emmake make install >&2
  )
}

# libspng as on Windows: Meson, its architecture-specific code paths off.
build_libspng() {
  meson_wasm "$1" "$2" -Denable_opt=false -Dstatic_zlib=true -Dbuild_examples=false -Ddev_build=false
}

# libwebp as on Windows (its CMake project: the libraries, mux and demux
# included, no tools), without SIMD (wasm32 has no SSE) and without its
# worker thread.
build_libwebp() {
  cmake_wasm "$1" "$2" -DWEBP_BUILD_LIBWEBPMUX=ON -DWEBP_BUILD_ANIM_UTILS=OFF -DWEBP_BUILD_CWEBP=OFF \
    -DWEBP_BUILD_DWEBP=OFF -DWEBP_BUILD_GIF2WEBP=OFF -DWEBP_BUILD_IMG2WEBP=OFF -DWEBP_BUILD_VWEBP=OFF \
    -DWEBP_BUILD_WEBPINFO=OFF -DWEBP_BUILD_WEBPMUX=OFF -DWEBP_BUILD_EXTRAS=OFF \
    -DWEBP_ENABLE_SIMD=OFF -DWEBP_USE_THREAD=OFF
}

# FFmpeg with the configuration of the other builds (ffmpeg_common_options),
# as static libraries: no assembly (there is no x86 in wasm32), no threads
# (configure would otherwise add -pthread, which makes shared-memory objects
# a single-threaded module cannot link), our zlib for PNG. zlib's folder is
# named relative to the build folder (a link there), as FFmpeg keeps its
# configure line in the library: no path of this machine goes into it.
build_ffmpeg() {
  local source="$1" prefix="$2"
  mkdir -p "$source/build-$host"
  ln -sfn "$zlib_prefix" "$source/build-$host/zlib"
  PKG_CONFIG_LIBDIR="$zlib_prefix/lib/pkgconfig" PKG_CONFIG_PATH="" build_ffmpeg_with "$source" "$prefix" \
    --enable-cross-compile --target-os=none --arch=x86_32 \
    --cc=emcc --cxx=em++ --ar=emar --ranlib=emranlib --nm=emnm --pkg-config=pkg-config \
    --disable-asm --disable-inline-asm --disable-x86asm --disable-runtime-cpudetect --disable-stripping \
    --disable-pthreads --disable-w32threads --disable-os2threads --enable-static --disable-shared \
    --extra-cflags=-Izlib/include --extra-ldflags=-Lzlib/lib
}

# The tools, and the -dev packages whose versions are built.
bash scripts/install-packages.sh cmake ninja-build meson dpkg-dev emscripten make pkg-config "${dev_package[@]}"
emscripten_environment

# Called as a command, not in a command substitution, so that a failed build
# stops the script.
for name in "${libraries[@]}"; do
  ensure_library "$name"
  [ "$name" != zlib ] || zlib_prefix="$(library_prefix zlib)"
done
