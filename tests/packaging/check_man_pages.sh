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
# The lists the build makes from the programs' tables: every protocol of
# kvtool's table in kalvero's DECODERS and in kvtool's -p, every simulated
# probe kvtool ports --help lists in both pages, and kalvero's page naming
# the sigrok: ports.
# Justified lines may hold runs of blanks: squeezed, as the words are what count.
shown_in() { LANG=C LC_ALL=C MANWIDTH=80 man -l "$man1/$1.1.gz" 2>/dev/null | col -bx | tr -s " "; }
kalvero_page=$(shown_in kalvero)
kvtool_page=$(shown_in kvtool)
protocols=$("$prefix/bin/kvtool" decode --help | sed -n '/^Lines A-D and options:/,$s/^  \([^ ]*\) .*/\1/p')
[ -n "$protocols" ] || fail "kvtool decode --help lists no protocol"
for protocol in $protocols; do
  grep -q "(kvtool decode -p $protocol[,)]" <<<"$kalvero_page" || fail "kalvero's DECODERS lacks $protocol"
done
# The list may begin a line of its own: the synopsis is read as one line.
synopsis=$(tr '\n' ' ' <<<"$kvtool_page" | tr -s ' ' | grep -o 'decode \[-p [^]]*\]' | head -1 | sed 's/^decode \[-p //; s/\]$//' | tr '|' ' ' | tr -s ' ')
expect_eq "kvtool(1)'s decode -p" "$synopsis" "$(echo $protocols)"
scenes=$("$prefix/bin/kvtool" ports --help | sed -n 's/^  \(sim:[^ ]*\).*/\1/p')
[ -n "$scenes" ] || fail "kvtool ports --help lists no simulated probe"
for scene in $scenes; do
  for page in kalvero kvtool; do
    page_text=${page}_page
    grep -qxF " $scene" <<<"${!page_text}" || fail "$page's SIMULATED PROBES lacks $scene"
  done
done
grep -qF 'sigrok:DRIVER[:KEY=VALUE...]' <<<"$kalvero_page" || fail "kalvero's page names no sigrok: port"
finish "man page"
