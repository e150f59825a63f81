#!/usr/bin/env bash
# Builds the libFuzzer targets (clang, AddressSanitizer, UndefinedBehaviorSanitizer)
# in build-fuzz and runs each one for SECONDS (default 60). The corpus each
# target grows is kept in build-fuzz/corpus/<target> and is the start of the
# next run; an input that crashes a target is left in build-fuzz/crashes/ and
# the script fails.
#
#   ./scripts/fuzz.sh [SECONDS]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
build=build-fuzz

CC=clang CXX=clang++ cmake -S . -B "$build" -DVK_FUZZ=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DVK_WERROR=ON >/dev/null
cmake --build "$build" -j"$(nproc)"

# Allocation stacks are what makes the INI reader slow under ASan; a crash is
# kept as a file and replays with full stacks: build-fuzz/fuzz/fuzz_X CRASH_FILE
export ASAN_OPTIONS="malloc_context_size=0:detect_leaks=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"

# target, dictionary, seed folders
run() {
    local target=$1 dict=$2
    shift 2
    local corpus=$build/corpus/$target log=$build/logs/$target.log
    mkdir -p "$corpus" "$build/crashes" "$build/logs"
    if ! "$build/fuzz/fuzz_$target" -max_total_time="$seconds" -timeout=60 -print_final_stats=1 \
        -dict="fuzz/$dict" -artifact_prefix="$build/crashes/$target-" "$corpus" "$@" \
        >"$log" 2>&1; then
        tail -n 60 "$log"
        echo "fuzz_$target failed; the input is in $build/crashes/" >&2
        return 1
    fi
    local runs cov
    runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$')
    cov=$(grep -E '^#[0-9]+[[:space:]]+DONE' "$log" | grep -oE 'cov: [0-9]+ ft: [0-9]+ corp: [^ ]+')
    echo "fuzz_$target: $runs runs in ${seconds} s, $cov"
}

run reply frame.dict fuzz/corpus/reply
run triggered frame.dict fuzz/corpus/triggered
run ini ini.dict tests/fixtures/ini tests/fixtures/settings tests/fixtures/params \
    tests/fixtures/hwinfo
