#!/usr/bin/env bash
# CPU time and peak memory (VmHWM) of the player while it plays a loopback Icecast stream with
# its window shown and the visualiser running, side by side in one run with ffplay -nodisp
# (the CPU reference) and mpv --no-video (the memory reference) on the same stream. Prints
# figures only, for two sound set-ups, each its own run:
#   no sound server: the player falls back to its clocked silent output, ffplay plays to SDL's
#     dummy driver and mpv to its null output;
#   PulseAudio: a private daemon with a null sink, which all three play to, as on a desktop.
# Each plays at real-time pace. The player's line of threads shows where its time goes.
#
#   bench/visual/program-cpu-memory.sh [build-dir]   (PLAY_SECONDS=20, SETUPS="silent pulse")
set -euo pipefail

root=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$root/build}
play_seconds=${PLAY_SECONDS:-20}
setups=${SETUPS:-silent pulse}
# Start-up (connection, probing, the first burst) is left out of the CPU window.
settle_seconds=3
program=$build/tarvolo
station=$build/tests/visual/visual_sine_station

for f in "$program" "$station"; do
    [[ -x $f ]] || { echo "missing $f: build the default preset first" >&2; exit 1; }
done
# The references are not dependencies of the player, so they are installed here only.
install_missing() {
    local command=$1 package=$2
    command -v "$command" >/dev/null && return 0
    local sudo_cmd=()
    [[ $(id -u) -eq 0 ]] || sudo_cmd=(sudo)
    "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "$package" >/dev/null 2>&1 ||
        echo "$package could not be installed" >&2
}
install_missing mpv mpv
[[ $setups == *pulse* ]] && install_missing pulseaudio pulseaudio

work=$(mktemp -d)
pids=() # one run's processes
stop_run() {
    # Last started first: the players before their display and sound server.
    local i
    for ((i = ${#pids[@]} - 1; i >= 0; i--)); do
        kill "${pids[i]}" 2>/dev/null || true
        wait "${pids[i]}" 2>/dev/null || true
    done
    pids=()
}
station_pid=
trap 'stop_run; [[ -n $station_pid ]] && kill "$station_pid" 2>/dev/null; wait; rm -rf "$work"' EXIT

"$station" >"$work/station.log" 2>&1 &
station_pid=$!
url=
for _ in $(seq 600); do
    url=$(grep -m1 '^http://' "$work/station.log" || true)
    [[ -n $url ]] && break
    sleep 0.1
done
[[ -n $url ]] || { echo "the local Icecast station did not start" >&2; cat "$work/station.log" >&2; exit 1; }

ticks=$(getconf CLK_TCK)
cpu_ticks() { awk '{ print $14 + $15 }' "$1/stat" 2>/dev/null || echo 0; }
hwm_kib() { awk '/^VmHWM/ { print $2 }' "/proc/$1/status" 2>/dev/null || echo 0; }

# Sets pulse_server; the daemon joins the run's processes (not in a subshell, so that it does).
pulse_server=
start_pulse() {
    local dir=$work/pulse
    mkdir -p "$dir/home" "$dir/runtime" "$dir/state"
    chmod 700 "$dir/runtime"
    HOME=$dir/home PULSE_RUNTIME_PATH=$dir/runtime PULSE_STATE_PATH=$dir/state \
        XDG_RUNTIME_DIR=$dir/runtime pulseaudio -n --daemonize=no --exit-idle-time=-1 \
        --disallow-exit --use-pid-file=no \
        -L "module-native-protocol-unix auth-anonymous=1 socket=$dir/native" \
        -L "module-null-sink sink_name=bench norewinds=1" -L module-always-sink \
        >"$dir/log" 2>&1 &
    pids+=($!)
    for _ in $(seq 100); do [[ -S $dir/native ]] && break; sleep 0.1; done
    [[ -S $dir/native ]] || { echo "PulseAudio did not start" >&2; cat "$dir/log" >&2; return 1; }
    pulse_server=unix:$dir/native
}

# One run: the three players side by side on one set-up.
measure() {
    local setup=$1 run=$work/$1
    mkdir -p "$run/xdg" "$run/home" "$run/cwd"
    chmod 700 "$run/xdg"
    pulse_server=
    if [[ $setup == pulse ]]; then
        command -v pulseaudio >/dev/null || { echo "(PulseAudio missing: skipped)"; return; }
        start_pulse
    fi

    Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>"$run/display" 2>/dev/null &
    pids+=($!)
    for _ in $(seq 100); do [[ -s $run/display ]] && break; sleep 0.1; done

    local -a env_common=(DISPLAY=":$(cat "$run/display")" XDG_RUNTIME_DIR="$run/xdg" HOME="$run/home")
    local -a ffplay_env=(SDL_AUDIODRIVER=dummy) mpv_out=(--ao=null)
    if [[ -n $pulse_server ]]; then
        env_common+=(PULSE_SERVER="$pulse_server")
        ffplay_env=(SDL_AUDIODRIVER=pulseaudio)
        mpv_out=(--ao=pulse)
    fi

    (cd "$run/cwd" && exec env "${env_common[@]}" "$program") &
    local player=$!
    pids+=($player)
    # xdotool needs the display only; the rest stays in each player's own environment, so a
    # PulseAudio run leaves nothing behind for the next run.
    export DISPLAY=":$(cat "$run/display")"
    local window
    window=$(timeout 15 xdotool search --sync --onlyvisible --name '^Tarvolo$' | head -1)
    # UrlField at (132, 189) 270 x 15, "Загрузка" at (340, 163) 55 x 15: client coordinates.
    xdotool mousemove --window "$window" 200 196 click 1
    xdotool key ctrl+a
    xdotool type --delay 5 "$url"
    xdotool mousemove --window "$window" 367 170 click 1

    env "${env_common[@]}" "${ffplay_env[@]}" ffplay -nodisp -loglevel quiet "$url" </dev/null &
    local ffplay=$!
    pids+=($ffplay)
    local mpv_pid=
    if command -v mpv >/dev/null; then
        env "${env_common[@]}" mpv --no-video "${mpv_out[@]}" --really-quiet --no-config "$url" \
            </dev/null &
        mpv_pid=$!
        pids+=($mpv_pid)
    fi

    sleep "$settle_seconds"
    local -A start used peak
    local pid task
    for pid in $player $ffplay $mpv_pid; do start[$pid]=$(cpu_ticks "/proc/$pid"); done
    for task in /proc/"$player"/task/*; do start[$task]=$(cpu_ticks "$task"); done
    sleep "$play_seconds"
    for pid in $player $ffplay $mpv_pid; do
        used[$pid]=$(($(cpu_ticks "/proc/$pid") - ${start[$pid]}))
        peak[$pid]=$(hwm_kib "$pid")
    done
    local threads=
    for task in /proc/"$player"/task/*; do
        local spent=$(($(cpu_ticks "$task") - ${start[$task]:-0}))
        ((spent > 0)) && threads+=$(awk -v n="$(cat "$task/comm")" -v t=$spent -v hz="$ticks" \
            'BEGIN { printf " %s %.2f,", n, t / hz }')
    done

    # A sanity look at the window: bar 20 (x 190 ... 197) shows the sine's bin.
    import -window "$window" "$run/shot.png" 2>/dev/null || true
    local bar
    bar=$(convert "$run/shot.png" -format '%[pixel:p{193,85}]' info: 2>/dev/null || echo unknown)
    local sound=$([[ $setup == pulse ]] && echo "PulseAudio null sink" || echo "no sound server")

    echo "-- $sound: ${play_seconds} s of a 128 kbit/s MP3 sine from local Icecast"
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
    echo "tarvolo's threads (CPU seconds; the first is the UI thread):${threads%,}"
    echo "bar 20 pixel at (193, 85): $bar (background is srgb(17,17,17))"
    echo
    stop_run
}

for setup in $setups; do
    measure "$setup"
done
