#!/usr/bin/env bash
# Makes the template po/tavrin.pot from the texts the sources wrap in Tr, TrN
# and TrNoop, then merges it into every po/<lang>.po, where new texts appear
# untranslated and changed ones fuzzy for the translator to settle.
# --template FILE writes only the template, to FILE (the translations check
# compares it with the committed one).
set -euo pipefail
cd "$(dirname "$0")/.."

template=po/tavrin.pot
merge=1
case "${1:-}" in
  --template)
    template="$2"
    merge=0
    ;;
  "") ;;
  *)
    echo "Usage: scripts/update-translations.sh [--template FILE]" >&2
    exit 64
    ;;
esac
bash scripts/install-packages.sh gettext

# Placeholders are %1 ... %9 (qt-format), so msgfmt --check finds one a
# translation drops. Locations name the file only: the template changes when
# texts change, not when lines move.
find src -name '*.cpp' -o -name '*.h' | LC_ALL=C sort >"${TMPDIR:-/tmp}/tavrin-pot-files.$$"
trap 'rm -f "${TMPDIR:-/tmp}/tavrin-pot-files.$$"' EXIT
xgettext --language=C++ --from-code=UTF-8 --files-from="${TMPDIR:-/tmp}/tavrin-pot-files.$$" \
  --qt --keyword= --keyword=Tr --keyword=TrN:1,2 --keyword=TrNoop \
  --flag=Tr:1:qt-format --flag=TrN:1:qt-format --flag=TrN:2:qt-format --flag=TrNoop:1:qt-format \
  --add-location=file --sort-by-file --package-name=tavrin --msgid-bugs-address="the project's issue tracker" \
  --copyright-holder="the Tavrin FixVersion developers" --output="$template"

[ "$merge" -eq 1 ] || exit 0
for po in po/*.po; do
  [ -e "$po" ] || continue
  msgmerge --quiet --update --backup=none --add-location=file "$po" "$template"
done
