#!/bin/sh
# Makes the message template po/tabelko.pot from the one table of texts
# (platform/texts.cpp, every text marked N_) and brings each catalog of
# po/LINGUAS up to it.  Run it after adding or changing a text, then give
# the new and changed entries of each catalog their wording.
#   po/update.sh            update the template and the catalogs
#   po/update.sh --check    only say whether the template is current
set -eu
cd "$(dirname "$0")/.."
export LC_ALL=C.UTF-8
template=$(mktemp)
trap 'rm -f "$template" "$template.log"' EXIT
# Japanese is the program's own language, so every msgid is non-ASCII; the
# tool's warning about that is kept quiet, its errors are not.
if ! xgettext --language=C++ --from-code=UTF-8 --keyword= --keyword=N_ --add-location=file \
  --package-name=Tabelko --msgid-bugs-address= -o "$template" platform/texts.cpp 2>"$template.log"; then
  cat "$template.log" >&2
  exit 1
fi
# The template holds no date, so that it changes only with the texts.
sed -i -e '/^"POT-Creation-Date:/d' -e 's/charset=CHARSET/charset=UTF-8/' \
  -e '1,4c # The texts of Tabelko, made from platform/texts.cpp by po/update.sh.' "$template"
if [ "${1:-}" = "--check" ]; then
  if ! cmp -s "$template" po/tabelko.pot; then
    echo "po/tabelko.pot is not current: run po/update.sh" >&2
    diff -u po/tabelko.pot "$template" >&2 || true
    exit 1
  fi
  exit 0
fi
cp "$template" po/tabelko.pot
for lang in $(cat po/LINGUAS); do
  msgmerge --quiet --update --backup=none --no-fuzzy-matching --add-location=file "po/$lang.po" po/tabelko.pot
done
