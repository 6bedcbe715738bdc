# shellcheck shell=bash disable=SC2154
# Sourced by the checks of another build against the Linux one (under Wine,
# under Node); needs pass and fail (their result lines), cli_linux,
# frames_linux and demo_settings.
#
# check_lossless_clips CONVERTER WORK: the Linux suite's check that the demo
# packed into every lossless timed source gives the frames' splash.ani
# (tests/demo/timed-sources-match-frames.sh), run with CONVERTER (the other
# build's tavrin-cli as one program) and with the Linux one, in WORK/other
# and WORK/linux; then every splash.ani of the two compared byte for byte.
check_lossless_clips() {
  local converter="$1" work="$2" check=tests/demo/timed-sources-match-frames.sh differing
  if bash "$check" "$frames_linux" "$converter" "$demo_settings" "$work/lossless-other" >"$work/lossless.log" 2>&1 &&
    bash "$check" "$frames_linux" "$cli_linux" "$demo_settings" "$work/lossless-linux" >>"$work/lossless.log" 2>&1; then
    differing="$(cd "$work/lossless-linux" && find . -name splash.ani | sort | while read -r ani; do
      cmp -s "$ani" "$work/lossless-other/$ani" || echo "$ani"
    done)"
    if [ -z "$differing" ]; then
      pass "demo as lossless clips" "$(grep -c 'gives the same splash.ani' "$work/lossless.log") checks; every splash.ani as on Linux"
    else
      fail "demo as lossless clips" "splash.ani differs from the Linux build's in: ${differing//$'\n'/ }"
    fi
  else
    cat "$work/lossless.log" >&2
    fail "demo as lossless clips" "see above"
  fi
}
