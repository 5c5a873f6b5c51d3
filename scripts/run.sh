#!/usr/bin/env bash
# Builds vask-gateway and starts it on the simulated controller, with its data folder ./data
# (a fresh SlotIO.io and settings file are made there when missing; the gateway itself never
# creates SlotIO.io). Arguments are passed on, e.g. --port-offset 20000 or --no-address-wait;
# --backplane or --serial put a real device in the simulator's place.
# Ctrl-C ends it with code 0. With a display (DISPLAY or WAYLAND_DISPLAY) it opens its status
# window; without one, or with --headless, it runs headless with the log on standard output.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh
cmake --preset default
cmake --build --preset default --target vask-gateway vask-slotio vask-client

data=./data
mkdir -p "$data"
[ -e "$data/SlotIO.io" ] || build/default/tools/slotio/vask-slotio init "$data/SlotIO.io"
[ -e "$data/settings.reg" ] ||
  printf '[HKEY_LOCAL_MACHINE\\TOVREN\\VASK]\n"AutoConfig"=dword:00000000\n' >"$data/settings.reg"

exec build/default/app/vask-gateway --simulate --data-dir "$data" "$@"
