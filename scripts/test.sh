#!/usr/bin/env bash
# Installs what is missing, checks the format, builds with warnings as errors,
# AddressSanitizer and UndefinedBehaviorSanitizer, runs every test through CTest,
# then gives each fuzzer a short run.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
./scripts/check-format.sh
cmake -S . -B build-test -DCMAKE_BUILD_TYPE=Debug -DVK_SANITIZE=ON -DVK_WERROR=ON
cmake --build build-test -j"$(nproc)"
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1"
export LSAN_OPTIONS="suppressions=$PWD/tests/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export QT_QPA_PLATFORM=offscreen
ctest --test-dir build-test --output-on-failure -j"$(nproc)" --timeout 300
# After CTest, not inside it: the fuzzers need their own clang build, and a
# test that skipped when that build is missing would pass without fuzzing.
./scripts/fuzz.sh 20
