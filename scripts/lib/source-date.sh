# shellcheck shell=bash
# Sourced by the scripts that make packages: SOURCE_DATE_EPOCH, the time every
# date and file time in a package is taken from, is the last commit's (outside
# a git checkout: now), so the same commit makes the same bytes. A value set
# by the caller is kept.
if [ -z "${SOURCE_DATE_EPOCH:-}" ]; then
  SOURCE_DATE_EPOCH="$(git log -1 --format=%ct 2>/dev/null || date +%s)"
fi
export SOURCE_DATE_EPOCH
