#!/usr/bin/env bash
# Regenerates the README's screenshots in docs/: runs the real-window test
# under Xvfb against the simulator and keeps the window shots it checked.
# VK_BUILD_DIR picks the build directory (default build-screens).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${VK_BUILD_DIR:-build-screens}
./scripts/install-deps.sh
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Debug -DVK_BUILD_TESTS=ON
cmake --build "$build" -j"$(nproc)" --target e2e_test_e2e_program
shots=$(mktemp -d)
trap 'rm -rf "$shots"' EXIT
(cd "$build/tests" && VK_SCREENSHOT_DIR="$shots" ./e2e_test_e2e_program \
    --gtest_filter='RealWindowTest.RunAndVideoShowWhatAPersonExpects*')
mkdir -p docs
# The second RUN shot: the roll graph has filled up by then.
convert "$shots/run-2.png" -strip docs/run.png
for name in video connection; do
    convert "$shots/$name.png" -strip "docs/$name.png"
done
ls -l docs/*.png
