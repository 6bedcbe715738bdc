#!/bin/sh
# A help text without its Japanese still makes the Japanese manual page, in
# English where the translation is missing, with a warning naming the text:
# a missing translation never stops a build (check-translations.sh fails on it).
#   sh tests/cli/untranslated-help.sh cmake/help-to-man.py
set -eu
help_to_man="$1"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cat >"$work/program" <<'PROGRAM'
#!/bin/sh
case "$1" in
  --version) echo "program (Tavrin FixVersion) 1.0.0" ;;
  *) printf 'Usage: program FILE\nConverts the file named FILE into another one.\n' ;;
esac
PROGRAM
chmod +x "$work/program"
python3 "$help_to_man" --program "$work/program" --name program --summary x --language ja \
  --output "$work/program.1" 2>"$work/err"
grep -q "warning: .*no 'ja' translation of \"Usage: program FILE\"" "$work/err"
grep -q "Converts the file named" "$work/program.1"
