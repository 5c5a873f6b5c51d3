#!/usr/bin/env bash
# Runs a Windows program under Wine on an X display of its own (Xvfb), in a Wine prefix of its
# own (build/wine-desktop): the desktop and notification area that Wine's shell keeps belong to
# the display its first program had, so programs with windows must not share the prefix of
# those without. The server leaves with the program's last process, then the display goes.
# Usage: on_desktop.sh WINE_RUN PROGRAM.exe [ARGUMENTS...]
set -euo pipefail
wine_run=$1
shift
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
export VASK_WINEPREFIX=$root/build/wine-desktop VASK_WINE_PERSIST=1

exec 4>"$VASK_WINEPREFIX.run"
flock 4  # one program at a time: two displays would share one server
work=$(mktemp -d)
xvfb=
cleanup() {
  WINEPREFIX=$VASK_WINEPREFIX wineserver -w 2>/dev/null || true
  [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
# Xvfb names its display on descriptor 3 once it is ready.
mkfifo "$work/display"
Xvfb -displayfd 3 -nolisten tcp -screen 0 1024x768x24 3>"$work/display" 2>/dev/null 4>&- &
xvfb=$!
read -r number <"$work/display"
export DISPLAY=":$number"
"$wine_run" "$@" 4>&-
