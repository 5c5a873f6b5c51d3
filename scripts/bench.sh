#!/usr/bin/env bash
# Measures the gateway beside its physical floor and prints the performance table: target,
# measured value and ratio (measured / target) for every row. The floors are a device program
# on a pseudo-terminal driven directly, a TCP echo over loopback and a minimal relay of our own
# (bench/relay_main.cpp: one loop, the same frame, the same flush of stale input), beside it
# the same relay given the waits of the gateway's design (--gateway-waits); floors and
# gateway run in interleaved rounds, so that neighbouring rounds compare on a shared, noisy
# machine. The load average at the start and the end is printed with the table.
#   scripts/bench.sh [ROUNDS [REQUESTS_PER_ROUND]]   (default 20 rounds of 2000, after a warm-up)
# Figures, not a test: nothing here fails on a slow machine. BENCH_MICRO=1 also runs the
# in-process micro-benchmarks.
set -euo pipefail
cd "$(dirname "$0")/.."

rounds=${1:-20}
count=${2:-2000}
warmup=100

scripts/install-deps.sh
cmake --preset default >/dev/null
# The headless program of the default build: the window is a program of its own, so this one
# maps no Qt even where the window is built.
cmake --build --preset default --target vask-gateway vask-bench-load vask-bench-device \
  vask-bench-relay vask-bench-request-path >/dev/null
bin=build/default
gateway=$bin/app/vask-gateway
load=$bin/bench/vask-bench-load
device=$bin/bench/vask-bench-device
relay=$bin/bench/vask-bench-relay
load_start=$(cut -d' ' -f1-3 /proc/loadavg)

work=$(mktemp -d /tmp/vask-bench.XXXXXX)
started=()
cleanup() {
  for pid in "${started[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${started[@]}"; do wait "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT
trap "exit 130" INT TERM

# A port offset whose three service ports are free (below 32768, as the tests keep them).
free_offset() {
  local offset
  for offset in $(shuf -i 1000-20000 -n 50); do
    local busy=0 p
    for p in $((10000 + offset)) $((10002 + offset)) $((10003 + offset)); do
      [ -n "$(ss -Htln "sport = :$p")" ] && busy=1
    done
    [ $busy -eq 0 ] && { echo "$offset"; return; }
  done
  echo "no free ports" >&2
  exit 1
}

# Waits until file holds a line matching pattern (the programs' ready signals).
wait_for() {
  local file=$1 pattern=$2 tries=0
  until grep -q "$pattern" "$file" 2>/dev/null; do
    tries=$((tries + 1))
    [ $tries -gt 200 ] && { echo "no '$pattern' in $file" >&2; cat "$file" >&2; exit 1; }
    sleep 0.05
  done
}

start_device() {  # NAME [SILENT...]
  local name=$1
  shift
  "$device" "$work/$name" "$@" >"$work/$name.out" &
  last_pid=$!
  started+=($last_pid)
  wait_for "$work/$name.out" ready
}

start_gateway() {  # NAME OFFSET ARGS...
  local name=$1 offset=$2
  shift 2
  mkdir -p "$work/$name-data"
  head -c 33600 /dev/zero >"$work/$name-data/SlotIO.io"
  printf '[HKEY_LOCAL_MACHINE\\TOVREN\\VASK]\n"AutoConfig"=dword:00000000\n' \
    >"$work/$name-data/settings.reg"
  "$gateway" --headless --no-address-wait --listen 127.0.0.1 --port-offset "$offset" \
    --data-dir "$work/$name-data" "$@" >"$work/$name.log" 2>&1 &
  last_pid=$!
  started+=($last_pid)
  wait_for "$work/$name.log" "10003"
}

figures=$work/figures
record() { "$@" | tee -a "$figures"; }
fig() { awk -F= -v k="$1" '$1 == k { v = $2 } END { print v }' "$figures"; }
rss() { awk '/^VmRSS:/ { print $2 }' "/proc/$1/status"; }

# --- the parties -------------------------------------------------------------------------
last_pid=0
start_device com3 '$99S'  # the COM3 device; $99S gets no answer
com3_pid=$last_pid
start_device module        # the module in slot 1 of the backplane
start_device relay-com3    # the relay's own COM3 device: a device has one user at a time
start_device waits-com3    # and the other relay's
start_device other-com3    # the COM3 device of a second gateway, the load outside the process
echo_port=$((21000 + RANDOM % 8000))
"$load" echo --port "$echo_port" >"$work/echo.out" &
echo_pid=$!
started+=($echo_pid)
wait_for "$work/echo.out" ready
relay_port=$((21000 + RANDOM % 8000))
"$relay" "$relay_port" "$work/relay-com3" >"$work/relay.out" &
relay_pid=$!
started+=($relay_pid)
wait_for "$work/relay.out" ready
waits_port=$((relay_port + 1))
"$relay" --gateway-waits "$waits_port" "$work/waits-com3" >"$work/waits.out" &
waits_pid=$!
started+=($waits_pid)
wait_for "$work/waits.out" ready

off_tty=$(free_offset)
start_gateway tty "$off_tty" --backplane "tty:1=$work/module" --serial "tty:$work/com3"
tty_pid=$last_pid
echo "rss.start_kib=$(rss "$tty_pid")" >>"$figures"
off_sim=$(free_offset)
start_gateway sim "$off_sim" --backplane sim --serial sim
sim_pid=$last_pid

cat >"$work/empty.toml" <<'EOF'
[sim]
realistic_timing = true   # every silent slot costs its whole timeout
EOF
off_empty=$(free_offset)
start_gateway empty "$off_empty" --backplane "sim:$work/empty.toml" --serial sim
off_other=$(free_offset)
start_gateway other "$off_other" --backplane sim --serial "tty:$work/other-com3"
pt=$((10003 + off_tty))
bp=$((10000 + off_tty))
plan=(--rounds "$rounds" --count "$count" --warmup "$warmup" --pid "$tty_pid")

# --- latency rounds ----------------------------------------------------------------------
request=':0A000001F4$01M'
echo "pass-through: $rounds rounds of $count requests per party" >&2
record "$load" rounds --figure pt "${plan[@]}" --cpu "echo=$echo_pid" --cpu "device=$com3_pid" \
  --cpu "relay=$relay_pid" --cpu "waits=$waits_pid" \
  --target "device,tty,$work/com3,\$01M,!01QX217" \
  --target "echo,tcp,$echo_port,$request,$request" \
  --target "relay,tcp,$relay_port,$request,!01QX217" \
  --target "waits,tcp,$waits_port,$request,!01QX217" \
  --target "gateway,gateway,$pt,$request,!01QX217"
echo "port 10000, tty backend" >&2
record "$load" rounds --figure bp "${plan[@]}" \
  --target "device,tty,$work/module,#000,>+05.000" \
  --target "echo,tcp,$echo_port,#010,#010" \
  --target "gateway,gateway,$bp,#010,>+05.000,\$01Z1"
echo "port 10000, sim backend" >&2
record "$load" rounds --figure sim --rounds "$rounds" --count "$count" --warmup "$warmup" \
  --pid "$sim_pid" \
  --target "echo,tcp,$echo_port,#010,#010" \
  --target "gateway,gateway,$((10000 + off_sim)),#010,?00,\$01Z1"

# --- system calls per request -------------------------------------------------------------
count_calls() {  # NAME PORT REQUEST [SETUP]: strace -c over 1000 requests of one admitted client
  local name=$1
  echo "system calls over 1000 $name requests" >&2
  coproc SESSION { "$load" session --port "$2" --request "$3" --setup "${4:-}" --count 1000; }
  local session_pid=$SESSION_PID line
  read -r line <&"${SESSION[0]}"
  rm -f "$work/strace.err"
  strace -f -c -o "$work/strace-$name.txt" -p "$tty_pid" 2>"$work/strace.err" &
  local strace_pid=$!
  wait_for "$work/strace.err" attached
  echo go >&"${SESSION[1]}"
  read -r line <&"${SESSION[0]}"
  kill -INT "$strace_pid"
  wait "$strace_pid" || true
  wait "$session_pid" || true
  awk -v n="$name" '$NF == "total" { print "strace." n "=" $4 }' "$work/strace-$name.txt" >>"$figures"
  grep -E '^ *[0-9]' "$work/strace-$name.txt" | sort -k4 -nr | head -8 >&2 || true
}
count_calls pt "$pt" "$request"
count_calls bp "$bp" '#010' '$01Z1'

# --- blocked backplane, idle, admission, memory --------------------------------------------
echo "port 10000 during a 3 s silent COM3 wait" >&2
record "$load" blocked --port "$bp" --request '$01M' --serial-port "$pt" \
  --silent ':0A00000BB8$99S' --count 3
# The same load on a second gateway in alternate rounds: the machine's cores are shared either
# way, and what the gateway's own port 10003 costs port 10000 beyond that is its workers'.
echo "port 10000 under port-10003 load, its own and another gateway's" >&2
record "$load" loaded --port "$bp" --request '#010' --serial-port "$pt" --serial-request "$request" \
  --other-serial-port "$((10003 + off_other))" --rounds "$rounds" --count "$count"
echo "idle, 2 x 10 s" >&2
record "$load" idle --name none --pid "$tty_pid" --seconds 10
record "$load" idle --name clients --pid "$tty_pid" --port "$bp" --port "$pt" --seconds 10
echo "admission with 7 empty slots" >&2
record "$load" admission --port "$((10000 + off_empty))" --count 5
echo "rss.end_kib=$(rss "$tty_pid")" >>"$figures"

if [ "${BENCH_MICRO:-0}" = 1 ]; then
  "$bin/bench/vask-bench-request-path" --benchmark_min_time=0.5 2>/dev/null
fi

# --- the table ---------------------------------------------------------------------------
row() {  # FIGURE TARGET_TEXT TARGET MEASURED UNIT [ge]
  awk -v f="$1" -v tt="$2" -v t="$3" -v m="$4" -v u="$5" -v ge="${6:-}" 'BEGIN {
    ratio = (t == 0) ? (m == 0 ? 0 : "inf") : m / t
    met = (ge == "ge") ? (m >= t) : (m <= t)
    printf "| %s | %s | %s %s | %s | %s |\n", f, tt, m, u, \
      (ratio == "inf" ? ratio : sprintf("%.2f", ratio)), met ? "yes" : "NO"
  }'
}
calc() { awk "BEGIN { printf \"%.1f\", $1 }"; }
calc2() { awk "BEGIN { printf \"%.2f\", $1 }"; }
# Each round of a party beside the other parties' round of the same pass, whose neighbouring
# times compare while a shared machine drifts: the 25th, 50th and 75th percentile of B - A
# (diff) or B / A (ratio) over the rounds.
paired() {  # KEY_A KEY_B diff|ratio
  awk -v a="$(fig "$1")" -v b="$(fig "$2")" -v op="$3" 'BEGIN {
    n = split(a, x, ","); split(b, y, ",")
    for (i = 1; i <= n; i++) print (op == "ratio") ? y[i] / x[i] : y[i] - x[i]
  }' | sort -g | awk '{ v[NR] = $1 } END {
    printf "%.2f, %.2f, %.2f", v[int(0.25 * (NR - 1) + 0.5) + 1], v[int(0.5 * (NR - 1) + 0.5) + 1],
      v[int(0.75 * (NR - 1) + 0.5) + 1]
  }'
}

pd=$(fig pt.device.median_us); pe=$(fig pt.echo.median_us); pg=$(fig pt.gateway.median_us)
pr=$(fig pt.relay.median_us); prc=$(fig pt.relay.cpu_us)
pd99=$(fig pt.device.p99_us); pe99=$(fig pt.echo.p99_us); pg99=$(fig pt.gateway.p99_us)
bd=$(fig bp.device.median_us); be=$(fig bp.echo.median_us); bg=$(fig bp.gateway.median_us)
se=$(fig sim.echo.median_us); sg=$(fig sim.gateway.median_us)
rps_target=$(calc "1e6 / (1.10 * ($pd + $pe))")
echo
echo "load average: $load_start at the start, $(cut -d' ' -f1-3 /proc/loadavg) at the end"
echo "floors (median / p99, us): device $pd / $pd99, echo $pe / $pe99, relay $pr / $(fig pt.relay.p99_us); port-10000 module $bd, echo $be"
echo "gateway pass-through: median $pg, p90 $(fig pt.gateway.p90_us), p99 $pg99 us"
echo
echo "| figure | target | measured | ratio | met |"
echo "|---|---|---|---|---|"
row "pass-through median" "<= 1.10 x ($pd + $pe) us" "$(calc "1.10 * ($pd + $pe)")" "$pg" us
row "pass-through p99" "<= 1.3 x ($pd99 + $pe99) us" "$(calc "1.3 * ($pd99 + $pe99)")" "$pg99" us
row "pass-through median beside the relay" "<= 1.05 x $pr us" "$(calc "1.05 * $pr")" "$pg" us
row "CPU per request beside the relay" "<= $prc + 3 us" "$(calc "$prc + 3")" "$(calc "$(fig pt.gateway.cpu_us)")" us
row "port 10000 forwarded median, tty" "<= 1.10 x ($bd + $be) us" "$(calc "1.10 * ($bd + $be)")" "$bg" us
row "port 10000 forwarded median, sim" "<= $se + 10 us" "$(calc "$se + 10")" "$sg" us
lo=$(fig loaded_other.median_us)
row "port 10000 median under port-10003 load" "<= 1.05 x $lo us (another gateway's)" "$(calc "1.05 * $lo")" "$(calc "$(fig loaded.median_us)")" us
row "port 10000 during a 3 s silent COM3 wait (median of 3)" "<= 10 ms" 10 "$(calc "$(fig blocked.median_ms)")" ms
row "system calls per pass-through request" "<= 8" 8 "$(calc "$(fig strace.pt) / 1000")" ""
row "CPU per request (pass-through)" "<= 15 us" 15 "$(calc "$(fig pt.gateway.cpu_us)")" us
row "requests per second, pass-through" ">= $rps_target" "$rps_target" "$(calc "$(fig pt.gateway.rps)")" /s ge
row "idle, no client" "0 ticks over 10 s" 0 "$(calc "$(fig idle.none.ticks)")" ticks
row "idle, no client: wake-ups (voluntary context switches)" "<= 10 over 10 s" 10 "$(calc "$(fig idle.none.wakeups)")" ""
row "idle, a silent client on each port" "<= 0.2 % of a core" 0.2 "$(fig idle.clients.core_pct)" "%"
row "resident memory after start" "<= 4096 KiB" 4096 "$(fig rss.start_kib)" KiB
row "resident memory after the runs" "<= 4096 KiB" 4096 "$(fig rss.end_kib)" KiB
row "admission, 7 empty slots, realistic timing (median of 5)" "<= 355 ms" 355 "$(calc "$(fig admission.median_ms)")" ms
echo
echo "CPU per request of the floors: TCP echo $(calc "$(fig pt.echo.cpu_us)") us, device $(calc "$(fig pt.device.cpu_us)") us"
echo "admission: longest of 5 $(calc "$(fig admission.max_ms)") ms"
echo "port 10000 under port-10003 load: median $(calc2 "$(fig loaded.median_us) / $bg") x the unloaded one (under another gateway's load $(calc2 "$lo / $bg") x), p99 $(calc "$(fig loaded.p99_us)") us ($(calc "$(fig loaded_other.p99_us)") under another gateway's), $(calc "$(fig loaded.serial_n)") port-10003 requests answered meanwhile; during the silent wait: longest $(calc "$(fig blocked.max_ms)") ms"
pwc=$(fig pt.waits.cpu_us)
echo "the relay with the gateway's waits: median $(fig pt.waits.median_us) us, CPU per request $(calc "$pwc") us ($(calc "$pwc - $prc") us above the relay, the gateway $(calc "$(fig pt.gateway.cpu_us) - $pwc") us above it)"
echo "round by round (25th, 50th, 75th percentile): CPU per request, gateway - relay $(paired pt.relay.round_cpu_us pt.gateway.round_cpu_us diff) us, gateway - relay with the waits $(paired pt.waits.round_cpu_us pt.gateway.round_cpu_us diff) us; median, gateway / relay $(paired pt.relay.round_median_us pt.gateway.round_median_us ratio), gateway / relay with the waits $(paired pt.waits.round_median_us pt.gateway.round_median_us ratio)"
echo "CPU per request of the relay $prc us; wake-ups with a silent client on each port: $(calc "$(fig idle.clients.wakeups)") over 10 s"
echo "system calls per port-10000 request (tty): $(calc "$(fig strace.bp) / 1000")"
echo "CPU per request of the floors' client side (this program): device $(calc "$(fig pt.device.client_cpu_us)") us, echo $(calc "$(fig pt.echo.client_cpu_us)") us"
echo "CPU per request: port 10000 tty $(calc "$(fig bp.gateway.cpu_us)") us, sim $(calc "$(fig sim.gateway.cpu_us)") us"
