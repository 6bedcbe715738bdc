#!/usr/bin/env bash
# Builds the libraries of the Windows cross-build from Debian's own source
# packages, at exactly the versions of the -dev packages the Linux build uses,
# so that both builds run the same library code. zlib is not built here: its
# mingw package (libz-mingw-w64-dev) is used as it is.
#
# Each library is built once for x86_64-w64-mingw32 as a static library (the
# Windows programs then need no DLL of ours) and installed into a folder of the
# cache keyed by package, Debian version and build recipe; a later run finds it
# there and only prints it. The cache lives outside the work tree
# (${XDG_CACHE_HOME:-~/.cache}/tavrin-windows-deps, or TAVRIN_WINDOWS_DEPS_CACHE)
# so that every clone and work tree on the machine, CI's fresh clone included,
# shares one build of each version.
#
# The sources come from `apt-get source` through an apt configuration of our
# own in the cache: the same archives and suites as the system's sources, as
# deb-src entries with the system's signing keys, and its own lists and cache
# folders; the system's apt configuration and state are left untouched. apt
# checks every downloaded file against the hashes of the Sources index, whose
# Release file is signed by the archive key; the files listed in the .dsc are
# then checked once more against its SHA-256 sums before they are unpacked.
# The uploader's own signature on the .dsc is not checked (that needs the
# debian-keyring package; dpkg-source warns that it cannot): the archive's
# signature covers the .dsc already.
#
# Output: the install folder of each library, one a line, for
# CMAKE_PREFIX_PATH; progress goes to standard error. Another Windows
# dependency joins as one more build_<name> function, its name listed in
# `libraries` and its -dev package in `dev_package`.
set -euo pipefail
cd "$(dirname "$0")/.."

triplet=x86_64-w64-mingw32
cache="${TAVRIN_WINDOWS_DEPS_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/tavrin-windows-deps}"
# Each library (its Debian source package) with the -dev package whose
# version is built; build_<library> below builds it.
libraries=(libspng libwebp ffmpeg)
declare -A dev_package=([libspng]=libspng-dev [libwebp]=libwebp-dev [ffmpeg]=libavcodec-dev)

say() { echo "windows-deps: $*" >&2; }

# The source package and its version behind an installed binary package.
source_version() {
  dpkg-query -W -f='${source:Version}' "$1"
}

# --- The private apt configuration --------------------------------------------

apt_root="$cache/apt"

# The system's archives as deb-src entries: deb822 stanzas with their Types
# changed, one-line entries with "deb" changed to "deb-src". Disabled files
# (other extensions) and existing deb-src lines are left out.
write_source_lists() {
  mkdir -p "$apt_root/sources.list.d"
  : >"$apt_root/sources.list"
  local file
  for file in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
    [ -f "$file" ] || continue
    sed -n 's/^[[:space:]]*deb[[:space:]]/deb-src /p' "$file" >>"$apt_root/sources.list"
  done
  rm -f "$apt_root"/sources.list.d/*.sources
  for file in /etc/apt/sources.list.d/*.sources; do
    [ -f "$file" ] || continue
    sed 's/^Types:.*/Types: deb-src/' "$file" >"$apt_root/sources.list.d/$(basename "$file")"
  done
}

write_apt_config() {
  mkdir -p "$apt_root/state/lists/partial" "$apt_root/cache/archives/partial"
  cat >"$apt_root/apt.conf" <<EOF
Dir::Etc::sourcelist "$apt_root/sources.list";
Dir::Etc::sourceparts "$apt_root/sources.list.d";
Dir::State "$apt_root/state";
Dir::State::status "/var/lib/dpkg/status";
Dir::Cache "$apt_root/cache";
Acquire::Languages "none";
// The cache is in the user's home, which apt's download user cannot reach;
// what is downloaded is checked against the signed index all the same.
APT::Sandbox::User "$(id -un)";
EOF
}

# The source lists are read once per run that has something to build.
apt_ready=0
prepare_apt() {
  [ "$apt_ready" -eq 0 ] || return 0
  write_source_lists
  write_apt_config
  say "reading the source package lists"
  APT_CONFIG="$apt_root/apt.conf" apt-get update -qq >&2
  apt_ready=1
}

# --- Sources ------------------------------------------------------------------

# Checks every file the .dsc lists against its SHA-256 sum there.
verify_dsc() {
  local dsc="$1" folder
  folder="$(dirname "$dsc")"
  local sums
  sums="$(sed -n '/^Checksums-Sha256:/,/^[^ ]/{/^ /p}' "$dsc" | awk '{print $1 "  " $3}')"
  [ -n "$sums" ] || { say "$dsc lists no SHA-256 sums"; return 1; }
  (cd "$folder" && sha256sum --quiet --strict -c - <<<"$sums") >&2
}

# Downloads, verifies and unpacks source package $1 at version $2 into
# $3/tree, Debian's patches applied.
fetch_source() {
  local package="$1" version="$2" folder="$3"
  prepare_apt
  mkdir -p "$folder"
  (cd "$folder" && APT_CONFIG="$apt_root/apt.conf" apt-get source --download-only -qq "$package=$version" >&2)
  local dsc="$folder/${package}_${version#*:}.dsc"
  [ -f "$dsc" ] || { say "apt-get source gave no $dsc"; return 1; }
  verify_dsc "$dsc"
  dpkg-source --no-copy -x "$dsc" "$folder/tree" >&2
}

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
  cmake --build "$source/build-mingw" -j2 >&2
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
  meson compile -C "$source/build-mingw" -j 2 >&2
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
# LGPL, so the user must be able to replace it. Only what reading the sources
# needs is built: the decoders of the codecs artists render to, the demuxers
# of their containers (mov: MP4 and QuickTime; matroska: MKV and WebM), and
# the parsers those demuxers hand partial frames to. No protocol: the program
# hands FFmpeg its own reader of the file. Everything else is off: no GPL or
# non-free part, no external library but the mingw zlib (PNG), no hardware
# decoding, nothing found by autodetection, so the build is the same on every
# machine. With autodetection off the threads must be named: FFmpeg's own
# Windows threads. The x86 assembly is built as in Debian's package (nasm).
build_ffmpeg() {
  local source="$1" prefix="$2"
  local decoders=(h264 hevc vp8 vp9 prores ffv1 rawvideo utvideo qtrle mjpeg gif apng png)
  local demuxers=(mov matroska avi gif apng)
  local parsers=(h264 hevc vp8 vp9 mjpeg png gif)
  local build="$source/build-mingw"
  # zlib (for avcodec) and the mingw pthread library (clock_gettime and
  # nanosleep, for avutil) are linked in, so the DLLs need no DLL but each
  # other's and the system's: ld takes the first of libz.dll.a and libz.a it
  # meets in the folders it searches, so a folder holding only the static
  # archives goes first.
  mkdir -p "$build/static-libs"
  ln -sf "$sysroot/lib/libz.a" "$sysroot/lib/libpthread.a" "$build/static-libs/"
  local join
  join() { local IFS=,; echo "$*"; }
  (
    cd "$build"
    PKG_CONFIG_LIBDIR="$sysroot/lib/pkgconfig" PKG_CONFIG_PATH="" "$source/configure" \
      --prefix="$prefix" --enable-cross-compile --target-os=mingw32 --arch=x86_64 \
      --cross-prefix="$triplet-" --cc="$triplet-gcc-posix" --pkg-config=pkg-config \
      --extra-ldflags="-L$build/static-libs -static-libgcc" \
      --enable-shared --disable-static --disable-debug --disable-programs --disable-doc \
      --disable-avdevice --disable-avfilter --disable-swresample --disable-postproc --disable-network \
      --disable-everything --disable-autodetect --enable-w32threads --enable-zlib --enable-swscale \
      --enable-decoder="$(join "${decoders[@]}")" --enable-demuxer="$(join "${demuxers[@]}")" \
      --enable-parser="$(join "${parsers[@]}")" >&2
    make -j2 >&2
    make install >&2
  )
  # The licence the DLLs are distributed under (LGPL 2.1 or later), for the
  # Windows download.
  mkdir -p "$prefix/share/licenses/ffmpeg"
  cp "$source/COPYING.LGPLv2.1" "$source/LICENSE.md" "$prefix/share/licenses/ffmpeg/"
}

# Runs "$@" holding the lock file $1 (released when it returns, or when the
# script exits on an error).
locked() {
  local file="$1" fd
  shift
  exec {fd}>"$file"
  flock "$fd"
  "$@"
  exec {fd}>&-
}

# Builds library $1 at version $2 into $3, unless a run of another work tree
# finished it while this one waited for the library's lock. The source
# download shares apt's folders, so it holds the cache's own lock.
build_library() {
  local name="$1" version="$2" prefix="$3"
  [ ! -f "$prefix/.complete" ] || return 0
  say "building $name $version for $triplet"
  local work="$cache/unpacked/$name-${version#*:}"
  rm -rf "$work" "$prefix"
  locked "$cache/lock" fetch_source "$name" "$version" "$work"
  "build_$name" "$work/tree" "$prefix"
  touch "$prefix/.complete"
  rm -rf "$work"
  say "$name $version: $prefix"
}

# Makes sure library $1 is in the cache and prints its install folder. The
# folder's name carries the version and a digest of the recipe, so a changed
# recipe builds anew (the version without its epoch, as in Debian's file
# names: make takes a colon in a path for a rule); a folder without its completion mark (a build that was
# stopped) is built again. Work trees share the cache: each library has a
# lock of its own, so a long build (FFmpeg's) holds up only the runs that
# need that same library.
ensure_library() {
  local name="$1" version recipe prefix
  version="$(source_version "${dev_package[$name]}")"
  recipe="$(declare -f cmake_mingw meson_mingw "build_$name" | sha256sum | cut -c1-8)"
  prefix="$cache/$name-${version#*:}-$triplet-$recipe"
  [ -f "$prefix/.complete" ] || locked "$cache/$name.lock" build_library "$name" "$version" "$prefix"
  echo "$prefix"
}

# The tools, and the -dev packages whose versions are built.
bash scripts/install-packages.sh cmake ninja-build meson dpkg-dev g++-mingw-w64-x86-64 libz-mingw-w64-dev nasm make \
  "${dev_package[@]}"

mkdir -p "$cache"
for name in "${libraries[@]}"; do
  ensure_library "$name"
done
