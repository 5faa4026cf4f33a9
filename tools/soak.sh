#!/bin/sh
# Runs the engine soak for longer than CI does: streams switched every few hundred ms between
# good, dead and faulty URLs and files while the visualiser's calls run, then threads, file
# descriptors and memory checked against where they started.
#
#   tools/soak.sh [--minutes N] [build folder, default build]
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
minutes=10
if [ "${1:-}" = "--minutes" ]; then
    minutes=${2:?--minutes needs a number}
    shift 2
fi
build=${1:-$root/build}
cmake --build "$build" --target engine_soak_test
TARVOLO_SOAK_SECONDS=$((minutes * 60)) exec "$build/tests/soak/engine_soak_test"
