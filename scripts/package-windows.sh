#!/usr/bin/env bash
# Builds the Windows download: build-windows/tavrin-<version>-win64.zip with
# the window (tavrin.exe), the command-line tool (tavrin-cli.exe), a README in
# English and Japanese (scripts/windows-readme.txt), the demo's settings file
# with its frame generator, and a note on making frames. Every program is
# linked statically, zlib, libspng and libwebp included, so it runs on a clean
# Windows 10 or 11; the script refuses a program that imports anything but the
# system's own libraries. With --wine it then starts the zip's programs under
# Wine (tavrin-cli.exe --version, which names the libspng linked in).
set -euo pipefail
cd "$(dirname "$0")/.."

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

# The cross-build (it installs its tools when missing), and the zip tools.
bash scripts/cross-windows.sh --no-run
bash scripts/install-packages.sh zip unzip
win=build-windows

version="$(sed -n 's/^project([^)]* VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)"
[ -n "$version" ] || { echo "package-windows.sh: no version in CMakeLists.txt" >&2; exit 1; }
name="tavrin-$version-win64"
programs=("$win/src/win32/tavrin.exe" "$win/src/cli/tavrin-cli.exe" "$win/examples/tavrin-demo-frames.exe")

# Only libraries every Windows has may be imported.
system_dlls='^(KERNEL32|USER32|GDI32|COMCTL32|COMDLG32|SHELL32|ADVAPI32|MSVCRT)\.DLL$'
for program in "${programs[@]}"; do
  while read -r dll; do
    if ! grep -qE "$system_dlls" <<<"${dll^^}"; then
      echo "package-windows.sh: $program needs $dll, which a clean Windows does not have" >&2
      exit 1
    fi
  done < <(x86_64-w64-mingw32-objdump -p "$program" | sed -n 's/^\s*DLL Name: //p')
done

# Text files for Windows: CRLF line ends.
crlf() { sed 's/$/\r/'; }

stage="$win/package/$name"
rm -rf "$win/package"
mkdir -p "$stage/demo"
# Without their symbol tables the programs are a third of the size.
x86_64-w64-mingw32-strip -o "$stage/tavrin.exe" "$win/src/win32/tavrin.exe"
x86_64-w64-mingw32-strip -o "$stage/tavrin-cli.exe" "$win/src/cli/tavrin-cli.exe"
x86_64-w64-mingw32-strip -o "$stage/demo/tavrin-demo-frames.exe" "$win/examples/tavrin-demo-frames.exe"
crlf <examples/demo/splash.ini >"$stage/demo/splash.ini"

# The README in English and Japanese: UTF-8 behind a byte order mark, so that
# Notepad shows it as such.
{
  printf '\xEF\xBB\xBF'
  sed "s/@VERSION@/$version/" scripts/windows-readme.txt | crlf
} >"$stage/README.txt"

crlf >"$stage/Making frames.txt" <<'EOF'
Making frames for splash.ani
============================

Every frame is a PNG file (any kind: grey, palette, truecolour, 8 or 16 bits
a channel, interlaced; transparent parts show black) or a BMP file (Windows
bitmap; any bit depth: 24-bit, 32-bit, 16-bit, 8-, 4- or 1-bit with a
palette, run-length compressed or not). Both kinds may be mixed.

  - Width exactly 256 pixels, height 1 to 192 pixels. Make every frame as
    tall as the first one: a later frame may be shorter, never taller.
  - Number the files with the same count of digits, so that name order is
    frame order: frame000.png, frame001.png, ... frame120.png. Frames are
    taken in name order without regard to letter case.
  - Put them in the folder of splash.ini (or in a sub-folder named in the
    mask, such as SourceFileMask=frames\frame*.png) and set SourceFPS to the
    rate they were made at.

From a video or an animation program: export an image sequence as PNG at
256 x 192 (most editors call it "export frames" or "image sequence").
With ffmpeg, for instance:
    ffmpeg -i clip.mp4 -vf "scale=256:192,fps=30" frame%03d.png

Colours are reduced to 15 bits (32 levels per channel) with a fixed 4 x 4
dither; the window shows each frame before and after that reduction.
Frames that change little from the first frame make a smaller file.
EOF

zip_path="$win/$name.zip"
rm -f "$zip_path"
(cd "$win/package" && zip -q -r -X "../$name.zip" "$name")
echo "Windows download: $zip_path ($(wc -c <"$zip_path") bytes)"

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
  if [ "$(head -n 1 <<<"$reported")" = "tavrin-cli (Tavrin FixVersion) $version" ] && grep -qx "$spng" <<<"$reported"; then
    echo "Windows download under Wine: PASS (tavrin-cli.exe --version: $(paste -sd, <<<"$reported"))."
  else
    echo "Windows download under Wine: FAIL (tavrin-cli.exe --version said: $reported)." >&2
    exit 1
  fi
fi
