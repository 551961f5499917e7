#!/usr/bin/env bash
# Installs the built programs into a temporary prefix (and a Debian package
# into a temporary folder) and uses them as a new user would: the installed
# default configuration, the user's own, the settings in the user's folder,
# the environment unset or odd, the man pages, desktop entries and metainfo.
# Usage: check_install.sh BUILD_DIR
set -uo pipefail
build=$1
# Its real path: the programs name files by theirs (TMPDIR may be a link).
work=$(realpath "$(mktemp -d -t kalvero-install-XXXXXX)")
chmod 755 "$work"
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
expect_eq() { [ "$2" == "$3" ] || fail "$1: expected [$3], got [$2]"; }

prefix=$work/prefix
cmake --install "$build" --prefix "$prefix" >/dev/null || { echo "FAIL: install"; exit 1; }
for f in bin/kalvero bin/ronsel bin/kvtool bin/kalvero-demo bin/ronsel-demo share/kalvero/kalvero.cfg \
         share/man/man1/kalvero.1.gz share/man/man1/ronsel.1.gz share/man/man1/kvtool.1.gz \
         share/applications/org.kalvero.Kalvero.desktop share/applications/org.kalvero.Kalvero.Demo.desktop \
         share/applications/org.kalvero.Ronsel.desktop share/applications/org.kalvero.Ronsel.Demo.desktop \
         share/icons/hicolor/64x64/apps/kalvero.png share/icons/hicolor/256x256/apps/kalvero.png \
         share/metainfo/org.kalvero.Kalvero.metainfo.xml share/mime/packages/kalvero.xml \
         share/doc/kalvero/copyright share/doc/kalvero/changelog.gz; do
  [ -e "$prefix/$f" ] || fail "not installed: $f"
done

# Runs the installed kalvero headless on the simulated probe, from a folder
# of its own, with the environment given as NAME=VALUE (or -u NAME) arguments.
run_kalvero() {
  local dir=$work/run-$RANDOM
  mkdir -p "$dir"
  printf 'key X alt\n' >"$dir/script"
  (cd "$dir" && env -u XDG_CONFIG_HOME -u HOME LA_VIDEO=headless LA_CLOCK=virtual LA_LPT1=sim:demo \
     LA_SCRIPT="$dir/script" "$@" "$prefix/bin/kalvero" >"$work/out" 2>"$work/err")
  echo $? >"$work/rc"
}
banner=$'\nKalvero v2.00 - four-channel logic analyser'

# No kalvero.cfg beside the program: the installed default, and kalvero.dat
# in the user's folder, made private.
home=$work/home
mkdir -p "$home"
run_kalvero HOME="$home"
expect_eq "installed default: exit" "$(cat "$work/rc")" 0
expect_eq "installed default: output" "$(cat "$work/out")" "$banner"$'\nExit'
expect_eq "kalvero.dat size" "$(stat -c %s "$home/.config/kalvero/kalvero.dat" 2>/dev/null)" 70
expect_eq "config folder mode" "$(stat -c %a "$home/.config/kalvero" 2>/dev/null)" 700
[ -e "$prefix/bin/kalvero.dat" ] && fail "kalvero.dat written beside the installed program"

# The user's own kalvero.cfg in $XDG_CONFIG_HOME wins over the default: one
# with an error shows that it is the one read, a good one keeps kalvero.dat.
xdg=$work/xdg
mkdir -p "$xdg/kalvero"
printf 'INPORT=LPT1\nOUTPORT=LPT1\nMISTAKE=1\n' >"$xdg/kalvero/kalvero.cfg"
run_kalvero HOME="$home" XDG_CONFIG_HOME="$xdg"
expect_eq "user's cfg: exit" "$(cat "$work/rc")" 1
expect_eq "user's cfg: output" "$(cat "$work/out")" "$banner"$'\nError in kalvero.cfg line 3:\nMISTAKE=1'
printf 'INPORT=LPT1\nOUTPORT=LPT1\nCHANNELS=2\n' >"$xdg/kalvero/kalvero.cfg"
run_kalvero HOME="$home" XDG_CONFIG_HOME="$xdg"
expect_eq "user's cfg: exit" "$(cat "$work/rc")" 0
[ -f "$xdg/kalvero/kalvero.dat" ] || fail "kalvero.dat not in \$XDG_CONFIG_HOME/kalvero"

# A relative XDG_CONFIG_HOME is ignored: HOME's folder is used.
run_kalvero HOME="$home" XDG_CONFIG_HOME=relative/xdg
expect_eq "relative XDG: exit" "$(cat "$work/rc")" 0
ls "$work"/run-*/relative >/dev/null 2>&1 && fail "a relative XDG_CONFIG_HOME was used"

# Neither HOME nor XDG_CONFIG_HOME: the default is read, the settings stay in memory.
run_kalvero
expect_eq "no HOME: exit" "$(cat "$work/rc")" 0
grep -q "the settings are kept in memory only" "$work/err" || fail "no HOME: $(cat "$work/err")"

# The config folder is a file: the default is read, nothing replaces the file.
fhome=$work/filehome
mkdir -p "$fhome/.config"
echo keep >"$fhome/.config/kalvero"
run_kalvero HOME="$fhome"
expect_eq "folder is a file: exit" "$(cat "$work/rc")" 0
expect_eq "folder is a file: kept" "$(cat "$fhome/.config/kalvero")" keep

# An installed default the user may not read: the documented message, exit 1,
# and standard error names each path tried.
chmod 000 "$prefix/share/kalvero/kalvero.cfg"
as_user=()
if [ "$(id -u)" -eq 0 ]; then as_user=(setpriv --reuid=65534 --regid=65534 --clear-groups); fi
mkdir -p "$work/nobody" && chmod 777 "$work/nobody"
(cd "$work/nobody" && env -u XDG_CONFIG_HOME HOME="$work/nobody" LA_VIDEO=headless LA_LPT1=sim:demo \
   "${as_user[@]}" "$prefix/bin/kalvero" >"$work/out" 2>"$work/err")
expect_eq "unreadable default: exit" "$?" 1
expect_eq "unreadable default: output" "$(cat "$work/out")" "$banner"$'\nError open kalvero.cfg'
grep -q "$prefix/share/kalvero/kalvero.cfg (Permission denied)" "$work/err" ||
  fail "unreadable default: $(cat "$work/err")"
chmod 644 "$prefix/share/kalvero/kalvero.cfg"

# The newcomer's path: a PC without a parallel port opens a sigrok session
# from the desktop (the entry's Exec line, %f the file) with the installed
# kalvero.cfg as it is (INPORT=LPT1) and no LA_ variable. The configuration's
# texts go to standard error, the capture opens: its screen is the one the
# same file gives with a probe there, and not the empty one. (A machine that
# has LPT1 is left alone: the test must not open a real port.)
if [ -e /proc/sys/dev/parport/parport0 ]; then
  echo "this machine has a parallel port: the opening without a probe is not tried"
else
  capture=$(cd "$(dirname "$0")/../captures" && pwd)/spi_mode0_byte35.sr
  exec_line=$(sed -n 's/^Exec=//p' "$prefix/share/applications/org.kalvero.Kalvero.desktop")
  newcomer=$work/newcomer
  mkdir -p "$newcomer/home"
  # run_shot NAME [LA_LPT1=...] [FILE]: a shot of the start screen as NAME.png.
  run_shot() {
    local name=$1 port=$2 file=${3:-}
    printf 'shot %s\nkey X alt\n' "$newcomer/$name.png" >"$newcomer/script-$name"
    local command=${exec_line//%f/$file}
    (cd "$newcomer" && env -u XDG_CONFIG_HOME -u LA_LPT1 HOME="$newcomer/home" \
       PATH="$prefix/bin:/usr/bin:/bin" LA_VIDEO=headless LA_CLOCK=virtual \
       LA_SCRIPT="$newcomer/script-$name" $port $command >"$work/out" 2>"$work/err")
    echo $? >"$work/rc"
  }
  run_shot viewer "" "$capture"
  expect_eq "opened without a port: exit" "$(cat "$work/rc")" 0
  expect_eq "opened without a port: output" "$(cat "$work/out")" "$banner"$'\nExit'
  grep -q "^Port not found$" "$work/err" || fail "opened without a port: $(cat "$work/err")"
  grep -q "^Error: Hardware port not defined!$" "$work/err" ||
    fail "opened without a port: $(cat "$work/err")"
  [ -f "$newcomer/home/.config/kalvero/kalvero.dat" ] ||
    fail "opened without a port: kalvero.dat not in the user's folder"
  run_shot probe LA_LPT1=sim:demo "$capture"
  run_shot empty LA_LPT1=sim:demo
  cmp -s "$newcomer/viewer.png" "$newcomer/probe.png" ||
    fail "opened without a port: the screen is not the capture's"
  cmp -s "$newcomer/viewer.png" "$newcomer/empty.png" &&
    fail "opened without a port: the screen shows no capture"
  # Without a file the start ends on the configuration, as always.
  run_shot nofile ""
  expect_eq "no port, no file: exit" "$(cat "$work/rc")" 1
  expect_eq "no port, no file: output" "$(cat "$work/out")" \
    "$banner"$'\nPort not found\nPort not found\nError: Hardware port not defined!'
fi

# The pages render without warnings; the entries and the metainfo validate.
for page in kalvero ronsel kvtool; do
  warnings=$(LC_ALL=C.UTF-8 man --warnings -E UTF-8 -l "$prefix/share/man/man1/$page.1.gz" 2>&1 >/dev/null)
  [ -z "$warnings" ] || fail "man $page: $warnings"
  LC_ALL=C.UTF-8 man -l "$prefix/share/man/man1/$page.1.gz" 2>/dev/null | grep -q "EXIT STATUS" ||
    fail "man $page does not render"
done
desktop-file-validate "$prefix"/share/applications/*.desktop || fail "desktop-file-validate"
appstreamcli validate --no-net "$prefix/share/metainfo/org.kalvero.Kalvero.metainfo.xml" >/dev/null ||
  fail "appstreamcli validate"

# DESTDIR stages an install under another root.
DESTDIR=$work/stage cmake --install "$build" --prefix /usr >/dev/null
[ -x "$work/stage/usr/bin/kalvero" ] || fail "DESTDIR not honoured"

# The installed kvtool finds the installed libsigrok module from its own
# place; without the module, a sigrok: port is refused naming what is missing.
record_demo() {
  "$prefix/bin/kvtool" record --port sigrok:demo:pattern=incremental --rate 1000000 --samples 4 - \
    2>"$work/err" | od -An -tx1 | tr -d ' \n'
}
expect_eq "installed kvtool on the demo device" "$(record_demo)" "00010203"
# The form the installed kalvero.cfg and the man page give for a USB
# analyser works with the file as it is: its LPT1 mapped to the demo device.
run_kalvero HOME="$home" LA_LPT1=sigrok:demo
expect_eq "kalvero on LA_LPT1=sigrok:demo: exit" "$(cat "$work/rc")" 0
expect_eq "kalvero on LA_LPT1=sigrok:demo: output" "$(cat "$work/out")" "$banner"$'\nExit'
grep -q "^;  LA_LPT1=sigrok:demo kalvero$" "$prefix/share/kalvero/kalvero.cfg" ||
  fail "the installed kalvero.cfg does not give LA_LPT1=sigrok:demo"
module=$(find "$prefix" -name kalvero-sigrok.so)
if [ -n "$module" ]; then
  mv "$module" "$module.away"
  expect_eq "kvtool without the module: nothing recorded" "$(record_demo)" ""
  grep -q "^kvtool: sigrok:demo.*need libsigrok, which could not be loaded" "$work/err" ||
    fail "kvtool without the module: $(cat "$work/err")"
  mv "$module.away" "$module"
else
  fail "not installed: the libsigrok module"
fi

# The Debian package: the programs, pages, entries, and the libraries they link.
cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/deb" >/dev/null || fail "cpack"
deb=$(ls "$work"/deb/*.deb 2>/dev/null | head -1)
if [ -n "$deb" ]; then
  info=$(dpkg-deb --info "$deb")
  contents=$(dpkg-deb --contents "$deb")
  for dep in libsdl2-2.0-0 libpng16-16 libzip4 libsigrok4 libc6; do
    grep -q "Depends:.*$dep" <<<"$info" || fail "package does not depend on $dep"
  done
  for f in ./usr/bin/kalvero ./usr/bin/ronsel ./usr/bin/kvtool ./usr/share/man/man1/kalvero.1.gz \
           ./usr/share/man/man1/ronsel.1.gz ./usr/share/applications/org.kalvero.Kalvero.desktop \
           ./usr/share/applications/org.kalvero.Kalvero.Demo.desktop ./usr/share/kalvero/kalvero.cfg \
           ./usr/share/metainfo/org.kalvero.Kalvero.metainfo.xml ./usr/share/icons/hicolor/64x64/apps/kalvero.png \
           ./usr/bin/kalvero-demo ./usr/share/mime/packages/kalvero.xml ./usr/share/doc/kalvero/changelog.gz; do
    grep -q " $f\$" <<<"$contents" || fail "package lacks $f"
  done
else
  fail "no package made"
fi

[ "$failures" -eq 0 ] && echo "install checks passed"
exit $((failures > 0))
