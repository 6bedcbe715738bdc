#!/usr/bin/env bash
# CI for the Debian package, as a user meets it:
#   1. builds it (scripts/package-debian.sh) and checks it with lintian, its
#      desktop entry with desktop-file-validate, its AppStream metadata with
#      appstreamcli, its manual pages (English and Japanese) with man --warnings;
#   2. installs it (scripts/install-packages.sh), converts the demo with the installed
#      tavrin-cli, checks the desktop knows splash.ani by its content and
#      offers the window for it;
#   3. opens the installed window on the demo on a virtual display (Xvfb): it
#      converts, its completion box is found and answered, splash.ani equals
#      tavrin-cli's; then the window plays that splash.ani;
#   4. purges the package and checks that nothing of it is left: every file
#      it installed is gone, and the desktop's caches no longer name it.
# Needs root (or sudo) for apt-get. Every wait has a time limit.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/lib/virtual-display.sh

SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO="sudo"
apt=($SUDO env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=900 -y -qq)
failures=0
fail() {
  echo "Debian package: FAIL: $*" >&2
  failures=$((failures + 1))
}

bash scripts/install-packages.sh lintian desktop-file-utils appstream shared-mime-info man-db libglib2.0-bin \
  xvfb xdotool
build="${TAVRIN_DEB_BUILD_DIR:-build-deb}"
# The packaging's output is shown as it comes and kept to find the package's
# name (tee to a file of our own: reopening /dev/stderr would truncate a log
# that standard error is redirected to).
packaging_log="$(mktemp)"
bash scripts/package-debian.sh | tee "$packaging_log"
package="$(sed -n 's/^Debian package: \(.*\.deb\) (.*$/\1/p' "$packaging_log")"
rm -f "$packaging_log"
[ -f "$package" ] || { echo "Debian package: no package was built" >&2; exit 1; }
version="$(dpkg-deb -f "$package" Version)"
work="$(pwd)/$build/deb-check"
rm -rf "$work"
mkdir -p "$work"

# 1. The package and what it ships, before installing it.
if lintian --fail-on error,warning "$package" >"$work/lintian.txt" 2>&1; then
  echo "lintian: $(grep -c '^[EWIPX]: ' "$work/lintian.txt" || true) tags"
else
  cat "$work/lintian.txt" >&2
  fail "lintian"
fi
shipped="$work/shipped"
dpkg-deb -x "$package" "$shipped"
desktop-file-validate "$shipped/usr/share/applications/tavrin.desktop" || fail "desktop-file-validate"
metainfo=("$shipped"/usr/share/metainfo/*.metainfo.xml)
appstreamcli validate --no-net "${metainfo[@]}" || fail "appstreamcli validate"
latest="$(sed -n 's/.*<release version="\([^"]*\)".*/\1/p' "${metainfo[@]}" | head -n1)"
[ "$latest" = "$version" ] || fail "the AppStream metadata's latest release is $latest, the package is $version"
for page in "$shipped"/usr/share/man/man1/*.1.gz "$shipped"/usr/share/man/ja/man1/*.1.gz; do
  warnings="$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null)"
  [ -z "$warnings" ] || fail "$(basename "$page"): $warnings"
done

# 2. Installed as a user installs it (a previous run's copy removed first).
if dpkg-query -W -f='${Status}' tavrin 2>/dev/null | grep -q "install ok installed"; then
  "${apt[@]}" purge tavrin >/dev/null
fi
installed=0
# On any way out: the processes this script started and still runs end, and
# a package it installed goes.
cleanup() {
  for pid in "${window_pid:-}" "${player_pid:-}" "${xvfb_pid:-}"; do
    if [ -n "$pid" ]; then kill "$pid" >/dev/null 2>&1 || true; fi
  done
  if [ "$installed" -eq 1 ]; then "${apt[@]}" purge tavrin >/dev/null 2>&1 || true; fi
}
trap cleanup EXIT
bash scripts/install-packages.sh "$(realpath "$package")" >"$work/apt-install.txt" 2>&1 ||
  { cat "$work/apt-install.txt" >&2; echo "Debian package: apt-get install failed" >&2; exit 1; }
installed=1
dpkg -L tavrin >"$work/files.txt"
# Qt's own texts in the window come from Qt's catalogues, which no library
# links: the package depends on them by name.
dpkg-deb -f "$package" Depends | grep -qw 'qt6-translations-l10n' ||
  fail "the package does not depend on qt6-translations-l10n (Qt's own texts would stay English)"
[ -f "$(/usr/lib/qt6/bin/qtpaths --query QT_INSTALL_TRANSLATIONS)/qt_ja.qm" ] ||
  fail "Qt's Japanese catalogue is not installed beside the package"
echo "installed: $(wc -l <"$work/files.txt") paths, $(/usr/bin/tavrin-cli --version | head -n1)"

demo="$work/demo"
"$build/examples/tavrin-demo-frames" "$demo" >/dev/null
cp /usr/share/doc/tavrin/examples/splash.ini "$demo/splash.ini"
timeout 120 /usr/bin/tavrin-cli -q "$demo/splash.ini" || fail "installed tavrin-cli: status $?"
[ -f "$demo/splash.ani" ] || fail "installed tavrin-cli wrote no splash.ani"
man -w tavrin-cli >/dev/null 2>&1 || fail "man finds no tavrin-cli page"
man -L ja -w tavrin-cli 2>/dev/null | grep -q /man/ja/ || fail "man finds no Japanese tavrin-cli page"
grep -qx /usr/share/locale/ja/LC_MESSAGES/tavrin.mo "$work/files.txt" || fail "the package ships no Japanese catalogue"
man -w tavrin >/dev/null 2>&1 || fail "man finds no tavrin page"
man -L ja -w tavrin 2>/dev/null | grep -q /man/ja/ || fail "man finds no Japanese tavrin page"

# The desktop's view: a splash.ani by any name is known by its content, a
# Windows animated cursor called *.ani is not taken for one, and the window
# is offered for both of its file types.
cp "$demo/splash.ani" "$work/renamed.bin"
printf 'RIFF\x20\x00\x00\x00ACONanih\x24\x00\x00\x00\x24\x00\x00\x00\x01\x00\x00\x00' >"$work/cursor.ani"
content_type() { gio info -a standard::content-type "$1" 2>/dev/null | sed -n 's/^ *standard::content-type: //p'; }
for file in "$demo/splash.ani" "$work/renamed.bin"; do
  type="$(content_type "$file")"
  [ "$type" = "application/x-orvane-splash" ] || fail "$(basename "$file") is seen as $type"
done
type="$(content_type "$work/cursor.ani")"
[ "$type" != "application/x-orvane-splash" ] || fail "a Windows cursor is seen as a splash.ani"
[ "$(content_type "$demo/splash.ini")" = "text/x-orvane-splash-ini" ] || fail "splash.ini is not a settings file"
for type in application/x-orvane-splash text/x-orvane-splash-ini; do
  grep -q "^$type=.*tavrin\.desktop" /usr/share/applications/mimeinfo.cache || fail "no application for $type"
done

# 3. The installed window on a virtual display of its own.
start_virtual_display
xvfb_pid="$virtual_display_pid"

# Prints the first window of process PID whose name matches PATTERN, waiting
# up to SECONDS; nothing when none came.
wait_for_window() {
  local pid="$1" pattern="$2" seconds="$3" id=""
  for _ in $(seq 1 $((seconds * 10))); do
    id="$(xdotool search --all --pid "$pid" --name "$pattern" 2>/dev/null | head -n1 || true)"
    [ -n "$id" ] && break
    sleep 0.1
  done
  echo "$id"
}

# Answers the box BOX of process PID with Return, again and again until the
# program has ended (up to SECONDS): a key that reached another window, or the
# box before it took the focus, is simply sent again. False when it did not end.
answer_until_exit() {
  local pid="$1" box="$2" deadline=$((SECONDS + $3))
  while [ "$SECONDS" -lt "$deadline" ]; do
    kill -0 "$pid" 2>/dev/null || { wait "$pid" || true; return 0; }
    timeout 2 xdotool windowfocus --sync "$box" >/dev/null 2>&1 || true
    timeout 2 xdotool key --clearmodifiers Return >/dev/null 2>&1 || true
    sleep 0.25
  done
  return 1
}

window_demo="$work/window-demo"
mkdir -p "$window_demo"
cp "$demo"/frame*.bmp "$demo/splash.ini" "$window_demo/"
# Started directly, so that its process id is the window's; the waits below
# bound how long it may take, and it is killed past them.
/usr/bin/tavrin "$window_demo/splash.ini" >"$work/window.txt" 2>&1 &
window_pid=$!
box="$(wait_for_window "$window_pid" '^Tavrin FixVersion$' 120)"
if [ -z "$box" ]; then
  fail "the window: no completion box within 120 s"
  kill -9 "$window_pid" 2>/dev/null || true
  wait_for_exit "$window_pid" 30 || true
elif ! answer_until_exit "$window_pid" "$box" 30; then
  kill -9 "$window_pid" 2>/dev/null || true
  fail "the window did not end after its box"
fi
window_pid=""
if cmp -s "$window_demo/splash.ani" "$demo/splash.ani"; then
  echo "installed window: converted the demo, splash.ani as tavrin-cli's ($(wc -c <"$demo/splash.ani") bytes)"
else
  fail "the window's splash.ani is missing or differs from tavrin-cli's"
fi

# The player: given the splash.ani it opens a window on it, captioned with
# the file's name.
/usr/bin/tavrin "$window_demo/splash.ani" >"$work/player.txt" 2>&1 &
player_pid=$!
[ -n "$(wait_for_window "$player_pid" '^splash\.ani - Tavrin FixVersion$' 30)" ] ||
  fail "the player showed no window within 30 s"
kill "$player_pid" 2>/dev/null || true
wait_for_exit "$player_pid" 30 || { kill -9 "$player_pid" 2>/dev/null || true; fail "the player did not end on SIGTERM"; }
player_pid=""
kill "$xvfb_pid" >/dev/null 2>&1 || true
xvfb_pid=""

# 4. Purged, nothing of it left: a listed path may remain only as a folder
# another package owns too.
"${apt[@]}" purge tavrin >/dev/null
installed=0
dpkg-query -W -f='${Status}' tavrin 2>/dev/null | grep -q "install ok installed" && fail "still installed"
left=0
while read -r path; do
  [ "$path" = "/." ] && continue
  [ -e "$path" ] || [ -L "$path" ] || continue
  if [ -d "$path" ] && dpkg -S "$path" >/dev/null 2>&1; then continue; fi
  fail "left behind: $path"
  left=$((left + 1))
done <"$work/files.txt"
if grep -rlq 'x-orvane' /usr/share/mime 2>/dev/null; then fail "the MIME database still knows the splash types"; fi
if grep -q 'tavrin\.desktop' /usr/share/applications/mimeinfo.cache 2>/dev/null; then
  fail "the desktop's MIME cache still names tavrin.desktop"
fi
[ "$left" -eq 0 ] && echo "purged: none of the $(wc -l <"$work/files.txt") paths left but shared folders"

if [ "$failures" -eq 0 ]; then
  echo "Debian package: PASS ($(basename "$package"), $(wc -c <"$package") bytes)."
else
  echo "Debian package: FAIL ($failures problems)." >&2
  exit 1
fi
