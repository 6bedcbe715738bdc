#!/usr/bin/env bash
# Builds the Windows download: build-windows/tavrin-<version>-win64.zip with
# the window (tavrin.exe), the command-line tool (tavrin-cli.exe), FFmpeg's
# DLLs beside them with FFmpeg's licence (licences/FFmpeg), a README in English
# and Japanese (data/windows-readme.txt), the demo's settings file with its
# frame generator (which draws the frames beside itself on a double-click),
# and a note on making frames in both languages
# (data/windows-making-frames.txt). Everything else is linked in statically
# (libgcc, libstdc++, zlib, libspng, libwebp), so the programs run on a clean
# Windows 10 or 11. The script refuses a program or DLL that imports
# anything but the system's own libraries and FFmpeg's, a demo generator that
# needs any DLL of ours (it runs from demo\), and a zip whose DLLs are not
# exactly FFmpeg's four. Beside it, build-windows/tavrin-<version>-win64-ffmpeg-source.zip
# holds the exact sources of those DLLs, as the LGPL asks of a binary
# distribution: Debian's source package files (the .dsc and the files it
# lists, kept in the cache of scripts/lib/deps-lib.sh and checked against the
# .dsc's sums) and our build recipe. With --wine it then starts the zip's programs under
# Wine: tavrin-cli.exe --version, which names the libspng linked in, the
# conversion of a video clip through the zip's FFmpeg DLLs, and the demo's
# generator started as a double-click starts it (no argument, another current
# folder), whose frames then convert.
set -euo pipefail
cd "$(dirname "$0")/.."
umask 022  # the files' modes, which the zip keeps

want_wine=0
for arg in "$@"; do
  case "$arg" in
    --wine) want_wine=1 ;;
    -h | --help)
      echo "Usage: scripts/package-windows.sh [--wine]"
      echo "  --wine  start the packaged programs under Wine as a check"
      exit 0
      ;;
    *)
      echo "package-windows.sh: unknown argument: $arg" >&2
      exit 64
      ;;
  esac
done

# The cross-build (it installs its tools when missing), the zip tools, and
# Wine for the check.
bash scripts/cross-windows.sh
bash scripts/install-packages.sh zip unzip
[ "$want_wine" -eq 0 ] || bash scripts/install-packages.sh wine wine64
win=build-windows

version="$(sed -n 's/^project([^)]* VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)"
[ -n "$version" ] || { echo "package-windows.sh: no version in CMakeLists.txt" >&2; exit 1; }
name="tavrin-$version-win64"
sources_name="$name-ffmpeg-source"
programs=("$win/src/win32/tavrin.exe" "$win/src/cli/tavrin-cli.exe")
demo_generator="$win/examples/tavrin-demo-frames.exe"

# FFmpeg's install folder (scripts/steps/windows-deps.sh, as the cross-build used
# it): its four libraries' DLLs and its licence.
ffmpeg="$(grep '/ffmpeg-[^/]*$' "$win/windows-deps.txt")"
ffmpeg_dll_names='^(avformat|avcodec|swscale|avutil)-[0-9]+\.dll$'
ffmpeg_dlls=("$ffmpeg"/bin/*.dll)
if [ "${#ffmpeg_dlls[@]}" -ne 4 ] || printf '%s\n' "${ffmpeg_dlls[@]##*/}" | grep -vqE "$ffmpeg_dll_names"; then
  echo "package-windows.sh: $ffmpeg/bin should hold the DLLs of avformat, avcodec, swscale and avutil, and holds: ${ffmpeg_dlls[*]##*/}" >&2
  exit 1
fi

# What a program may import: libraries every Windows has, and the DLLs
# shipped beside it ("$@", names).
system_dlls='^(KERNEL32|USER32|GDI32|COMCTL32|COMDLG32|SHELL32|ADVAPI32|MSVCRT|BCRYPT)\.DLL$'
check_imports() {
  local program="$1" dll
  shift
  while read -r dll; do
    if ! grep -qE "$system_dlls" <<<"${dll^^}" && ! printf '%s\n' "${@^^}" | grep -qxF "${dll^^}"; then
      echo "package-windows.sh: $program needs $dll, which is neither shipped beside it nor part of a clean Windows" >&2
      exit 1
    fi
  done < <(x86_64-w64-mingw32-objdump -p "$program" | sed -n 's/^\s*DLL Name: //p')
}
for program in "${programs[@]}" "${ffmpeg_dlls[@]}"; do
  check_imports "$program" "${ffmpeg_dlls[@]##*/}"
done
check_imports "$demo_generator"

# Text files for Windows: CRLF line ends.
crlf() { sed 's/$/\r/'; }

# The same commit makes the same zips: every file and folder dated the last
# commit, its mode read-only but for the owner (programs and folders
# executable), whatever the builder's umask was, the entries in byte order of
# their names, the times written in UTC (a zip keeps local times), no extra
# fields (-X: owners, further times).
# shellcheck source=scripts/lib/source-date.sh
source scripts/lib/source-date.sh
# zip_folder FOLDER: $win/package/FOLDER as $win/FOLDER.zip.
zip_folder() {
  rm -f "$win/$1.zip"
  (
    cd "$win/package"
    chmod -R u=rwX,go=rX "$1"
    date_files "$1"
    find "$1" -print | LC_ALL=C sort | TZ=UTC zip -q -X -@ "../$1.zip"
  )
}

stage="$win/package/$name"
rm -rf "$win/package"
mkdir -p "$stage/demo"
# Without their symbol tables the programs are a third of the size. strip
# writes SOURCE_DATE_EPOCH into each one's header as the time it was made.
x86_64-w64-mingw32-strip -o "$stage/tavrin.exe" "$win/src/win32/tavrin.exe"
x86_64-w64-mingw32-strip -o "$stage/tavrin-cli.exe" "$win/src/cli/tavrin-cli.exe"
x86_64-w64-mingw32-strip -o "$stage/demo/tavrin-demo-frames.exe" "$demo_generator"
for dll in "${ffmpeg_dlls[@]}"; do
  x86_64-w64-mingw32-strip -o "$stage/${dll##*/}" "$dll"
done
# FFmpeg's licence (LGPL 2.1 or later) as FFmpeg's source has it.
mkdir -p "$stage/licences/FFmpeg"
cp "$ffmpeg/share/licenses/ffmpeg/COPYING.LGPLv2.1" "$ffmpeg/share/licenses/ffmpeg/LICENSE.md" "$stage/licences/FFmpeg/"
# libspng and libwebp are linked into the programs, and their BSD licences
# ask for their notices beside a binary copy: Debian's copyright files of the
# versions built hold them.
for lib in libspng:libspng0 libwebp:libwebp7; do
  mkdir -p "$stage/licences/${lib%%:*}"
  cp "/usr/share/doc/${lib#*:}/copyright" "$stage/licences/${lib%%:*}/copyright"
done
crlf <examples/demo/splash.ini >"$stage/demo/splash.ini"

# The README and the note on making frames, in English and Japanese: UTF-8
# behind a byte order mark, so that Notepad shows them as such. The README
# names the Debian source package FFmpeg was built from.
ffmpeg_source="ffmpeg $(dpkg-query -W -f='${source:Version}' libavcodec-dev)"
notepad_text() { printf '\xEF\xBB\xBF'; crlf; }
sed -e "s/@VERSION@/$version/" -e "s/@FFMPEG_SOURCE@/$ffmpeg_source/" -e "s/@SOURCES_ZIP@/$sources_name.zip/" \
  data/windows-readme.txt | notepad_text >"$stage/README.txt"
notepad_text <data/windows-making-frames.txt >"$stage/Making frames.txt"

zip_path="$win/$name.zip"
zip_folder "$name"

# The zip's DLLs are exactly FFmpeg's, beside the programs.
expected="$(printf "$name/%s\n" "${ffmpeg_dlls[@]##*/}" | sort)"
shipped="$(unzip -Z1 "$zip_path" | grep -i '\.dll$' | sort || true)"
if [ "$shipped" != "$expected" ]; then
  echo "package-windows.sh: the zip's DLLs should be exactly" $expected "and are:" $shipped >&2
  exit 1
fi
echo "Windows download: $zip_path ($(wc -c <"$zip_path") bytes; DLLs: ${ffmpeg_dlls[*]##*/})"

# The sources of the DLLs: Debian's source package as the archive has it
# (downloaded again if the cache lost it), verified, and the recipe that
# built it.
host=x86_64-w64-mingw32
# shellcheck source=scripts/lib/deps-lib.sh
source scripts/lib/deps-lib.sh
ffmpeg_dsc="$(ensure_source ffmpeg "$(source_version libavcodec-dev)")"
verify_dsc "$ffmpeg_dsc"
sources_stage="$win/package/$sources_name"
mkdir -p "$sources_stage/recipe"
cp "$ffmpeg_dsc" "$sources_stage/"
sed -n '/^Checksums-Sha256:/,/^[^ ]/{/^ /p}' "$ffmpeg_dsc" | awk '{print $3}' |
  while read -r file; do cp "$(dirname "$ffmpeg_dsc")/$file" "$sources_stage/"; done
cp scripts/lib/deps-lib.sh scripts/steps/windows-deps.sh "$sources_stage/recipe/"
crlf >"$sources_stage/README.txt" <<EOF
The sources of FFmpeg in $name.zip

The avcodec, avformat, avutil and swscale DLLs in $name.zip are
FFmpeg, built from Debian's source package $ffmpeg_source. Its files
are here as Debian's archive publishes them: the .dsc and the files it lists
(the original tarball and Debian's changes, with their SHA-256 sums in the
.dsc). FFmpeg is licensed under the GNU Lesser General Public License,
version 2.1 or later (COPYING.LGPLv2.1 in the tarball).

recipe/windows-deps.sh built them (it downloads these same files with
apt-get source and checks them against the .dsc). To build the same DLLs on
Debian with mingw-w64 and nasm: unpack with
  dpkg-source -x $(basename "$ffmpeg_dsc") ffmpeg
then run ffmpeg/configure with the options of ffmpeg_common_options in
recipe/deps-lib.sh and those of build_ffmpeg in recipe/windows-deps.sh, and
make install.
EOF
sources_zip="$win/$sources_name.zip"
zip_folder "$sources_name"
echo "FFmpeg's sources: $sources_zip ($(wc -c <"$sources_zip") bytes)"

if [ "$want_wine" -eq 1 ]; then
  # The programs as the user gets them: unpacked from the zip, in a folder of
  # their own.
  check="$win/package-check"
  rm -rf "$check"
  mkdir -p "$check"
  unzip -q "$zip_path" -d "$check"
  export WINEPREFIX="$PWD/$win/wine-prefix" WINEDEBUG=-all
  trap 'wineserver -k >/dev/null 2>&1 || true' EXIT
  # The first line names the program and its version; the libraries follow,
  # libspng at the version of the Linux build's.
  reported="$(cd "$check/$name" && timeout 120 wine tavrin-cli.exe --version | tr -d '\r')"
  spng="libspng $(dpkg-query -W -f='${Version}' libspng-dev | sed 's/-[^-]*$//')"
  if [ "$(head -n 1 <<<"$reported")" != "tavrin-cli (Tavrin FixVersion) $version" ] || ! grep -qx "$spng" <<<"$reported"; then
    echo "Windows download under Wine: FAIL (tavrin-cli.exe --version said: $reported)." >&2
    exit 1
  fi
  # The zip's DLLs decode and scale: a small FFV1 clip of the tests, scaled to
  # the screen's width, converts.
  clip="$check/clip"
  mkdir -p "$clip"
  cp tests/data/video/lossless/ffv1-rgb.mkv "$clip/"
  printf '[ConvertSetting]\nSourceFileMask=ffv1-rgb.mkv\nWaitForTerminate=1\nAlreadyAllDraw=0\nResize=1\n' >"$clip/splash.ini"
  if ! (cd "$check/$name" && timeout 120 wine tavrin-cli.exe -q '..\clip\splash.ini') || [ ! -s "$clip/splash.ani" ]; then
    echo "Windows download under Wine: FAIL (tavrin-cli.exe did not convert an FFV1 clip with the zip's DLLs)." >&2
    exit 1
  fi
  # The demo as a double-click makes it: the generator draws its frames into
  # its own folder, demo\, where the demo's splash.ini is.
  if ! (cd "$check" && timeout 300 wine "$name/demo/tavrin-demo-frames.exe" </dev/null >/dev/null) ||
    [ ! -e "$check/$name/demo/frame039.bmp" ] ||
    ! (cd "$check/$name" && timeout 120 wine tavrin-cli.exe -q 'demo\splash.ini') || [ ! -s "$check/$name/demo/splash.ani" ]; then
    echo "Windows download under Wine: FAIL (demo\tavrin-demo-frames.exe started without arguments did not make a demo that converts)." >&2
    exit 1
  fi
  echo "Windows download under Wine: PASS (tavrin-cli.exe --version: $(paste -sd, <<<"$reported"); an FFV1 clip converted with the zip's DLLs; the demo drawn by a double-click and converted)."
fi
