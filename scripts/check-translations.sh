#!/usr/bin/env bash
# Checks the catalogues in po/: every po/<lang>.po compiles under msgfmt
# --check (a translation that drops or adds a placeholder fails: the texts are
# qt-format), has no fuzzy and no untranslated entry, and translates every
# text of the template; and the template po/tavrin.pot holds exactly the texts
# the sources wrap today (scripts/update-translations.sh remakes both).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-packages.sh gettext

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
status=0

# The texts of a catalogue, one msgid (and msgid_plural) a block, sorted.
texts_of() {
  msgcat --no-location --no-wrap --sort-output "$1" | grep -E '^msgid(_plural)? ' || true
}

bash scripts/update-translations.sh --template "$work/tavrin.pot"
if ! diff -u <(texts_of po/tavrin.pot) <(texts_of "$work/tavrin.pot") >"$work/template.diff"; then
  echo "po/tavrin.pot is out of date with the sources (run scripts/update-translations.sh):" >&2
  cat "$work/template.diff" >&2
  status=1
fi

for po in po/*.po; do
  if ! msgfmt --check --output-file=/dev/null "$po"; then
    echo "$po: msgfmt --check fails" >&2
    status=1
  fi
  # "16 translated messages, 1 fuzzy translation, 2 untranslated messages."
  statistics="$(LC_ALL=C msgfmt --statistics --output-file=/dev/null "$po" 2>&1)"
  if [[ "$statistics" == *fuzzy* || "$statistics" == *untranslated* ]]; then
    echo "$po: $statistics" >&2
    status=1
  fi
  if ! msgcmp "$po" "$work/tavrin.pot"; then
    echo "$po: texts of the sources have no translation (run scripts/update-translations.sh)" >&2
    status=1
  fi
done

[ "$status" -eq 0 ] && echo "Translations: $(ls po/*.po | wc -l) language(s) complete, template up to date."
exit "$status"
