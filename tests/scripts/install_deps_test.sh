#!/usr/bin/env bash
# scripts/install-deps against a stand-in apt-get whose package lists' lock another process holds: it
# waits (saying so) and installs once the lock is free, and gives up with apt's own error when the lock
# stays held past its bound.
#
#   install_deps_test.sh SOURCE_DIR
set -uo pipefail
source_dir=${1:?usage: install_deps_test.sh SOURCE_DIR}
stubs=$(mktemp -d)
trap 'rm -rf "$stubs"' EXIT
problems=0

# Nothing installed, run as root; apt-get refuses the lists' lock for its first LOCKED calls.
cat >"$stubs/dpkg-query" <<'STUB'
#!/bin/sh
exit 1
STUB
cat >"$stubs/id" <<'STUB'
#!/bin/sh
echo 0
STUB
cat >"$stubs/apt-get" <<'STUB'
#!/bin/sh
calls=$(cat "$STUBS/calls" 2>/dev/null || echo 0)
echo $((calls + 1)) >"$STUBS/calls"
echo "$*" >>"$STUBS/log"
if [ "$calls" -lt "$LOCKED" ]; then
  echo "E: Could not get lock /var/lib/apt/lists/lock. It is held by process 4242 (apt-get)" >&2
  echo "E: Unable to lock directory /var/lib/apt/lists/" >&2
  exit 100
fi
exit 0
STUB
chmod +x "$stubs"/*

run() {
  rm -f "$stubs/calls" "$stubs/log"
  env PATH="$stubs:$PATH" STUBS="$stubs" LOCKED="$1" KV_APT_LOCK_WAIT="$2" KV_APT_LOCK_POLL=0.2 \
    "$source_dir/scripts/install-deps" 2>&1
}
check() {
  if [ "$2" != 1 ]; then
    echo "$1: failed:"
    echo "$3"
    problems=$((problems + 1))
  else
    echo "$1: ok"
  fi
}

out=$(run 3 60)
status=$?
ok=$([ $status -eq 0 ] &&
  grep -q "Waiting up to 60 s for the package manager's lock: Could not get lock /var/lib/apt/lists/lock" <<<"$out" &&
  [ "$(grep -c ' update ' "$stubs/log")" -eq 4 ] &&
  grep -q 'DPkg::Lock::Timeout=60 install .*tcl8.6-dev' "$stubs/log" && echo 1)
check "a lock released while waiting" "$ok" "$out"

start=$SECONDS
out=$(run 1000000 1)
status=$?
ok=$([ $status -eq 100 ] && [ $((SECONDS - start)) -lt 10 ] &&
  grep -q "E: Could not get lock" <<<"$out" &&
  grep -q "The package manager's lock was still held after 1 s" <<<"$out" &&
  ! grep -q ' install ' "$stubs/log" && echo 1)
check "a lock held past the wait" "$ok" "$out"

echo "install-deps: $problems problems"
[ $problems -eq 0 ]
