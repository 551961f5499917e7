#!/usr/bin/env bash
# scripts/install-deps against stand-ins for dpkg-query, apt-get and sudo:
# nothing of apt is run when every package is there; another package manager
# holding the locks is waited for, with a message naming it, up to the limit;
# any other failure of apt-get ends it at once.
# Usage: check_install_deps.sh SOURCE_DIR
set -uo pipefail
source "$(dirname "$0")/common.sh"
install_deps=$1/scripts/install-deps
fake=$work/bin
mkdir -p "$fake"

# dpkg-query: every package is installed but those in $work/missing.
cat >"$fake/dpkg-query" <<'EOF'
#!/usr/bin/env bash
package=${!#}
echo "$package" >>"$FAKE_DIR/queried"
grep -qx "$package" "$FAKE_DIR/missing" || printf 'install ok installed'
exit 0
EOF
# apt-get: each call logged; while $work/locked-updates counts down, an
# update finds the lists' lock held as apt says it.
cat >"$fake/apt-get" <<'EOF'
#!/usr/bin/env bash
echo "$*" >>"$FAKE_DIR/apt-calls"
if [[ " $* " == *" update "* ]]; then
  left=$(cat "$FAKE_DIR/locked-updates")
  if [ "$left" != 0 ]; then
    [ "$left" != always ] && echo $((left - 1)) >"$FAKE_DIR/locked-updates"
    echo "E: Could not get lock /var/lib/apt/lists/lock. It is held by process 4242 (unattended-upgr)" >&2
    echo "E: Unable to lock directory /var/lib/apt/lists/" >&2
    exit 100
  fi
fi
if [ -n "$FAKE_UNKNOWN" ] && [[ " $* " == *" install "* ]]; then
  echo "E: Unable to locate package jq" >&2
  exit 100
fi
exit 0
EOF
printf '#!/bin/sh\nexec "$@"\n' >"$fake/sudo"
chmod +x "$fake"/*

# run LOCKED_UPDATES MISSING...: install-deps with every package installed
# but MISSING; its status in $rc, its output in $out.
run() {
  local locked=$1
  shift
  rm -f "$work/queried" "$work/apt-calls"
  echo "$locked" >"$work/locked-updates"
  printf '%s\n' "$@" >"$work/missing"
  out=$(FAKE_DIR=$work FAKE_UNKNOWN=${UNKNOWN:-} PATH="$fake:$PATH" INSTALL_DEPS_RETRY_PAUSE=0 \
    INSTALL_DEPS_LOCK_WAIT=${LOCK_WAIT:-600} timeout 60 "$install_deps" 2>&1)
  rc=$?
}
calls() { [ -f "$work/apt-calls" ] && cat "$work/apt-calls"; }

# Every package there: no apt-get at all. The next issue's tests read
# their results with jq and sqlite3, so they are on the list.
run 0
expect_eq "all there: exit" "$rc" 0
expect_eq "all there: output" "$out" ""
expect_eq "all there: apt-get calls" "$(calls)" ""
for p in jq sqlite3; do
  grep -qx "$p" "$work/queried" || fail "install-deps does not install $p"
done

# Two updates find the lock held: one message naming the holder, then the
# install, which apt-get itself lets wait for the dpkg lock.
run 2 sqlite3
expect_eq "lock held: exit" "$rc" 0
grep -q "^install-deps: another package manager is at work (/var/lib/apt/lists/lock. It is held by process 4242 (unattended-upgr)); waiting up to [0-9]* s for it to finish$" <<<"$out" ||
  fail "lock held: no message saying what it waits for: [$out]"
expect_eq "lock held: messages" "$(grep -c 'waiting up to' <<<"$out")" 1
expect_eq "lock held: updates tried" "$(calls | grep -c ' update ')" 3
grep -qE '^-o DPkg::Lock::Timeout=[1-9][0-9]* install -y -qq --no-install-recommends sqlite3$' <<<"$(calls)" ||
  fail "lock held: install: [$(calls)]"

# A lock held past the limit: a message and a failure, nothing installed.
LOCK_WAIT=1 run always jq
expect_eq "lock never free: exit" "$rc" 1
grep -q "^install-deps: gave up after 1 s waiting for another package manager to finish (/var/lib/apt/lists/lock. It is held by process 4242 (unattended-upgr)); run make again when it is done$" <<<"$out" ||
  fail "lock never free: [$out]"
calls | grep -q ' install ' && fail "lock never free: installed anyway"

# Any other failure is not waited out.
UNKNOWN=yes run 0 jq
expect_eq "unknown package: exit" "$rc" 1
grep -q "Unable to locate package jq" <<<"$out" || fail "unknown package: [$out]"
expect_eq "unknown package: installs tried" "$(calls | grep -c ' install ')" 1
finish "install-deps"
