# shellcheck shell=bash disable=SC2034,SC2154
# The table of frame names in several scripts that the checks of other builds
# convert against the Linux build's tavrin-cli (scripts/steps/wine-names.sh for
# the Windows build, scripts/steps/web-node-checks.sh for the WebAssembly
# one), with the helpers that lay a case out. Needs work, a folder whose
# frames/ holds frame000.bmp to frame002.bmp (the demo generator's first
# three).
#
# name_cases: case id | mask | frame names (relative to the settings folder)
name_cases=(
  "japanese|アニメ*.bmp|アニメ0000.bmp アニメ0001.bmp アニメ0002.bmp"
  "accented|ébauche_À*.bmp|ébauche_À1.bmp ébauche_À2.bmp ébauche_À3.bmp"
  "astral|🎞*.bmp|🎞01.bmp 🎞02.bmp 🎞03.bmp"
  "folder|フォルダ\\コマ?.bmp|フォルダ/コマ1.bmp フォルダ/コマ2.bmp フォルダ/コマ3.bmp"
)

# The encodings a case's settings file is saved in (see save_settings).
name_encodings=(utf8 cp932 utf16)

# Lays out one case's frames (names $1) in folder $2.
make_case_folder() {
  local names="$1" folder="$2" i=0 name
  mkdir -p "$folder"
  for name in $names; do
    mkdir -p "$folder/$(dirname "$name")"
    cp "$work/frames/frame00$i.bmp" "$folder/$name"
    i=$((i + 1))
  done
}

# The settings text $1 saved in encoding $2 into file $3; fails when the
# encoding cannot hold the text.
save_settings() {
  case "$2" in
    utf8) printf '%s' "$1" >"$3" ;;
    cp932) printf '%s' "$1" | iconv -f UTF-8 -t CP932 >"$3" 2>/dev/null ;;
    utf16) { printf '\xFF\xFE' && printf '%s' "$1" | iconv -f UTF-8 -t UTF-16LE; } >"$3" ;;
  esac
}

# The settings of a case whose frames match mask $1, saved in encoding $2 into
# file $3 (as save_settings).
save_case_settings() {
  save_settings $'[ConvertSetting]\r\nSourceFileMask='"$1"$'\r\nSourceFPS=30\r\n' "$2" "$3"
}
