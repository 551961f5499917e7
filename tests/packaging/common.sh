# Sourced by the packaging checks: a temporary folder removed at exit, the
# failure count, and the suite installed into a prefix of that folder.
# Its real path: the programs name files by theirs (TMPDIR may be a link).
work=$(realpath "$(mktemp -d -t kalvero-packaging-XXXXXX)")
chmod 755 "$work"
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
expect_eq() { [ "$2" == "$3" ] || fail "$1: expected [$3], got [$2]"; }
# Ends the check: its verdict as the exit status.
finish() {
  [ "$failures" -eq 0 ] && echo "$1 checks passed"
  exit $((failures > 0))
}
# install_suite BUILD_DIR: installs into $work/prefix (prefix=...).
install_suite() {
  prefix=$work/prefix
  cmake --install "$1" --prefix "$prefix" >/dev/null || { echo "FAIL: install"; exit 1; }
}
# build_package BUILD_DIR: the Debian package as `make deb` makes it, into
# $work/deb (deb=its path).
build_package() {
  cpack -G DEB --config "$1/CPackConfig.cmake" -B "$work/deb" >"$work/cpack.log" 2>&1 ||
    { echo "FAIL: cpack"; cat "$work/cpack.log"; exit 1; }
  deb=$(ls "$work"/deb/*.deb 2>/dev/null | head -1)
  [ -n "$deb" ] || { echo "FAIL: no package made"; exit 1; }
}
