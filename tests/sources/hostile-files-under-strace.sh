#!/usr/bin/env bash
# Converts each hostile file of the corpus (playlists, concat scripts, session
# descriptions, polyglots: files that name other files or network addresses)
# with tavrin-cli under strace, from the file's own folder, beside the clips
# they name. Each run must stop with one line naming the file, create no
# socket, bind or connect nothing, and open none of the files beside it.
# Installs strace when missing; exit 77 (skipped) where it cannot.
#   hostile-files-under-strace.sh TAVRIN_CLI HOSTILE_DIR CLIP WORK_DIR
set -euo pipefail
cli=$1 hostile=$2 clip=$3 work=$4
here="$(cd "$(dirname "$0")/../.." && pwd)"
if ! command -v strace >/dev/null; then
  bash "$here/scripts/install-packages.sh" strace >&2 || { echo "strace cannot be installed" >&2; exit 77; }
fi
# Tracing needs ptrace, which some containers refuse.
strace -f -qq -e trace=none true 2>/dev/null || { echo "strace cannot trace here" >&2; exit 77; }
# LeakSanitizer cannot work under ptrace: in the sanitizer build the traced
# runs leave leak checking to the rest of the suite.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"

rm -rf "$work"
checked=0
for file in "$hostile"/*; do
  for name in "$(basename "$file")" frame000.bmp clip.mp4; do
    dir="$work/$checked"
    mkdir -p "$dir"
    # The files the hostile ones name, by name and as an image2 pattern's.
    for neighbour in neighbour.mp4 clip000.mp4 clip001.mp4; do cp "$clip" "$dir/$neighbour"; done
    cp "$file" "$dir/$name"
    printf '[ConvertSetting]\r\nSourceFileMask=%s\r\nSourceFPS=30\r\n' "$name" >"$dir/splash.ini"
    status=0
    (cd "$dir" && strace -f -qq -e trace=open,openat,socket,bind,connect -o trace.txt "$cli" splash.ini \
      >out.txt 2>err.txt) || status=$?
    what="$(basename "$file") as $name"
    if [ "$status" -ne 1 ] || [ "$(wc -l <"$dir/err.txt")" -ne 1 ] || ! grep -qF "$name" "$dir/err.txt"; then
      echo "$what: expected one start-up problem naming it, got status $status:" >&2
      cat "$dir/err.txt" >&2
      exit 1
    fi
    if grep -E '(socket|bind|connect)\(' "$dir/trace.txt" >&2; then
      echo "$what: the run used the network" >&2
      exit 1
    fi
    if ! grep -qF "\"$name\"" "$dir/trace.txt"; then
      echo "$what: the trace does not show the file opened" >&2
      exit 1
    fi
    if grep -E 'open(at)?\(.*(neighbour|clip00[01])\.mp4' "$dir/trace.txt" >&2; then
      echo "$what: the run opened a file beside it" >&2
      exit 1
    fi
    echo "$what: refused ($(cat "$dir/err.txt"))"
    checked=$((checked + 1))
  done
done
[ "$checked" -ge 20 ] || { echo "only $checked runs" >&2; exit 1; }
echo "$checked hostile runs: no socket, no other file opened"
