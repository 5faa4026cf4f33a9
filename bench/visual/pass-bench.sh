#!/usr/bin/env bash
# One whole visualiser pass (goal: at most 0.5 ms), drawn to real image views twice: on Qt's
# offscreen platform, and in a window on Xvfb, where every flush goes to an X server.
#
#   bench/visual/pass-bench.sh [build-dir]
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$root/build}
bench=$build/bench/visual/visual_pass_bench

echo "-- offscreen"
QT_QPA_PLATFORM=offscreen "$bench"

work=$(mktemp -d)
xvfb=
trap '[[ -n $xvfb ]] && kill "$xvfb" 2>/dev/null; rm -rf "$work"' EXIT
Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>"$work/display" 2>/dev/null &
xvfb=$!
for _ in $(seq 100); do [[ -s $work/display ]] && break; sleep 0.1; done
mkdir -m 700 "$work/xdg"
echo "-- Xvfb"
DISPLAY=:$(cat "$work/display") XDG_RUNTIME_DIR=$work/xdg QT_QPA_PLATFORM=xcb "$bench"
