#!/usr/bin/env bash
# Runs a Windows program under Wine in this checkout's own prefix, build/wine, which the first
# run makes, quietly: no dialogs, no Mono or Gecko downloads. A wineserver that stays a minute
# after the last program serves the runs in between: about 0.1 s a run instead of 3 s.
# wine-run.sh --prefix makes the prefix and prints its path. VASK_WINEPREFIX names another
# prefix, VASK_WINE_PERSIST another time for the server to stay (seconds).
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
export WINEPREFIX=${VASK_WINEPREFIX:-$root/build/wine}
export WINEDEBUG=${WINEDEBUG:--all}  # also keeps /usr/bin/wine from asking for 32-bit Wine
export WINEDLLOVERRIDES="mscoree,mshtml=${WINEDLLOVERRIDES:+;$WINEDLLOVERRIDES}"

make_prefix() {
  mkdir -p "$root/build"
  exec 9>"$WINEPREFIX.lock"
  flock 9
  if [ ! -f "$WINEPREFIX/.ready" ]; then
    # No display: the first start would show a progress window. The wineserver writes the
    # registry out when it ends; -w waits for that.
    (exec 9>&-; DISPLAY='' wineboot --init && wineserver -w) </dev/null >/dev/null 2>&1
    touch "$WINEPREFIX/.ready"
  fi
  exec 9>&-
}

# A new wineserver and the session's own processes (services, devices) that the first program
# starts: they stay while the server stays, so they get no output of ours, which would keep
# ctest waiting for its pipes to close. wineserver exits 2 when one already runs.
start_session() {
  exec 9>"$WINEPREFIX.lock"
  flock 9
  if wineserver -p"${VASK_WINE_PERSIST:-60}"; then wineboot; fi </dev/null >/dev/null 2>&1 9>&-
  exec 9>&-
}

[ -f "$WINEPREFIX/.ready" ] || make_prefix
if [ "${1:-}" = --prefix ]; then
  echo "$WINEPREFIX"
  exit 0
fi
start_session
exec wine "$@"
