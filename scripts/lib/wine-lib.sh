# Sourced by the scripts that check the Windows build's decoders under Wine
# (scripts/steps/wine-images.sh, scripts/steps/wine-video.sh); needs work (their folder)
# and cli_exe (tavrin-cli.exe).
#
# pass LABEL TEXT, fail LABEL TEXT: one result line; a failure sets status.
# run_windows_tests LABEL EXE [ARGUMENT...]: a GoogleTest program of the
# Windows build, run from the source tree's folder as on Linux; its output
# goes to $work/<exe's name>.log.
# A script $work/tavrin-cli-wine runs tavrin-cli.exe under Wine, for the
# Linux suite's checks that take the converter as a program.

status=0
pass() { echo "$1 under Wine: PASS ($2)"; }
fail() {
  echo "$1 under Wine: FAIL ($2)" >&2
  status=1
}

run_windows_tests() {
  local label="$1" exe="$2" log
  shift 2
  log="$work/$(basename "$exe" .exe).log"
  if timeout 300 wine "$exe" "$@" >"$log" 2>&1; then
    pass "$label" "$(grep -a 'PASSED' "$log" | tr -d '\r')"
  else
    cat "$log" >&2
    fail "$label" "see above"
  fi
}

printf '#!/bin/sh\nexec wine "%s" "$@"\n' "$cli_exe" >"$work/tavrin-cli-wine"
chmod +x "$work/tavrin-cli-wine"
