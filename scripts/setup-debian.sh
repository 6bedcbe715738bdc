#!/usr/bin/env bash
# Installs every Debian package the build, the tests and the demo need, then
# builds our own FFmpeg for them (scripts/steps/linux-ffmpeg.sh: once per version,
# a few minutes; the programs link it statically). Idempotent: when everything
# is present it only checks and returns.
set -euo pipefail

packages=(
  g++ cmake ninja-build pkg-config
  zlib1g-dev
  libgtest-dev libgmock-dev
  libbenchmark-dev
  qt6-base-dev qt6-translations-l10n  # Qt's own texts (the file dialog, the buttons) in the user's language
  libspng-dev libwebp-dev  # PNG frames and exported PNG; the animated WebP preview
  libavcodec-dev nasm make  # its version is the FFmpeg scripts/steps/linux-ffmpeg.sh builds, with these tools
  imagemagick python3-pil  # third-party BMP encoders for the reader's fixtures
  ffmpeg  # encodes the video fixtures; the benchmark's decoding floor
  chromium  # renders the HTML report in its test
  gettext locales fonts-noto-cjk  # the catalogues; Japanese for the tests, and a font to measure it
)

bash "$(dirname "$0")/install-packages.sh" "${packages[@]}"
# The tests choose Japanese through LANG=ja_JP.UTF-8, which glibc honours only
# where that locale exists.
if ! locale -a 2>/dev/null | grep -qx 'ja_JP.utf8'; then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo=sudo
  $sudo localedef -i ja_JP -f UTF-8 ja_JP.UTF-8
fi
bash "$(dirname "$0")/steps/linux-ffmpeg.sh" >/dev/null
