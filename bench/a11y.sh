#!/bin/sh
# bench_display on a virtual X server with the accessibility bridge on, as on
# a desktop where assistive technology is active: Xvfb on a free display, a
# session bus, the AT-SPI bus, and QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1. The
# further arguments go to bench_display; its first line says the platform and
# whether accessibility is on.
#
#   bench/a11y.sh [BUILD_DIR] [bench_display arguments...]   (default: build)
set -eu
build=${1:-build}
[ $# -gt 0 ] && shift
work=$(mktemp -d)
xvfb= atspi= bus=
# The AT-SPI bus first, while the X server it watches is still there.
cleanup() {
    if [ -n "$atspi" ]; then
        kill "$atspi" 2>/dev/null || true
        wait "$atspi" 2>/dev/null || true
    fi
    [ -z "$bus" ] || kill "$bus" 2>/dev/null || true
    if [ -n "$xvfb" ]; then
        kill "$xvfb" 2>/dev/null || true
        wait "$xvfb" 2>/dev/null || true
    fi
    rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# Xvfb picks a free display and writes its number once it accepts clients.
Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp -noreset 3>"$work/display" 2>"$work/xvfb.log" &
xvfb=$!
for _ in $(seq 50); do
    [ -s "$work/display" ] && break
    sleep 0.1
done
[ -s "$work/display" ] || { echo "Xvfb did not start:" >&2; cat "$work/xvfb.log" >&2; exit 2; }
DISPLAY=:$(cat "$work/display")
dbus-daemon --session --fork --print-address=1 --print-pid=1 >"$work/bus"
DBUS_SESSION_BUS_ADDRESS=$(sed -n 1p "$work/bus")
bus=$(sed -n 2p "$work/bus")
export DISPLAY DBUS_SESSION_BUS_ADDRESS
/usr/libexec/at-spi-bus-launcher --launch-immediately &
atspi=$!
sleep 1
QT_QPA_PLATFORM=xcb QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 "$build/bench/bench_display" "$@"
