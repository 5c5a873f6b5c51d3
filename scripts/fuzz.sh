#!/usr/bin/env bash
# Runs one libFuzzer target for a number of seconds: scripts/fuzz.sh TARGET SECONDS [ARGS...]
# TARGET is a file name in fuzz/ without .cpp (backplane_requests, pass_through_frame,
# request_framing, slot_io_reader, settings_file, sim_file). The run starts from the seed
# corpus in fuzz/corpus/TARGET and keeps what it finds in build/fuzz/corpus/TARGET; a crash
# leaves its input in build/fuzz/findings/. The last line says how many inputs were run.
set -euo pipefail
cd "$(dirname "$0")/.."

if [ $# -lt 2 ]; then
  echo "usage: $0 TARGET SECONDS [libFuzzer options...]" >&2
  exit 2
fi
target=$1
seconds=$2
shift 2
[ -f "fuzz/$target.cpp" ] || { echo "$0: no fuzz target '$target' in fuzz/" >&2; exit 2; }

scripts/install-deps.sh
cmake --preset fuzz -DVASK_WERROR="${VASK_WERROR:-OFF}" >/dev/null
cmake --build --preset fuzz --target "fuzz_$target"

work=build/fuzz/corpus/$target
findings=build/fuzz/findings
mkdir -p "$work" "$findings"
log=$(mktemp)
trap 'rm -f "$log"' EXIT
status=0
"build/fuzz/fuzz/fuzz_$target" -max_total_time="$seconds" -timeout=10 -print_final_stats=1 \
  -artifact_prefix="$findings/$target-" "$@" "$work" "fuzz/corpus/$target" 2>"$log" || status=$?
grep -v '^#[0-9]' "$log" | tail -n 30 >&2
runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
echo "fuzz $target: ${runs:-?} inputs in ${seconds} s, exit code $status"
exit $status
