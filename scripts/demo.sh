#!/usr/bin/env bash
# Installs what is missing, builds the program and the sensor simulator, starts
# the simulator and the program connected to it over TCP.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVK_BUILD_TESTS=OFF
cmake --build build -j"$(nproc)" --target vk-divor vk-sim

port=${VK_DEMO_PORT:-10001}
./build/sim/vk-sim --tcp-port "$port" --object moving > build/vk-sim.log 2>&1 &
sim=$!
trap 'kill $sim 2>/dev/null; wait $sim 2>/dev/null' EXIT
for _ in $(seq 50); do grep -q '^TCP ' build/vk-sim.log && break; sleep 0.1; done

# The program reads its settings next to itself: point it at the simulator.
printf '[CONNECTION]\r\nCOMM TYPE = 1\r\nRS232 PORT = 1\r\nRS232 BAUDRATE = 4\r\nIP ADDRESS = "127.0.0.1"\r\nPORT NUMBER = "%s"\r\n\r\n[IP ADDRESSES]\r\nLIST ITEMS = 1\r\nIP ADDR 1 = "127.0.0.1"\r\n\r\n' "$port" > build/VK-Divor.ini

if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
    ./build/vk-divor
else
    echo "No display: running under Xvfb for 8 s and saving build/demo-screenshot.png"
    xvfb-run -a -s "-screen 0 1024x768x24 -noreset" sh -c \
        './build/vk-divor & pid=$!; sleep 8; import -window root build/demo-screenshot.png; kill $pid; wait $pid'
fi
