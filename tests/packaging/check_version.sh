#!/usr/bin/env bash
# One version throughout: kvtool --version and -V, the analyser's banner, the
# man pages' .TH lines, the metainfo's release all give the build's version,
# and the pages and the metainfo the same release date.
# Usage: check_version.sh BUILD_DIR VERSION
set -uo pipefail
source "$(dirname "$0")/common.sh"
version=$2
install_suite "$1"

for option in --version -V; do
  out=$("$prefix/bin/kvtool" "$option" 2>"$work/err")
  expect_eq "kvtool $option: exit" "$?" 0
  expect_eq "kvtool $option" "$out" "kvtool $version"
  expect_eq "kvtool $option: standard error" "$(cat "$work/err")" ""
done
"$prefix/bin/kvtool" --help | grep -q -- "--version (-V)" || fail "kvtool --help does not name --version"

# The analyser's banner: the version with two digits after the point.
IFS=. read -r major minor patch <<<"$version"
printf 'key X alt\n' >"$work/script"
out=$(cd "$work" && env -u XDG_CONFIG_HOME HOME="$work" LA_VIDEO=headless LA_CLOCK=virtual \
  LA_LPT1=sim:demo LA_SCRIPT="$work/script" "$prefix/bin/kalvero" 2>/dev/null)
grep -q "^Kalvero v$major\.$minor$patch - " <<<"$out" || fail "banner: [$out]"

metainfo=$prefix/share/metainfo/org.kalvero.Kalvero.metainfo.xml
release=$(sed -n 's/.*<release version="\([^"]*\)" date="\([^"]*\)".*/\1 \2/p' "$metainfo" | head -1)
expect_eq "metainfo release version" "${release% *}" "$version"
for page in kalvero ronsel kvtool; do
  th=$(zcat "$prefix/share/man/man1/$page.1.gz" | grep '^\.TH ')
  expect_eq "$page .TH" "$th" ".TH ${page^^} 1 \"${release#* }\" \"Kalvero $version\" \"User Commands\""
done
zcat "$prefix/share/man/man1/kvtool.1.gz" | grep -q 'kvtool \\-\\-version' || fail "kvtool(1) does not name --version"
finish "version"
