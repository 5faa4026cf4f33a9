#!/usr/bin/env bash
# Runs every benchmark of bench/ and prints its figures (make bench). No goal is checked.
# Needs a default build (make bench builds it first).
set -uo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build="$here/build"

# The engine's start-up figure compares with mpv, installed only for this (not a dependency
# of the player, so not in deps/debian-packages.txt).
if ! command -v mpv >/dev/null 2>&1; then
    sudo=()
    [[ $(id -u) -ne 0 ]] && sudo=(sudo)
    echo "installing mpv for the start-up comparison"
    "${sudo[@]}" apt-get install -y -qq --no-install-recommends mpv >/dev/null ||
        echo "mpv could not be installed: the start-up comparison is skipped"
fi

echo "### engine: BASS_ChannelGetData and the visualiser's calls (goal: GetData <= 50 us)"
"$build/bench/engine/engine_getdata_bench" --benchmark_min_time=0.5
echo
echo "### engine: start-up beside mpv, decoding beside ffmpeg"
"$build/bench/engine/engine_figures_bench"
echo
echo "### engine: a live stream after its server restarts (reconnect, no call made)"
"$build/bench/reliability/reliability_reconnect_bench"
echo
echo "### visual: one whole pass, 43 bars, meter and hand-overs (goal: <= 0.5 ms)"
"$here/bench/visual/pass-bench.sh" "$build"
echo
echo "### visual: the player's CPU and VmHWM playing a live stream, beside ffplay and mpv"
"$here/bench/visual/program-cpu-memory.sh" "$build"
echo
