#!/bin/sh
# Builds the libFuzzer targets (fuzz preset, clang, AddressSanitizer) and runs each one for a
# bounded time from its committed seed corpus. Exits non-zero when a target finds a fault.
#
#   tools/run-fuzzers.sh [seconds per target, default 60] [target name ...]
#
# New inputs go to build-fuzz/fuzz-corpus/<name>/, crash inputs to build-fuzz/fuzz-artifacts/;
# the committed seeds in tests/fuzz/corpus/<name>/ are only read.
set -eu

root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-60}
[ $# -gt 0 ] && shift

cd "$root"
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz --target tarvolo_fuzzers

bin="$root/build-fuzz/tests/fuzz"
if [ $# -eq 0 ]; then
    set --
    for exe in "$bin"/tarvolo_fuzz_*; do
        [ -f "$exe" ] && [ -x "$exe" ] && set -- "$@" "${exe##*/tarvolo_fuzz_}"
    done
fi
[ $# -gt 0 ] || { echo "no fuzz targets built" >&2; exit 1; }

export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
artifacts="$root/build-fuzz/fuzz-artifacts"
mkdir -p "$artifacts"
failed=""
for name in "$@"; do
    work="$root/build-fuzz/fuzz-corpus/$name"
    seeds="$root/tests/fuzz/corpus/$name"
    mkdir -p "$work"
    [ -d "$seeds" ] || seeds=""
    echo "== $name: ${seconds}s"
    if ! "$bin/tarvolo_fuzz_$name" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
        -print_final_stats=1 -artifact_prefix="$artifacts/$name-" "$work" $seeds; then
        failed="$failed $name"
    fi
done
if [ -n "$failed" ]; then
    echo "fuzz targets that failed:$failed (inputs in $artifacts)" >&2
    exit 1
fi
echo "all fuzz targets ran ${seconds}s without a fault"
