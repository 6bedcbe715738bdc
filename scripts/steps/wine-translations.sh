#!/usr/bin/env bash
# The Windows build's lookup of texts under Wine: the catalogues compiled into
# the programs, LANGUAGE over the interface language, plural forms, and a hint
# of tavrin-cli.exe in Japanese after its problem line in English; the same
# cases as the Linux suite's (tests/common/translations.sh). Called by
# scripts/wine-checks.sh, which has built translate_probe.exe, put
# FFmpeg's DLLs beside tavrin-cli.exe and set up the Wine prefix (WINEPREFIX):
#   scripts/steps/wine-translations.sh WINDOWS_BUILD
set -euo pipefail
cd "$(dirname "$0")/../.."
win=$1
# Wine's own notes would mix with the converter's lines on stderr.
export WINEDEBUG=-all
if bash tests/common/translations.sh wine "$win/tests/win32/translate_probe.exe" "$win/src/cli/tavrin-cli.exe" \
  >"$win/translations.log" 2>&1; then
  echo "Translations under Wine: PASS ($(grep -c '^ok' "$win/translations.log") cases)"
else
  cat "$win/translations.log" >&2
  echo "Translations under Wine: FAIL" >&2
  exit 1
fi
