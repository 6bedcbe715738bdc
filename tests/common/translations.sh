#!/usr/bin/env bash
# The lookup of texts in the language the environment chooses, each case in a
# child process with an environment of its own (nothing of the machine's
# LANG leaks in):
#   tests/common/translations.sh linux PROBE CLI   (CTest)
#   tests/common/translations.sh wine PROBE CLI    (scripts/steps/wine-translations.sh)
# PROBE is translate_probe, CLI tavrin-cli. Linux follows glibc's gettext:
# LANGUAGE, LC_ALL, LC_MESSAGES, LANG, and LANGUAGE only where the messages'
# locale is not C. The Windows build follows LANGUAGE, then the interface
# language (which Wine takes from LANG), with the catalogues inside the
# program. On both, English text by
# text where there is no translation, and the texts that stay exact stay
# English.
set -uo pipefail
absolute() { echo "$(cd "$(dirname "$1")" && pwd)/$(basename "$1")"; }
platform=$1
probe="$(absolute "$2")"
cli="$(absolute "$3")"
run=()
[ "$platform" = wine ] && run=(wine)
failures=0

# compare NAME EXPECTED ACTUAL: one case's verdict.
compare() {
  if [ "$3" != "$2" ]; then
    echo "FAIL $1: expected [$2], got [$3]" >&2
    failures=$((failures + 1))
  else
    echo "ok   $1"
  fi
}

# expect NAME EXPECTED VAR=VALUE... -- ARGUMENT...: the probe's line.
expect() {
  local name=$1 expected=$2 assignments=() actual
  shift 2
  while [ "$1" != -- ]; do
    assignments+=("$1")
    shift
  done
  shift
  actual="$(env -u LC_ALL -u LC_MESSAGES -u LANGUAGE -u LANG "${assignments[@]}" "${run[@]}" "$probe" "$@" | tr -d '\r')"
  compare "$name" "$expected" "$actual"
}

folder_en="the current folder"
folder_ja="現在のフォルダー"
one="no file in %1 matches %2 (the folder holds %3 other file, e.g. %4)"
many="no file in %1 matches %2 (the folder holds %3 other files, e.g. %4)"
many_ja="%1: %2 に一致するファイルがありません (フォルダーにはほかに %3 個のファイルがあります。例: %4)"

# LANG: the locale on Linux, the interface language under Wine.
expect "LANG=ja_JP.UTF-8" "$folder_ja" LANG=ja_JP.UTF-8 -- "$folder_en"
expect "LANG=fr_FR.UTF-8" "$folder_en" LANG=fr_FR.UTF-8 -- "$folder_en"
expect "LANGUAGE=ja" "$folder_ja" LANG=ja_JP.UTF-8 LANGUAGE=ja -- "$folder_en"
expect "LANGUAGE over LANG" "$folder_en" LANG=ja_JP.UTF-8 LANGUAGE=en -- "$folder_en"
expect "a language without a catalogue" "$folder_en" LANG=fr_FR.UTF-8 LANGUAGE=fr -- "$folder_en"
expect "text by text along LANGUAGE" "$folder_ja" LANG=ja_JP.UTF-8 LANGUAGE=fr:de:ja_JP -- "$folder_en"
expect "a text the catalogue lacks" "Image file not found." LANG=ja_JP.UTF-8 LANGUAGE=ja -- "Image file not found."
expect "Japanese has one form (1)" "$many_ja" LANG=ja_JP.UTF-8 LANGUAGE=ja -- "$one" "$many" 1
expect "Japanese has one form (7)" "$many_ja" LANG=ja_JP.UTF-8 LANGUAGE=ja -- "$one" "$many" 7
expect "English, one" "$one" LANG=fr_FR.UTF-8 LANGUAGE=en -- "$one" "$many" 1
expect "English, many" "$many" LANG=fr_FR.UTF-8 LANGUAGE=en -- "$one" "$many" 0
if [ "$platform" = linux ]; then
  expect "LC_MESSAGES over LANG" "$folder_ja" LANG=C LC_MESSAGES=ja_JP.UTF-8 -- "$folder_en"
  expect "LC_ALL over LC_MESSAGES" "$folder_en" LC_ALL=C LC_MESSAGES=ja_JP.UTF-8 -- "$folder_en"
  expect "LANGUAGE ignored in the C locale" "$folder_en" LANG=C LANGUAGE=ja -- "$folder_en"
fi

# A hint from the converter: the problem line stays exactly as it is, the
# hint after it is Japanese.
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
printf '[ConvertSetting]\r\nSourceFPS=30\r\n' >"$work/splash.ini"
expected_ja="Image file not found.
ヒント: splash.ini の [ConvertSetting] に SourceFileMask がありません"
expected_en="Image file not found.
hint: SourceFileMask is missing from [ConvertSetting] in splash.ini"
# expect_hint NAME EXPECTED VAR=VALUE...: what the converter prints.
expect_hint() {
  local name=$1 expected=$2 actual
  shift 2
  actual="$(cd "$work" && env -u LC_ALL -u LC_MESSAGES -u LANGUAGE -u LANG "$@" "${run[@]}" "$cli" splash.ini 2>&1 |
    tr -d '\r')"
  compare "$name" "$expected" "$actual"
}
expect_hint "a hint in Japanese" "$expected_ja" LANG=ja_JP.UTF-8 LANGUAGE=ja
expect_hint "a hint in English" "$expected_en" LANG=fr_FR.UTF-8 LANGUAGE=fr

# --help's first line: Japanese from the catalogue, English where there is none.
expect_help() {
  local name=$1 expected=$2 actual
  shift 2
  actual="$(env -u LC_ALL -u LC_MESSAGES -u LANGUAGE -u LANG "$@" "${run[@]}" "$cli" --help | head -n 1 | tr -d '\r')"
  compare "$name" "$expected" "$actual"
}
expect_help "--help in Japanese" "使い方: tavrin-cli [オプション] SETTINGS" LANG=ja_JP.UTF-8 LANGUAGE=ja
expect_help "--help in English" "Usage: tavrin-cli [options] SETTINGS" LANG=fr_FR.UTF-8 LANGUAGE=fr

# A conversion: what it prints, splash.ani and splash.log are byte for byte
# the same in Japanese as in English. Two black 256 x 2 frames, 24-bit BMP.
convert_in() {
  local folder="$work/$1"
  shift
  mkdir -p "$folder"
  for frame in 0 1; do
    {
      printf 'BM\x36\x06\x00\x00\x00\x00\x00\x00\x36\x00\x00\x00\x28\x00\x00\x00\x00\x01\x00\x00\x02\x00\x00\x00'
      printf '\x01\x00\x18\x00\x00\x00\x00\x00\x00\x06\x00\x00'
      head -c 1552 /dev/zero
    } >"$folder/frame$frame.bmp"
  done
  printf '[ConvertSetting]\r\nSourceFileMask=frame*.bmp\r\nSourceFPS=30\r\n' >"$folder/splash.ini"
  (cd "$folder" && env -u LC_ALL -u LC_MESSAGES -u LANGUAGE -u LANG "$@" "${run[@]}" "$cli" splash.ini >output.txt 2>&1)
}
convert_in english LANG=fr_FR.UTF-8 LANGUAGE=fr
convert_in japanese LANG=ja_JP.UTF-8 LANGUAGE=ja
for file in output.txt splash.ani splash.log; do
  if [ -s "$work/english/$file" ] && cmp -s "$work/english/$file" "$work/japanese/$file"; then
    echo "ok   $file the same in Japanese"
  else
    echo "FAIL $file differs in Japanese, or is missing" >&2
    failures=$((failures + 1))
  fi
done

[ "$failures" -eq 0 ] || exit 1
