#!/bin/sh
# Wall time of the README's test command, ./scripts/test.sh, on a clean clone:
# the repository (this one unless another is given; what is committed, not the
# working tree) is cloned into a new temporary folder, the command runs there,
# and the time is printed before the folder goes.
#
#   scripts/time-test-command.sh [REPOSITORY]
set -eu
repo=${1:-$(git -C "$(dirname "$0")" rev-parse --show-toplevel)}
work=$(mktemp -d "${TMPDIR:-/var/tmp}/vk-test-time-XXXXXX")
trap 'rm -rf "$work"' EXIT
trap 'exit 130' INT TERM
git clone --quiet "$repo" "$work/repo"
echo "clone of $repo at $(git -C "$work/repo" rev-parse --short HEAD) in $work/repo;" \
    "$(nproc) cores, load average $(cut -d' ' -f1-3 /proc/loadavg)"
start=$(date +%s)
status=0
(cd "$work/repo" && ./scripts/test.sh) || status=$?
elapsed=$(($(date +%s) - start))
printf 'test command: %d min %02d s wall time, exit code %d\n' $((elapsed / 60)) $((elapsed % 60)) \
    "$status"
exit "$status"
