#!/usr/bin/env bash
# Checks that the packages are reproducible: the last commit (or COMMIT) is
# checked out twice, in folders of different names and lengths, with files of
# different times (one checkout's older than the commit), the Debian
# package (scripts/package-debian.sh) is built from scratch in each, and the
# two .deb files must be the same bytes. The package's files must name no
# folder of the building machine either: neither checkout, nor the dependency
# cache (scripts/lib/deps-lib.sh), nor the home folder. Both checkouts share
# the cache, so the last test is what catches a path of the cache built into
# FFmpeg. With --windows the Windows zips (scripts/package-windows.sh) are
# built and compared the same way.
#   bash scripts/check-reproducible.sh [--windows] [COMMIT]
# Uncommitted changes are not part of what is checked. The checkouts are kept
# under build-reproducible/ for a look at what differs.
set -euo pipefail
cd "$(dirname "$0")/.."

want_windows=0
commit=HEAD
for arg in "$@"; do
  case "$arg" in
    --windows) want_windows=1 ;;
    -h | --help)
      echo "Usage: scripts/check-reproducible.sh [--windows] [COMMIT]"
      echo "  --windows  also build the Windows zips twice and compare them"
      exit 0
      ;;
    -*)
      echo "check-reproducible.sh: unknown option: $arg" >&2
      exit 64
      ;;
    *) commit="$arg" ;;
  esac
done
bash scripts/install-packages.sh git dpkg-dev
commit="$(git rev-parse --verify "$commit^{commit}")"
# The dependency cache's folder, as the builds use it.
# shellcheck source=scripts/lib/deps-lib.sh
source scripts/lib/deps-lib.sh

work="$PWD/build-reproducible"
checkouts=("$work/first" "$work/second-checkout")
rm -rf "$work"
mkdir -p "$work"
for checkout in "${checkouts[@]}"; do
  git clone -q --shared --no-checkout . "$checkout"
  git -C "$checkout" checkout -q --detach "$commit"
done
# The files of one checkout older than the commit, as in a work tree checked
# out before it: no time of the checkout may reach the packages.
(cd "${checkouts[0]}" && git ls-files -z | xargs -0 touch -h -d 2000-01-01T00:00:00Z)
echo "Reproducibility of $(git log -1 --format='%h (%s)' "$commit"):" >&2

failed=0

# Fails when the files under folder $1 hold one of the paths of this machine.
check_no_builder_path() {
  local folder="$1" path found
  for path in "${checkouts[@]}" "$cache" "$HOME/"; do
    found="$(grep -rlF -- "$path" "$folder" || true)"
    if [ -n "$found" ]; then
      echo "  these files name $path:" $found >&2
      failed=1
    fi
  done
}

# Fails unless the files $1 and $2 are the same bytes.
check_same() {
  if cmp -s "$1" "$2"; then
    echo "  ${1##*/}: the same bytes in both builds ($(wc -c <"$1") bytes)." >&2
  else
    echo "  ${1##*/}: the two builds DIFFER ($(wc -c <"$1") and $(wc -c <"$2") bytes)." >&2
    failed=1
  fi
}

# Runs scripts/$1 in both checkouts at once (each builds on two cores), the
# output kept beside each.
build_in_checkouts() {
  local script="$1" checkout pids=() k
  for checkout in "${checkouts[@]}"; do
    (cd "$checkout" && bash "scripts/$script" >"$checkout.$script.log" 2>&1) &
    pids+=("$!")
  done
  local broken=()
  for k in "${!checkouts[@]}"; do
    wait "${pids[$k]}" || broken+=("${checkouts[$k]}")
  done
  for checkout in "${broken[@]}"; do
    tail -n 40 "$checkout.$script.log" >&2
    echo "check-reproducible.sh: scripts/$script failed in $checkout (log: $checkout.$script.log)" >&2
  done
  [ "${#broken[@]}" -eq 0 ] || exit 1
}

# The file matching the pattern $1 in each checkout ($2: 0 or 1).
built() { compgen -G "${checkouts[$2]}/$1"; }

build_in_checkouts package-debian.sh
deb='build-deb/tavrin_*.deb'
check_same "$(built "$deb" 0)" "$(built "$deb" 1)"
dpkg-deb -x "$(built "$deb" 0)" "$work/deb-files"
check_no_builder_path "$work/deb-files"
if [ "$failed" -ne 0 ]; then
  # What differs, for a first look: the files' modes, owners and times, then
  # the files themselves.
  listing() { dpkg-deb --fsys-tarfile "$(built "$deb" "$1")" | tar --full-time -tv; }
  diff <(listing 0) <(listing 1) >&2 || true
  dpkg-deb -x "$(built "$deb" 1)" "$work/deb-files-second"
  diff -rq "$work/deb-files" "$work/deb-files-second" >&2 || true
fi

if [ "$want_windows" -eq 1 ]; then
  build_in_checkouts package-windows.sh
  for zip in 'build-windows/tavrin-*-win64.zip' 'build-windows/tavrin-*-win64-ffmpeg-source.zip'; do
    check_same "$(built "$zip" 0)" "$(built "$zip" 1)"
  done
  unzip -q "$(built 'build-windows/tavrin-*-win64.zip' 0)" -d "$work/zip-files"
  check_no_builder_path "$work/zip-files"
fi

if [ "$failed" -ne 0 ]; then
  echo "Reproducible packages: FAIL (the builds are kept in $work)." >&2
  exit 1
fi
echo "Reproducible packages: PASS (the same bytes from two checkouts of $commit, no path of the builder inside)." >&2
