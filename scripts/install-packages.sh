#!/usr/bin/env bash
# Installs the Debian packages named as arguments that are not installed yet
# (as root, or with sudo); an argument may also be the path of a .deb file,
# which is always installed. Every script installs through this one.
# Idempotent: when all are present it only checks.
set -euo pipefail

missing=()
for p in "$@"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}" >&2
SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO="sudo"
# Another installer may hold dpkg's lock (an unattended upgrade, a parallel
# script): wait for it rather than fail.
lock_wait=(-o DPkg::Lock::Timeout=900)
$SUDO apt-get "${lock_wait[@]}" update -qq
DEBIAN_FRONTEND=noninteractive $SUDO apt-get "${lock_wait[@]}" install -y -qq --no-install-recommends "${missing[@]}"
