#!/usr/bin/env bash
# The Debian package as `make deb` makes it is lintian-clean (no error, no
# warning, and none of the informational tags of hardening, unstripped or
# left-over sections), of the build's version in its control file and in its
# changelog, and its programs carry the hardening of dpkg-buildflags: relro,
# bind-now, the stack protector and fortified libc calls.
# Usage: check_package.sh BUILD_DIR VERSION
set -uo pipefail
source "$(dirname "$0")/common.sh"
version=$2
build_package "$1"

# Lintian says so on standard error when it runs as root; that is not a tag.
# Lintian leaves a scratch file of its own behind (mldbm-elf-*): its TMPDIR
# is a folder of this check's.
mkdir -p "$work/lintian-tmp"
tags=$(TMPDIR=$work/lintian-tmp lintian --tag-display-limit 0 --display-info "$deb" 2>"$work/lintian-err")
other=$(grep -v "running with root privileges" "$work/lintian-err")
[ -z "$other" ] || fail "lintian: $other"
bad=$(grep -E '^(E|W): |^I: [^ ]+ (hardening-|binary-has-unneeded-section|unstripped-)' <<<"$tags")
[ -z "$bad" ] || fail "lintian:"$'\n'"$bad"

expect_eq "package version" "$(dpkg-deb -f "$deb" Version)" "$version"
dpkg-deb -x "$deb" "$work/root"
doc=$work/root/usr/share/doc/kalvero
expect_eq "changelog's newest version" "$(zcat "$doc/changelog.gz" | head -1 | sed 's/^kalvero (\([^)]*\)).*/\1/')" "$version"
expect_eq "copyright format" "$(head -1 "$doc/copyright")" \
  "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/"

# What links libsigrok (GPL-3.0-or-later) is a combined work under that
# licence: the copyright names each such file of the package in a stanza of
# its own licence, whose text is the system's copy. The programs do not link
# it (they load the module), so theirs stays the suite's.
grep -qx ' On Debian systems, the complete text of the GNU General Public License' "$doc/copyright" &&
  grep -q '"/usr/share/common-licenses/GPL-3"' "$doc/copyright" ||
  fail "copyright: no GPL-3+ licence referring to /usr/share/common-licenses/GPL-3"
linked=0
while IFS= read -r -d '' object; do
  readelf -dW "$object" 2>/dev/null | grep -q 'NEEDED.*\[libsigrok' || continue
  linked=$((linked + 1))
  installed=/${object#"$work/root/"}
  [[ $installed == /usr/bin/* ]] && fail "$installed links libsigrok: the programs load it as a module"
  stanza=$(awk -v RS= -v path="$installed" 'index($0, path)' "$doc/copyright")
  grep -qx 'License: GPL-3+' <<<"$stanza" ||
    fail "copyright: $installed links libsigrok, but no stanza naming it has License: GPL-3+"
done < <(find "$work/root" -type f \( -name '*.so' -o -perm -u+x \) -print0)
expect_eq "files of the package that link libsigrok" "$linked" 1

# The description says what the suite does now: every protocol of the
# decoder (as kalvero(1) lists them, from the table), the USB analysers, the
# simulated probes.
description=$(dpkg-deb -f "$deb" Description | tr '\n' ' ' | tr -s ' ')
decoders=$(zcat "$work/root/usr/share/man/man1/kalvero.1.gz" |
  sed -n '/^\.SH DECODERS/,/^\.SH /{/^\.TP/{n;s/^\.B //p}}' |
  perl -CS -pe 's/\\\[u([0-9A-F]{4})\]/chr(hex($1))/ge')
[ -n "$decoders" ] || fail "kalvero(1) lists no decoder"
while IFS= read -r decoder; do
  grep -qF "$decoder" <<<"$description" || fail "the package's description does not name $decoder"
done <<<"$decoders"
for words in libsigrok "Simulated probes"; do
  grep -qF "$words" <<<"$description" || fail "the package's description does not say \"$words\""
done

for program in kalvero ronsel kvtool; do
  file=$work/root/usr/bin/$program
  file -b "$file" | grep -q ', stripped' || fail "$program is not stripped"
  readelf -SW "$file" | grep -qE ' \.(comment|debug_[a-z]+) ' && fail "$program keeps .comment or debug sections"
  readelf -lW "$file" | grep -q GNU_RELRO || fail "$program: no relro"
  readelf -dW "$file" | grep -q 'FLAGS.*BIND_NOW\|FLAGS_1.*NOW' || fail "$program: not bound now"
  symbols=$(readelf -W --dyn-syms "$file")
  grep -q '__stack_chk_fail' <<<"$symbols" || fail "$program: no stack protector"
  grep -qE '__[a-z]+_chk@' <<<"$symbols" || fail "$program: no fortified calls"
done
module=$work/root/usr/lib/kalvero/modules/kalvero-sigrok.so
[ -f "$module" ] || fail "no libsigrok module in the package"
readelf -dW "$module" | grep -q 'FLAGS.*BIND_NOW\|FLAGS_1.*NOW' || fail "the libsigrok module: not bound now"
# The packaged kvtool finds the packaged module from its own place.
samples=$("$work/root/usr/bin/kvtool" record --port sigrok:demo:pattern=incremental --rate 1000000 \
  --samples 4 - 2>&1 | od -An -tx1 | tr -d ' \n')
expect_eq "packaged kvtool on the demo device" "$samples" "00010203"
finish "package"
