#!/bin/sh
# Samples per second of `vk-divor record` (STATIC(REC), --interval 0) against
# vk-sim on a line paced at 115200 baud, next to `vk-divor read` on the same
# line. The line limit is 115200 / 10 / 52 bytes per exchange, about 221.5 per
# second. The record runs once into a file on the disk of $TMPDIR, where every
# line is synced before the next request, and once into /dev/shm when it exists.
#
#   bench/cli_record.sh [SAMPLES] [BUILD_DIR]     (defaults: 1000, build)
set -eu
samples=${1:-1000}
build=${2:-build}
port=${VK_BENCH_PORT:-18940}
work=$(mktemp -d)
"$build/sim/vk-sim" --tcp-port "$port" --baud-limit 115200 --object static >"$work/sim.out" &
sim=$!
trap 'kill $sim 2>/dev/null; rm -rf "$work"' EXIT
sleep 1
link="--tcp 127.0.0.1:$port"
start=$(date +%s.%N)
"$build/vk-divor" read --count "$samples" $link >/dev/null
end=$(date +%s.%N)
echo "read:            $(echo "$samples / ($end - $start)" | bc -l | cut -c1-6) records/s (identification included)"
printf 'record on disk:  '
"$build/vk-divor" record "$work/series.dat" --samples "$samples" --interval 0 $link
if [ -d /dev/shm ]; then
    printf 'record in shm:   '
    "$build/vk-divor" record /dev/shm/vk-bench-$$.dat --samples "$samples" --interval 0 $link
    rm -f /dev/shm/vk-bench-$$.dat
fi
echo "line limit:      221.5 exchanges/s"
