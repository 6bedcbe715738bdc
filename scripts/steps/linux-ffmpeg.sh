#!/usr/bin/env bash
# Builds the FFmpeg the Linux programs link: Debian's source package at
# exactly the version of the installed libavcodec-dev, with the configuration
# of the Windows build (scripts/lib/deps-lib.sh: the same demuxers, decoders and
# parsers, no protocol, no network, no device, no filter, autodetection off),
# as static, position-independent libraries. A run that reads only still
# images then maps no codec library it does not use, and a converter of files
# from others has no network code in it at all.
#
# Output: the install folder (its lib/pkgconfig holds the four libraries'
# .pc files, which list every library a static link needs); progress goes to
# standard error. The first run downloads and builds (a few minutes); later
# ones only print the folder. With --find nothing is installed or built: it
# prints the folder if it is complete and fails otherwise (CMake's default
# for TAVRIN_FFMPEG_PREFIX).
set -euo pipefail
cd "$(dirname "$0")/../.."

host="$(gcc -dumpmachine 2>/dev/null || echo x86_64-linux-gnu)"
libraries=(ffmpeg)
declare -A dev_package=([ffmpeg]=libavcodec-dev)
recipe_helpers=(ffmpeg_common_options build_ffmpeg_with)
# shellcheck source=scripts/lib/deps-lib.sh
source scripts/lib/deps-lib.sh

# Static and position-independent, for the programs (PIE) and the sanitizer
# and fuzzing builds alike; POSIX threads named, as autodetection is off;
# Debian's hardening of C code (stack protector, fortified string functions),
# as the package's programs have it.
build_ffmpeg() {
  build_ffmpeg_with "$1" "$2" --enable-static --disable-shared --enable-pic --enable-pthreads \
    --extra-cflags="-fstack-protector-strong -D_FORTIFY_SOURCE=2"
}

case "${1:-}" in
  "") ;;
  --find)
    prefix="$(library_prefix ffmpeg)"
    [ -f "$prefix/.complete" ] || exit 1
    echo "$prefix"
    exit 0
    ;;
  *)
    echo "Usage: scripts/steps/linux-ffmpeg.sh [--find]" >&2
    exit 64
    ;;
esac

bash scripts/install-packages.sh dpkg-dev gcc make nasm pkg-config zlib1g-dev "${dev_package[@]}"
ensure_library ffmpeg
