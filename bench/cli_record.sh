#!/bin/sh
# Samples per second of `vk-divor record` (STATIC(REC), --interval 0) against
# vk-sim on a line paced at 115200 baud, next to `vk-divor read` on the same
# line, each with its share of the line limit: 115200 / 10 / 52 bytes per
# exchange, about 221.5 per second. The record runs once into a file on a disk,
# in a new folder in $VK_BENCH_DIR (default /var/tmp), where every line is
# synced before the next sample is reported, and once into /dev/shm when it exists.
#
#   bench/cli_record.sh [SAMPLES] [BUILD_DIR]     (defaults: 1000, build)
set -eu
samples=${1:-1000}
build=${2:-build}
port=${VK_BENCH_PORT:-18940}
# The value of an expression, with $2 decimals.
calc() { awk "BEGIN { printf \"%.${2}f\", $1 }"; }
limit=$(calc "115200 / 10 / 52" 2)
work=$(mktemp -d "${VK_BENCH_DIR:-/var/tmp}/vk-cli-record-XXXXXX")
"$build/sim/vk-sim" --tcp-port "$port" --baud-limit 115200 --object static >"$work/sim.out" &
sim=$!
trap 'kill $sim 2>/dev/null; wait $sim 2>/dev/null; rm -rf "$work"' EXIT
sleep 1
link="--tcp 127.0.0.1:$port"

# rate=N out of the record's summary line, with the share of the line limit.
share() {
    rate=$(sed -n 's/.* rate=\([0-9.]*\).*/\1/p' "$1")
    echo "$(cat "$1")  ($(calc "$rate / $limit" 3) of the line limit)"
}

echo "disk folder:     $work ($(stat -f -c %T "$work"))"
start=$(date +%s.%N)
"$build/vk-divor" read --count "$samples" $link >/dev/null
end=$(date +%s.%N)
rate=$(calc "$samples / ($end - $start)" 1)
echo "read:            $rate records/s (identification included; $(calc "$rate / $limit" 3)" \
    "of the line limit)"
"$build/vk-divor" record "$work/series.dat" --samples "$samples" --interval 0 $link >"$work/disk.out"
echo "record on disk:  $(share "$work/disk.out")"
if [ -d /dev/shm ]; then
    shm=/dev/shm/vk-bench-$$.dat
    "$build/vk-divor" record "$shm" --samples "$samples" --interval 0 $link >"$work/shm.out"
    rm -f "$shm"
    echo "record in shm:   $(share "$work/shm.out")"
fi
echo "line limit:      $limit exchanges/s"
