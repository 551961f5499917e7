#!/usr/bin/env bash
# The installed man pages print cleanly in any locale: no troff warning in the
# C locale (ASCII), Latin-1 or UTF-8; the Russian words shown as they are on a
# UTF-8 terminal and transliterated, not dropped or turned into "?", on one
# without Cyrillic.
# Usage: check_man_pages.sh BUILD_DIR
set -uo pipefail
source "$(dirname "$0")/common.sh"
install_suite "$1"
man1=$prefix/share/man/man1

for page in kalvero ronsel kvtool kalvero-demo ronsel-demo; do
  file=$man1/$page.1.gz
  [ -e "$file" ] || { fail "$page: not installed"; continue; }
  # The page itself is ASCII, so no reader has to guess its encoding.
  zcat "$file" | LC_ALL=C grep -nP '[^\x00-\x7f]' >/dev/null && fail "$page: bytes outside ASCII"
  for locale in C C.UTF-8; do
    warnings=$(LANG=$locale LC_ALL=$locale MANWIDTH=80 man --warnings -l "$file" 2>&1 >/dev/null)
    [ -z "$warnings" ] || fail "$page under $locale: $warnings"
  done
  for device in ascii latin1 utf8; do
    warnings=$(zcat "$file" | groff -man -T$device -ww -z 2>&1)
    [ -z "$warnings" ] || fail "$page on groff -T$device: $warnings"
  done
  LANG=C LC_ALL=C MANWIDTH=80 man -l "$file" 2>/dev/null | grep -q "EXIT STATUS" || fail "$page does not render"
done

# The Russian texts: the page, the words as UTF-8 shows them and as ASCII
# does ("_" for a blank).
while read -r page utf8 ascii; do
  utf8=${utf8//_/ } ascii=${ascii//_/ }
  shown=$(LANG=C.UTF-8 LC_ALL=C.UTF-8 MANWIDTH=80 man -l "$man1/$page.1.gz" 2>/dev/null | col -b)
  grep -qF "\"$utf8\"" <<<"$shown" || fail "$page in UTF-8 lacks \"$utf8\""
  shown=$(LANG=C LC_ALL=C MANWIDTH=80 man -l "$man1/$page.1.gz" 2>/dev/null | col -b)
  grep -qF "\"$ascii\"" <<<"$shown" || fail "$page in the C locale lacks \"$ascii\""
done <<'PAGES'
kvtool Запись Zapis'
kalvero Выход Vykhod
kalvero Опция_неизвестна Optsiya_neizvestna
PAGES
finish "man page"
