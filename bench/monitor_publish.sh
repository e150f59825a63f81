#!/bin/sh
# Records per second that `vk-divor monitor` publishes on a mosquitto broker
# against vk-sim on a line paced at 115200 baud (every record, MAX RATE 0),
# with their share of the line limit (115200 / 10 / 52 bytes per exchange,
# about 221.5 per second), and the monitor's processor time (user and system)
# as a share of one core. The monitor writes its data files into a new folder
# in $VK_BENCH_DIR (default /var/tmp) meanwhile, synced every SYNC MS (100), and serves
# Modbus TCP. Counted by mosquitto_sub over SECONDS after two seconds of warm-up.
#
#   bench/monitor_publish.sh [SECONDS] [BUILD_DIR]     (defaults: 10, build)
set -eu
seconds=${1:-10}
build=${2:-build}
port=${VK_BENCH_PORT:-18950}
broker_port=$((port + 1))
modbus_port=$((port + 2))
calc() { awk "BEGIN { printf \"%.${2}f\", $1 }"; }
limit=$(calc "115200 / 10 / 52" 2)
work=$(mktemp -d "${VK_BENCH_DIR:-/var/tmp}/vk-monitor-XXXXXX")
pids=""
trap 'for p in $pids; do kill $p 2>/dev/null; wait $p 2>/dev/null; done; rm -rf "$work"' EXIT

printf 'listener %s 127.0.0.1\nallow_anonymous true\nuser %s\n' "$broker_port" "$(id -un)" \
    >"$work/mosquitto.conf"
mosquitto -c "$work/mosquitto.conf" >"$work/mosquitto.log" 2>&1 &
pids="$! $pids"
"$build/sim/vk-sim" --tcp-port "$port" --baud-limit 115200 >"$work/sim.out" &
pids="$! $pids"
sleep 1
mosquitto_sub -h 127.0.0.1 -p "$broker_port" -t 'bench/+/measurement' >"$work/messages" &
pids="$! $pids"
cat >"$work/monitor.ini" <<INI
[SENSOR]
TCP = "127.0.0.1:$port"
[DATA FILES]
FOLDER = "$work/data"
[MQTT]
HOST = "127.0.0.1"
PORT = $broker_port
TOPIC PREFIX = "bench"
[MODBUS]
PORT = $modbus_port
INI
"$build/vk-divor" monitor --config "$work/monitor.ini" 2>"$work/monitor.log" &
monitor=$!
pids="$monitor $pids"
sleep 2

ticks() { awk '{ print $14 + $15 }' "/proc/$monitor/stat"; }
count() { wc -l <"$work/messages"; }
hz=$(getconf CLK_TCK)
t1=$(date +%s.%N); c1=$(count); k1=$(ticks)
sleep "$seconds"
t2=$(date +%s.%N); c2=$(count); k2=$(ticks)
rate=$(calc "($c2 - $c1) / ($t2 - $t1)" 1)
echo "data folder:     $work ($(stat -f -c %T "$work"))"
echo "published:       $rate records/s ($(calc "$rate / $limit" 3) of the line limit)"
echo "monitor CPU:     $(calc "100 * ($k2 - $k1) / $hz / ($t2 - $t1)" 1) % of one core"
echo "line limit:      $limit exchanges/s"
