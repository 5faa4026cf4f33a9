#!/usr/bin/env bash
# CPU time and peak memory (VmHWM) of the player while it plays a loopback Icecast stream with
# its window shown and the visualiser running, side by side in one run with ffplay -nodisp
# (the CPU reference) and mpv --no-video (the memory reference) on the same stream. Prints
# figures only. No sound card is needed: the player falls back to its clocked silent output,
# ffplay plays to SDL's dummy driver and mpv to its null output, each at real-time pace.
#
#   bench/visual/program-cpu-memory.sh [build-dir]     (PLAY_SECONDS=20 by default)
set -euo pipefail

root=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$root/build}
play_seconds=${PLAY_SECONDS:-20}
# Start-up (connection, probing, the first burst) is left out of the CPU window.
settle_seconds=3
program=$build/tarvolo
station=$build/tests/visual/visual_sine_station

for f in "$program" "$station"; do
    [[ -x $f ]] || { echo "missing $f: build the default preset first" >&2; exit 1; }
done
if ! command -v mpv >/dev/null; then
    sudo_cmd=()
    [[ $(id -u) -eq 0 ]] || sudo_cmd=(sudo)
    "${sudo_cmd[@]}" apt-get install -y --no-install-recommends mpv >/dev/null ||
        echo "mpv could not be installed: its column stays empty" >&2
fi

work=$(mktemp -d)
pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

"$station" >"$work/station.log" 2>&1 &
pids+=($!)
url=
for _ in $(seq 600); do
    url=$(grep -m1 '^http://' "$work/station.log" || true)
    [[ -n $url ]] && break
    sleep 0.1
done
[[ -n $url ]] || { echo "the local Icecast station did not start" >&2; cat "$work/station.log" >&2; exit 1; }

Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>"$work/display" 2>/dev/null &
pids+=($!)
for _ in $(seq 100); do [[ -s $work/display ]] && break; sleep 0.1; done
export DISPLAY=:$(cat "$work/display")
mkdir -p "$work/xdg" "$work/home" "$work/run"
chmod 700 "$work/xdg"
export XDG_RUNTIME_DIR=$work/xdg HOME=$work/home

(cd "$work/run" && exec "$program") &
player=$!
pids+=($player)
window=$(timeout 15 xdotool search --sync --onlyvisible --name '^Tarvolo$' | head -1)
# UrlField at (132, 189) 270 x 15, "Загрузка" at (340, 163) 55 x 15: client coordinates.
xdotool mousemove --window "$window" 200 196 click 1
xdotool key ctrl+a
xdotool type --delay 5 "$url"
xdotool mousemove --window "$window" 367 170 click 1

SDL_AUDIODRIVER=dummy ffplay -nodisp -loglevel quiet "$url" </dev/null &
ffplay=$!
pids+=($ffplay)
mpv_pid=
if command -v mpv >/dev/null; then
    mpv --no-video --ao=null --really-quiet --no-config "$url" </dev/null &
    mpv_pid=$!
    pids+=($mpv_pid)
fi

ticks=$(getconf CLK_TCK)
cpu_ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat" 2>/dev/null || echo 0; }
hwm_kib() { awk '/^VmHWM/ { print $2 }' "/proc/$1/status" 2>/dev/null || echo 0; }

sleep "$settle_seconds"
declare -A start
for pid in $player $ffplay $mpv_pid; do start[$pid]=$(cpu_ticks "$pid"); done
sleep "$play_seconds"
declare -A used peak
for pid in $player $ffplay $mpv_pid; do
    used[$pid]=$(( $(cpu_ticks "$pid") - ${start[$pid]} ))
    peak[$pid]=$(hwm_kib "$pid")
done

# A sanity look at the window: bar 20 (x 190 ... 197) shows the sine's bin.
import -window "$window" "$work/shot.png" 2>/dev/null || true
bar=$(convert "$work/shot.png" -format '%[pixel:p{193,85}]' info: 2>/dev/null || echo unknown)

echo "Player vs reference players, ${play_seconds} s of a 128 kbit/s MP3 sine from local Icecast"
printf '%-18s %14s %14s\n' "" "CPU seconds" "VmHWM MiB"
row() {
    local name=$1 pid=$2
    [[ -n $pid ]] || { printf '%-18s %14s %14s\n' "$name" "-" "-"; return; }
    awk -v n="$name" -v t="${used[$pid]}" -v hz="$ticks" -v k="${peak[$pid]}" \
        'BEGIN { printf "%-18s %14.2f %14.1f\n", n, t / hz, k / 1024 }'
}
row "tarvolo" "$player"
row "ffplay -nodisp" "$ffplay"
row "mpv --no-video" "$mpv_pid"
echo "bar 20 pixel at (193, 85): $bar (background is srgb(17,17,17))"
