#!/usr/bin/env bash
# Videos and animated images, checked with the Windows build under Wine. Called
# by scripts/wine-checks.sh, which has built both programs and the
# timed sources' tests, put FFmpeg's DLLs beside them and set up the Wine
# prefix (WINEPREFIX):
#   scripts/steps/wine-video.sh WINDOWS_BUILD LINUX_BUILD
# 1. The timed sources' decoding and timing tests (every fixture of
#    tests/data/video) pass against the Windows build of FFmpeg and libwebp.
# 2. The demo's frames packed losslessly into each form of
#    tests/demo/timed-sources-match-frames.sh (FFV1, rawvideo and PNG in MKV,
#    APNG, WebP, GIF) convert with tavrin-cli.exe to the splash.ani of their
#    frames, and to the Linux build's byte for byte.
# 3. Each further case below, the demo's frames packed by the ffmpeg program,
#    converts with tavrin-cli.exe and with the Linux tavrin-cli from folders
#    with the same names to the same splash.ani and splash.log byte for byte
#    (the log in code page 1252, Wine's, or in UTF-8 behind a byte order mark
#    where a name does not fit it, as Windows writes it):
#      frames  RGB in another lossless codec, or under a Japanese name: its
#              splash.ani is also the one the demo's frames give
#      linux   lossy codecs, timing from the file, Resize=1
#      error   a codec the Windows build lacks (Linux has it): the conversion
#              fails naming the codec and writes nothing
#    The settings are the demo's (SourceFPS=30), or without SourceFPS (none:
#    each frame at its time in the file), or with Resize=1 (resize).
set -euo pipefail
cd "$(dirname "$0")/../.."
win=$1 linux=$2
bash scripts/install-packages.sh ffmpeg
cli_exe="$PWD/$win/src/cli/tavrin-cli.exe"
cli_linux="$PWD/$linux/src/cli/tavrin-cli"
frames_linux="$PWD/$linux/examples/tavrin-demo-frames"
demo_settings="$PWD/examples/demo/splash.ini"
work="$PWD/$win/video-run"
rm -rf "$work"
mkdir -p "$work/clips" "$work/windows" "$work/linux"

source scripts/lib/wine-lib.sh

# 1. The decoding tests, every one as on Linux.
run_windows_tests "timed source tests" "$win/tests/win32/timed_source_tests.exe"

# 2. The demo in the lossless forms: the Linux suite's check with
# tavrin-cli.exe as the converter, then every splash.ani against Linux's.
# shellcheck source=scripts/lib/lossless-clips.sh
source scripts/lib/lossless-clips.sh
check_lossless_clips "$work/tavrin-cli-wine" "$work"

# 3. Further cases.
encode() { ffmpeg -nostdin -loglevel error -y "$@"; }

# settings KIND MASK: the demo's splash.ini for the files MASK, with a byte
# order mark so that a Japanese mask reads alike everywhere.
settings() {
  local kind="$1" mask="$2"
  printf '\xEF\xBB\xBF'
  sed "s/^SourceFileMask=.*/SourceFileMask=$mask/" "$demo_settings" |
    case "$kind" in
      none) sed '/^SourceFPS=/d' ;;
      resize) sed '$aResize=1' ;;
      *) cat ;;
    esac
}

frames="$work/frames"
"$frames_linux" "$frames" >/dev/null
settings 30 'frame*.bmp' >"$frames/splash.ini"
"$cli_linux" -q "$frames/splash.ini"

# add_case NAME FILE EXPECT SETTINGS RATE, then ffmpeg's output options: the
# folder clips/NAME with the demo's frames in FILE and its splash.ini.
cases=()
add_case() {
  local name="$1" file="$2" expect="$3" kind="$4" rate="$5"
  shift 5
  mkdir -p "$work/clips/$name"
  encode -framerate "$rate" -i "$frames/frame%03d.bmp" "$@" "$work/clips/$name/$file"
  settings "$kind" "$file" >"$work/clips/$name/splash.ini"
  cases+=("$name $expect")
}
palette=(-vf 'split[a][b];[a]palettegen=stats_mode=single[p];[b][p]paletteuse=new=1')
add_case utvideo demo.avi frames 30 30 -c:v utvideo -pix_fmt gbrp
add_case qtrle demo.mov frames 30 30 -c:v qtrle -pix_fmt rgb24
add_case png-in-mov demo.mov frames 30 30 -c:v png -pix_fmt rgb24
add_case japanese-name デモ動画.mkv frames 30 30 -c:v ffv1 -pix_fmt bgr0
add_case h264 demo.mp4 linux 30 30 -c:v libx264 -pix_fmt yuv420p
add_case hevc demo.mp4 linux 30 30 -c:v libx265 -pix_fmt yuv420p -tag:v hvc1 -x265-params log-level=error
add_case vp8 demo.webm linux 30 30 -c:v libvpx -b:v 1M
add_case vp9 demo.webm linux 30 30 -c:v libvpx-vp9 -b:v 1M
add_case prores demo.mov linux 30 30 -c:v prores_ks -profile:v 3
add_case mjpeg demo.avi linux 30 30 -c:v mjpeg -q:v 3
add_case ntsc-timed demo.mkv linux none 30000/1001 -c:v ffv1 -pix_fmt bgr0
add_case gif-timed demo.gif linux none 30 "${palette[@]}"
add_case h264-resize demo.mp4 linux resize 30 -vf scale=512:384 -c:v libx264 -pix_fmt yuv420p
add_case mpeg4 demo.mkv 'error:mpeg-?4' 30 30 -c:v mpeg4 -q:v 3

# convert SIDE NAME PROGRAM...: converts case NAME in a copy of its folder,
# $work/SIDE/NAME, with PROGRAM (wine and the .exe, or the Linux program); its
# output goes to $work/SIDE/NAME.out, and its exit status is printed.
convert() {
  local side="$1" name="$2" code=0
  shift 2
  cp -R "$work/clips/$name" "$work/$side/$name"
  (cd "$work/$side/$name" && timeout 300 "$@" splash.ini) >"$work/$side/$name.out" 2>&1 || code=$?
  echo "$code"
}

for entry in "${cases[@]}"; do
  read -r name expect <<<"$entry"
  windows_code="$(convert windows "$name" wine "$cli_exe")"
  if [ "${expect%%:*}" = error ]; then
    pattern="${expect#error:}"
    if [ "$windows_code" -ne 0 ] && grep -qiE "$pattern" "$work/windows/$name.out" &&
      [ ! -e "$work/windows/$name/splash.ani" ] && [ ! -e "$work/windows/$name/splash.log" ]; then
      pass "$name" "refused, exit $windows_code: $(grep -iE "$pattern" "$work/windows/$name.out" | head -n 1 | tr -d '\r')"
    else
      cat "$work/windows/$name.out" >&2
      fail "$name" "exit $windows_code; expected a refusal naming the codec, and no output"
    fi
    continue
  fi
  linux_code="$(convert linux "$name" "$cli_linux")"
  ani="$work/windows/$name/splash.ani"
  expected_log="$work/linux/$name.windows-log"
  if [ -f "$work/linux/$name/splash.log" ] &&
    ! iconv -f UTF-8 -t CP1252 "$work/linux/$name/splash.log" >"$expected_log" 2>/dev/null; then
    { printf '\xEF\xBB\xBF' && cat "$work/linux/$name/splash.log"; } >"$expected_log"
  fi
  if [ "$windows_code" -ne 0 ] || [ "$linux_code" -ne 0 ]; then
    cat "$work/windows/$name.out" "$work/linux/$name.out" >&2
    fail "$name" "exit $windows_code on Windows, $linux_code on Linux"
  elif ! cmp -s "$ani" "$work/linux/$name/splash.ani" ||
    ! cmp -s "$work/windows/$name/splash.log" "$expected_log"; then
    fail "$name" "splash.ani or splash.log differs from the Linux build's"
  elif [ "$expect" = frames ] && ! cmp -s "$ani" "$frames/splash.ani"; then
    fail "$name" "splash.ani differs from the one the demo's frames give"
  else
    pass "$name" "splash.ani and splash.log as on Linux$([ "$expect" = frames ] && echo ", and as the frames give"); $(wc -c <"$ani") bytes"
  fi
done
exit "$status"
