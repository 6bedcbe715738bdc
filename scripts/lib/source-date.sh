# shellcheck shell=bash
# Sourced by the scripts that make packages: SOURCE_DATE_EPOCH, the time every
# date and file time in a package is taken from, is the last commit's (outside
# a git checkout: now), so the same commit makes the same bytes. A value set
# by the caller is kept.
if [ -z "${SOURCE_DATE_EPOCH:-}" ]; then
  SOURCE_DATE_EPOCH="$(git log -1 --format=%ct 2>/dev/null || date +%s)"
fi
export SOURCE_DATE_EPOCH

# date_files FOLDER: every file and folder under FOLDER, FOLDER included, dated
# SOURCE_DATE_EPOCH. Installed files keep the times of their sources, which
# are those of the checkout, not the commit's.
date_files() {
  find "$1" -exec touch -h -d "@$SOURCE_DATE_EPOCH" {} +
}
