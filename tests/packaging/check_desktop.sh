#!/usr/bin/env bash
# The desktop sees the installed suite: every entry validates and starts a
# program of the suite; the MIME types Kalvero's entry opens are the ones the
# suite's shared-mime-info file defines, each named and globbed as any other
# definition on this system has it (no second type for the same files); a
# database of the freedesktop.org types and the suite's tells a session and a
# VCD by name; the demo launchers run their programs on the simulated probe.
# Usage: check_desktop.sh BUILD_DIR
set -uo pipefail
source "$(dirname "$0")/common.sh"
install_suite "$1"
apps=$prefix/share/applications
mime_xml=$prefix/share/mime/packages/kalvero.xml
[ -f "$mime_xml" ] || fail "not installed: share/mime/packages/kalvero.xml"

desktop-file-validate "$apps"/*.desktop || fail "desktop-file-validate"
appstreamcli validate --no-net "$prefix/share/metainfo/org.kalvero.Kalvero.metainfo.xml" >/dev/null ||
  fail "appstreamcli validate"

# Exec names a program the suite installs, by name (the desktop finds it on PATH).
for entry in "$apps"/*.desktop; do
  command=$(sed -n 's/^Exec=\([^ ]*\).*/\1/p' "$entry")
  [ -x "$prefix/bin/$command" ] || fail "$(basename "$entry"): Exec runs $command, not a program of the suite"
done

# name:glob lines of a shared-mime-info file.
types_of() { sed -n 's/.*<mime-type type="\([^"]*\)".*/\1/p' "$1" | sort -u; }
globs_of() {
  awk -F'"' '/<mime-type type=/{t=$2} /<glob pattern=/{print t ":" $2}' "$1" | sort -u
}
declared=$(sed -n 's/^MimeType=//p' "$apps/org.kalvero.Kalvero.desktop" | tr ';' '\n' | sed '/^$/d' | sort -u)
expect_eq "Kalvero's MimeType against kalvero.xml" "$declared" "$(types_of "$mime_xml")"
for entry in "$apps"/*.desktop; do
  [ "$(basename "$entry")" == org.kalvero.Kalvero.desktop ] && continue
  grep -q '^MimeType=' "$entry" && fail "$(basename "$entry") claims file types: it opens no file"
done
# Where the system defines a type of ours (libsigrok, GTKWave), it gives the
# same globs; no glob of ours belongs to another type of the system.
for line in $(globs_of "$mime_xml"); do
  type=${line%%:*} glob=${line#*:}
  for system_file in /usr/share/mime/packages/*.xml; do
    [ "$system_file" -ef "$mime_xml" ] && continue
    for other in $(globs_of "$system_file" | grep -F ":$glob" | grep -v "^$type:"); do
      [ "${other#*:}" == "$glob" ] && fail "$glob is ${other%%:*} in $system_file, $type in kalvero.xml"
    done
    if types_of "$system_file" | grep -qx "$type"; then
      expect_eq "$type's globs in $system_file" "$(globs_of "$system_file" | grep "^$type:")" \
        "$(globs_of "$mime_xml" | grep "^$type:")"
    fi
  done
done

# The types as a desktop resolves them, from the base types and ours alone:
# without kalvero.xml the same files are text and a zip.
db=$work/mime/share
mkdir -p "$db/mime/packages" "$work/files"
cp /usr/share/mime/packages/freedesktop.org.xml "$db/mime/packages/"
printf '$timescale 1 us $end\n$enddefinitions $end\n#0\n' >"$work/files/trace.vcd"
printf 'PK\003\004' >"$work/files/session.sr"
head -c 64 /dev/zero >>"$work/files/session.sr"
content_type() {
  XDG_DATA_HOME=$work/none XDG_DATA_DIRS=$db gio info -a standard::content-type "$work/files/$1" |
    sed -n 's/.*standard::content-type: //p'
}
update-mime-database "$db/mime" 2>/dev/null
expect_eq "trace.vcd without kalvero.xml" "$(content_type trace.vcd)" text/plain
expect_eq "session.sr without kalvero.xml" "$(content_type session.sr)" application/zip
cp "$mime_xml" "$db/mime/packages/"
update-mime-database "$db/mime" 2>/dev/null
expect_eq "trace.vcd" "$(content_type trace.vcd)" application/vnd.gtkwave-vcd
expect_eq "session.sr" "$(content_type session.sr)" application/vnd.sigrok.session

# The demo launchers, started as a desktop does: by name on PATH from any
# folder, and through a link to them, whatever LA_LPT1 said before (a port
# that does not exist, on which the programs themselves fail).
mkdir -p "$work/run" "$work/links"
printf 'key X alt\n' >"$work/kalvero-script"
printf 'type 1\nkey Enter\ntype 6\nkey Enter\ntype 0\nkey Enter\n' >"$work/ronsel-script"
ln -s "$prefix/bin/kalvero-demo" "$work/links/kalvero-demo"
# run PROGRAM: its exit status in $rc, standard output in $out.
run() {
  out=$(cd "$work/run" && env -u XDG_CONFIG_HOME HOME="$work/run" PATH="$prefix/bin:/usr/bin:/bin" \
    LA_VIDEO=headless LA_CLOCK=virtual LA_LPT1=/dev/nonexistent LA_SCRIPT="$work/${2}-script" \
    timeout 60 "$1" 2>"$work/err")
  rc=$?
}
banner=$'\nKalvero v2.00 - four-channel logic analyser'
for launcher in kalvero-demo "$work/links/kalvero-demo"; do
  run "$launcher" kalvero
  expect_eq "$launcher: exit" "$rc" 0
  expect_eq "$launcher: output" "$out" "$banner"$'\nExit'
done
run ronsel-demo ronsel
expect_eq "ronsel-demo: exit" "$rc" 0
expect_eq "ronsel-demo: output" "$out" ""
for program in kalvero ronsel; do
  run "$program" "$program"
  [ "$rc" -eq 0 ] && fail "$program on LA_LPT1=/dev/nonexistent ran: the demo checks above prove nothing"
done
finish "desktop"
