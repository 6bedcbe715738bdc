# shellcheck shell=bash
# What the builds of our own libraries share, sourced by
# scripts/steps/windows-deps.sh (libspng, libwebp and FFmpeg for the Windows
# cross-build) and scripts/steps/linux-ffmpeg.sh (FFmpeg for the Linux build): the
# cache, the verified download of Debian's source packages, the locks, and
# the one configuration of FFmpeg both builds use.
#
# Every library is built from Debian's own source package at exactly the
# version of the -dev package the Linux build uses, and installed into a
# folder of the cache keyed by package, Debian version, host and build recipe;
# a later run finds it there and only prints it. The cache lives outside the
# work tree (${XDG_CACHE_HOME:-~/.cache}/tavrin-deps, or TAVRIN_DEPS_CACHE) so
# that every clone and work tree on the machine, CI's fresh clone included,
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
# signature covers the .dsc already. The downloaded files stay in the cache
# (sources/<package>-<version>/): they are what a binary distribution of an
# LGPL library ships beside it, and the next build of the same version needs
# no download.
#
# The sourcing script sets `host` (the name in the cache folders), `libraries`
# (the source packages it builds), `dev_package` (each one's -dev package, whose
# version is built), `recipe_helpers` (the functions its build_<library>
# functions call) and defines one build_<library> function per library,
# called with the unpacked source tree and the install folder.

cache="${TAVRIN_DEPS_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/tavrin-deps}"
# The builds' parallel jobs, one per processor; not part of any recipe (it
# changes no output).
jobs="${TAVRIN_DEPS_JOBS:-$(nproc 2>/dev/null || echo 2)}"

say() { echo "${0##*/}: $*" >&2; }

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
  cat >"$apt_root/apt.conf" <<CONF
Dir::Etc::sourcelist "$apt_root/sources.list";
Dir::Etc::sourceparts "$apt_root/sources.list.d";
Dir::State "$apt_root/state";
Dir::State::status "/var/lib/dpkg/status";
Dir::Cache "$apt_root/cache";
Acquire::Languages "none";
// The cache is in the user's home, which apt's download user cannot reach;
// what is downloaded is checked against the signed index all the same.
APT::Sandbox::User "$(id -un)";
CONF
}

# The source lists are read once per run that has something to download.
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

# The folder that keeps the source package $1 at version $2: its .dsc and the
# files the .dsc lists.
source_folder() {
  echo "$cache/sources/$1-${2#*:}"
}

# The .dsc of source package $1 at version $2.
source_dsc() {
  echo "$(source_folder "$1" "$2")/${1}_${2#*:}.dsc"
}

# Checks every file the .dsc lists against its SHA-256 sum there.
verify_dsc() {
  local dsc="$1" folder
  folder="$(dirname "$dsc")"
  local sums
  sums="$(sed -n '/^Checksums-Sha256:/,/^[^ ]/{/^ /p}' "$dsc" | awk '{print $1 "  " $3}')"
  [ -n "$sums" ] || { say "$dsc lists no SHA-256 sums"; return 1; }
  (cd "$folder" && sha256sum --quiet --strict -c - <<<"$sums") >&2
}

# Downloads source package $1 at version $2 into the cache unless it is
# there already and whole; holds the cache's lock, as apt's folders are shared.
download_source() {
  local package="$1" version="$2" folder dsc
  folder="$(source_folder "$package" "$version")"
  dsc="$(source_dsc "$package" "$version")"
  [ -f "$folder/.complete" ] && return 0
  prepare_apt
  rm -rf "$folder"
  mkdir -p "$folder"
  (cd "$folder" && APT_CONFIG="$apt_root/apt.conf" apt-get source --download-only -qq "$package=$version" >&2)
  [ -f "$dsc" ] || { say "apt-get source gave no $dsc"; return 1; }
  verify_dsc "$dsc"
  touch "$folder/.complete"
}

# Makes sure source package $1 at version $2 is in the cache, verified, and
# prints its .dsc.
ensure_source() {
  mkdir -p "$cache"
  locked "$cache/lock" download_source "$1" "$2"
  source_dsc "$1" "$2"
}

# Unpacks the verified source package $1 at version $2 into $3, Debian's
# patches applied.
unpack_source() {
  local dsc
  dsc="$(ensure_source "$1" "$2")"
  verify_dsc "$dsc"
  dpkg-source --no-copy -x "$dsc" "$3" >&2
}

# --- FFmpeg: one configuration on every host ------------------------------------

# The configure options of FFmpeg that both builds share, one a line: only
# what reading the sources needs. The decoders of the codecs artists render
# to, the demuxers of their containers (mov: MP4 and QuickTime; matroska: MKV
# and WebM), and the parsers those demuxers hand partial frames to; the
# libraries avformat, avcodec, swscale and avutil. No protocol (the program
# hands FFmpeg its own reader of the file), no network, no device, no filter.
# Everything else is off: no GPL or non-free part, no external library but
# zlib (PNG), no hardware decoding, nothing found by autodetection, so the
# build is the same on every machine. The x86 assembly is built as in
# Debian's package (nasm).
ffmpeg_common_options() {
  local decoders=(h264 hevc vp8 vp9 prores ffv1 rawvideo utvideo qtrle mjpeg gif apng png)
  local demuxers=(mov matroska avi gif apng)
  local parsers=(h264 hevc vp8 vp9 mjpeg png gif)
  local IFS=,
  printf '%s\n' --disable-debug --disable-programs --disable-doc \
    --disable-avdevice --disable-avfilter --disable-swresample --disable-postproc --disable-network \
    --disable-everything --disable-autodetect --enable-zlib --enable-swscale \
    --enable-decoder="${decoders[*]}" --enable-demuxer="${demuxers[*]}" --enable-parser="${parsers[*]}"
}

# Configures FFmpeg's source tree $1 in $1/build-$host with the shared options
# and the host's own ("$@" after the first two), builds it and installs it into
# $2, with FFmpeg's licence (LGPL 2.1 or later) beside. FFmpeg keeps its
# configure line in every library (avutil_configuration(), and so in every
# program and DLL it is linked into): configured for FFmpeg's default prefix,
# /usr/local, and given no path of this machine, that line is the same on
# every builder. It is installed through DESTDIR and moved into the cache
# folder, and the .pc files are pointed at that folder (pkg-config reads them
# there; nothing else keeps the prefix). Times written into the files (a
# Windows DLL's header, set again by make install's strip) are the date of
# the source package's last Debian change, as in Debian's own builds.
build_ffmpeg_with() {
  local source="$1" prefix="$2"
  shift 2
  local options
  mapfile -t options < <(ffmpeg_common_options)
  local build="$source/build-$host" neutral=/usr/local
  mkdir -p "$build"
  (
    cd "$build"
    SOURCE_DATE_EPOCH="$(dpkg-parsechangelog -l "$source/debian/changelog" -STimestamp)"
    export SOURCE_DATE_EPOCH
    "$source/configure" "${options[@]}" "$@" >&2
    make -j"$jobs" >&2
    make install DESTDIR="$build/staged" >&2
  )
  mkdir -p "$prefix"
  mv "$build/staged$neutral"/* "$prefix/"
  sed -i -E "s#^(prefix|libdir|includedir)=$neutral#\1=$prefix#" "$prefix"/lib/pkgconfig/*.pc
  ! grep -l "^prefix=$neutral" "$prefix"/lib/pkgconfig/*.pc >&2 || { say "these .pc files name $neutral"; return 1; }
  mkdir -p "$prefix/share/licenses/ffmpeg"
  cp "$source/COPYING.LGPLv2.1" "$source/LICENSE.md" "$prefix/share/licenses/ffmpeg/"
}

# --- Building -----------------------------------------------------------------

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
# finished it while this one waited for the library's lock. Its time (wall
# clock and processor) is printed.
build_library() {
  local name="$1" version="$2" prefix="$3"
  [ ! -f "$prefix/.complete" ] || return 0
  say "building $name $version for $host"
  local work="$cache/unpacked/$name-${version#*:}-$host"
  rm -rf "$work" "$prefix"
  mkdir -p "$cache/unpacked"
  unpack_source "$name" "$version" "$work"
  local TIMEFORMAT="${0##*/}: $name built in %0R s (processor: %0U s user, %0S s system)"
  time "build_$name" "$work" "$prefix"
  touch "$prefix/.complete"
  rm -rf "$work"
  say "$name $version: $prefix"
}

# The install folder of library $1 for this host. The folder's name carries the
# version and a digest of the recipe, so a changed recipe builds anew (the
# version without its epoch, as in Debian's file names: make takes a colon in
# a path for a rule).
library_prefix() {
  local name="$1" version recipe
  version="$(source_version "${dev_package[$name]}")"
  recipe="$(declare -f "${recipe_helpers[@]}" "build_$name" | sha256sum | cut -c1-8)"
  echo "$cache/$name-${version#*:}-$host-$recipe"
}

# Makes sure library $1 is in the cache and prints its install folder. A
# folder without its completion mark (a build that was stopped) is built
# again. Work trees share the cache: each library has a lock of its own, so a
# long build (FFmpeg's) holds up only the runs that need that same library.
ensure_library() {
  local name="$1" prefix
  prefix="$(library_prefix "$name")"
  mkdir -p "$cache"
  [ -f "$prefix/.complete" ] ||
    locked "$cache/$name-$host.lock" build_library "$name" "$(source_version "${dev_package[$name]}")" "$prefix"
  echo "$prefix"
}
