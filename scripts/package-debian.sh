#!/usr/bin/env bash
# Builds the Debian package: build-deb/tavrin_<version>_<arch>.deb with both
# programs, their manual pages, the desktop entry, icons, AppStream metadata,
# the MIME types and the documentation, as `cmake --install` lays them out
# under /usr. The programs are built with Debian's hardening flags and
# stripped; the dependencies are the ones dpkg-shlibdeps finds the programs
# need, and Qt's catalogues (qt6-translations-l10n) for the window's toolkit
# texts. FFmpeg is linked in statically (our minimal build of Debian's source
# package, scripts/steps/linux-ffmpeg.sh): the control file names that source
# package and version in Built-Using, so the archive keeps the exact sources
# of what the package contains, and the copyright file gives its licence. Install it with
#   apt-get install ./build-deb/tavrin_<version>_<arch>.deb
# TAVRIN_DEB_BUILD_DIR changes the build folder. Prints the package's path.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/lib/presets.sh
umask 022  # the package's files: writable by root only

case "${1:-}" in
  "") ;;
  -h | --help)
    echo "Usage: scripts/package-debian.sh   (builds build-deb/tavrin_<version>_<arch>.deb)"
    exit 0
    ;;
  *)
    echo "package-debian.sh: unknown argument: $1" >&2
    exit 64
    ;;
esac

bash scripts/setup-debian.sh
bash scripts/install-packages.sh dpkg-dev python3

build="${TAVRIN_DEB_BUILD_DIR:-$(preset_folder debian-package)}"
version="$(sed -n 's/^project([^)]* VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)"
[ -n "$version" ] || { echo "package-debian.sh: no version in CMakeLists.txt" >&2; exit 1; }
arch="$(dpkg --print-architecture)"
maintainer="Tavrin FixVersion maintainers <maintainers@tavrin.example>"
# Dates in the package (manual pages, changelog, the files' times) are the
# last commit's, so the same sources make the same package.
# shellcheck source=scripts/lib/source-date.sh
source scripts/lib/source-date.sh

# Debian's compiler and linker flags, hardening included.
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
cxxflags="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CXXFLAGS)"
ldflags="$(dpkg-buildflags --get LDFLAGS)"
cmake --preset debian-package -B "$build" "-DCMAKE_CXX_FLAGS=$cxxflags" "-DCMAKE_EXE_LINKER_FLAGS=$ldflags" >/dev/null
cmake --build "$build" -j2

stage="$(pwd)/$build/deb/root"
rm -rf "$build/deb"
mkdir -p "$stage/DEBIAN"
DESTDIR="$stage" cmake --install "$build" >/dev/null
# Stripped as Debian strips: no symbols, no compiler notes.
strip --strip-unneeded --remove-section=.comment --remove-section=.note "$stage"/usr/bin/*

doc="$stage/usr/share/doc/tavrin"
# The FFmpeg linked in: the source package behind the libavcodec-dev whose
# version scripts/steps/linux-ffmpeg.sh builds.
ffmpeg_version="$(dpkg-query -W -f='${source:Version}' libavcodec-dev)"
ffmpeg_source="ffmpeg $ffmpeg_version"
# Manual pages and the changelog are kept compressed, as Debian does.
gzip -9n "$stage"/usr/share/man/man1/*.1 "$stage"/usr/share/man/ja/man1/*.1
printf 'tavrin (%s) unstable; urgency=medium\n\n  * Release %s.\n\n -- %s  %s\n' \
  "$version" "$version" "$maintainer" "$(date -u -R -d "@$SOURCE_DATE_EPOCH")" | gzip -9n >"$doc/changelog.gz"
cat >"$doc/copyright" <<EOF
Tavrin FixVersion $version

Copyright $(date -u +%Y -d "@$SOURCE_DATE_EPOCH") the Tavrin FixVersion maintainers.

The maintainers have not published licence terms for this program yet: it
is distributed by them as is, without warranty of any kind.

The programs contain FFmpeg's libavformat, libavcodec, libswscale and
libavutil, built from Debian's source package $ffmpeg_source with only the
demuxers and decoders the programs use (see Built-Using; the recipe is
scripts/lib/deps-lib.sh and scripts/steps/linux-ffmpeg.sh in the program's sources).
FFmpeg is free software under the GNU Lesser General Public License, version
2.1 or later; see /usr/share/common-licenses/LGPL-2.1.
EOF

# lintian takes FFmpeg's libraries in the programs for a copy of a Debian
# library left in by mistake (it knows avutil and swscale by strings they
# hold; the ones it knows avcodec and avformat by are not in our build); here
# they are deliberate: a minimal build of Debian's own source at the
# archive's version, named in Built-Using.
overrides="$stage/usr/share/lintian/overrides"
mkdir -p "$overrides"
{
  echo "# FFmpeg is linked in on purpose: a minimal build of Debian's source package (see Built-Using)."
  for library in libavutil libswscale; do
    for program in tavrin tavrin-cli; do echo "tavrin: embedded-library $library [usr/bin/$program]"; done
  done
} >"$overrides/tavrin"

# The libraries the programs link, as package dependencies; dpkg-shlibdeps
# reads the source package's name from a control file of its own.
shlibs_dir="$build/deb/shlibs"
mkdir -p "$shlibs_dir/debian"
printf 'Source: tavrin\n\nPackage: tavrin\nArchitecture: any\n' >"$shlibs_dir/debian/control"
depends="$(cd "$shlibs_dir" && dpkg-shlibdeps -O -e"$stage/usr/bin/tavrin-cli" -e"$stage/usr/bin/tavrin" |
  sed -n 's/^shlibs:Depends=//p')"
[ -n "$depends" ] || { echo "package-debian.sh: dpkg-shlibdeps found no dependencies" >&2; exit 1; }
# Qt's own texts in the window (the file dialog, the buttons) come from Qt's
# catalogues, which the window loads; no library links them.
depends="$depends, qt6-translations-l10n"

# The installed size as dpkg-gencontrol counts it: each file's size in KiB,
# rounded up, and one KiB for every other entry; not the disk use, which
# depends on the builder's file system.
installed_size="$(cd "$stage" && find usr \( -type f -printf '%s\n' \) -o -printf '1024\n' |
  awk '{ total += int(($1 + 1023) / 1024) } END { print total }')"
cat >"$stage/DEBIAN/control" <<EOF
Package: tavrin
Version: $version
Architecture: $arch
Maintainer: $maintainer
Installed-Size: $installed_size
Depends: $depends
Built-Using: ffmpeg (= $ffmpeg_version)
Section: graphics
Priority: optional
Description: turn numbered frames into Orvane start-up animations
 Tavrin FixVersion turns a numbered sequence of images, a video or an
 animated image into splash.ani, the start-up animation of the Orvane shell:
 256 pixels wide, at most 192 high, 15-bit colour, time in 1/60 s ticks.
 .
 The package holds the desktop window, tavrin, which converts a settings file
 (splash.ini) while showing every frame, and plays splash.ani files; and the
 command-line tool, tavrin-cli, which converts as well and checks, lists and
 extracts splash.ani files.
EOF
(cd "$stage" && find usr -type f -print0 | LC_ALL=C sort -z | xargs -0 md5sum >DEBIAN/md5sums)

package="$build/tavrin_${version}_${arch}.deb"
rm -f "$package"
# dpkg-deb only lowers later times to SOURCE_DATE_EPOCH; the installed files
# keep the checkout's, which may be earlier.
date_files "$stage"
dpkg-deb --root-owner-group -Zxz --build "$stage" "$package" >/dev/null
echo "Debian package: $package ($(wc -c <"$package") bytes)"
