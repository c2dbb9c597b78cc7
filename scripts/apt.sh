# SPDX-License-Identifier: GPL-3.0-or-later
# Sourced by the scripts that install packages. apt_get runs apt-get and waits for the package lock
# when another process holds it (on a fresh machine an automatic update often does) instead of failing:
# dpkg's lock through apt's own timeout, the package lists' lock (which that timeout does not cover)
# by trying again.
apt_get() {
  local err tries=0
  err=$(mktemp)
  until apt-get -o DPkg::Lock::Timeout=900 "$@" 2>"$err"; do
    if grep -q -e 'Could not get lock' -e 'Unable to lock' "$err" && [ "$tries" -lt 180 ]; then
      [ "$tries" -eq 0 ] && echo "apt-get: another process holds the package lock; waiting for it" >&2
      tries=$((tries + 1))
      sleep 5
      continue
    fi
    cat "$err" >&2
    rm -f "$err"
    return 1
  done
  cat "$err" >&2
  rm -f "$err"
}
