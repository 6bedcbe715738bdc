#!/usr/bin/env bash
# Installs every Debian package the build, the tests and the demo need.
# Idempotent: when everything is present it only checks and returns.
set -euo pipefail

packages=(
  g++ cmake ninja-build pkg-config
  zlib1g-dev
  libgtest-dev libgmock-dev
  libbenchmark-dev
  qt6-base-dev
  libspng-dev libwebp-dev  # PNG frames and exported PNG; the animated WebP preview
  libavformat-dev libavcodec-dev libswscale-dev libavutil-dev  # video and animated sources
  imagemagick python3-pil  # third-party BMP encoders for the reader's fixtures
  ffmpeg  # encodes the video fixtures; the benchmark's decoding floor
  chromium  # renders the HTML report in its test
)

bash "$(dirname "$0")/install-packages.sh" "${packages[@]}"
