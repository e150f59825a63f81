#!/usr/bin/env bash
# Installs the Debian 12 packages the program, its tests and the simulator need.
set -euo pipefail
packages=(build-essential cmake qt6-base-dev qt6-serialport-dev
          libqcustomplot-dev libqcustomplot2.1-qt6 libgtest-dev
          xvfb xauth imagemagick ser2net socat clang-format
          xdotool dbus at-spi2-core python3-pyatspi desktop-file-utils x11-utils
          clang libclang-rt-14-dev lld
          libmosquitto-dev mosquitto mosquitto-clients libmodbus-dev mbpoll pkg-config
          libsystemd-dev strace)
missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
    SUDO=""
    [ "$(id -u)" -eq 0 ] || SUDO="sudo"
    $SUDO apt-get update
    DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y --no-install-recommends "${missing[@]}"
fi
