#!/usr/bin/env bash
# Start-up time of the client against the stand-in platform, counted from
# the moment the process is spawned (library loading included): to the
# launch splash's first frame, to the shell being shown (the splash
# removed) and to the shell taking input (the first turn of the event loop
# after that). Each run also starts a bare Qt Widgets window of the client's
# size (bench_bare_window), the floor, in turn with the client, and the
# figure is the client's first frame over the bare window's first paint:
# the median of the runs' ratios, and the ratio of the medians. Both
# programs report their moments on stderr when ZLDK_STARTUP_TRACE=1.
#
#   bench/bench_startup.sh [build-dir] [runs]
#
# Uses $DISPLAY when set, else the offscreen platform. Every run starts with a
# fresh data folder whose configuration marks the first-launch intro as done,
# so no sign-in gate is shown.
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
root="$(dirname "$here")"
build="${1:-$root/build}"
runs="${2:-10}"
client="$build/src/zeltolabdesk"
bare="$build/bench/bench_bare_window"

[[ -x "$client" ]] || { echo "no client at $client (build it first)" >&2; exit 1; }
[[ -x "$bare" ]] || { echo "no bare window at $bare (build bench_bare_window first)" >&2; exit 1; }
(( BASH_VERSINFO[0] >= 5 )) || { echo "needs bash 5 (EPOCHREALTIME)" >&2; exit 1; }

work="$(mktemp -d)"
server_pid=""
client_pid=""
cleanup() {
    [[ -n "$client_pid" ]] && kill "$client_pid" 2>/dev/null || true
    [[ -n "$server_pid" ]] && kill "$server_pid" 2>/dev/null || true
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

# shellcheck source=stand_in.sh
source "$here/stand_in.sh"
start_stand_in "$root" "$work"
export ZLDK_STARTUP_TRACE=1

now_us() { local t="$EPOCHREALTIME"; echo "${t/./}"; }
# Milliseconds from the spawn (µs since the epoch) to a trace line's moment
# (its third field, µs since the epoch).
since_spawn() { awk -v name="$2" -v t0="$3" '$1 == name { printf "%.1f", ($3 - t0) / 1000; exit }' "$1"; }

bare_paints=()
first_frames=()
shells=()
inputs=()
ratios=()
for i in $(seq 1 "$runs"); do
    # The floor first, then the client, in every run.
    trace="$work/bare-$i.log"
    t0="$(now_us)"
    "$bare" 2>"$trace" >/dev/null &
    client_pid=$!
    for _ in $(seq 1 100); do
        kill -0 "$client_pid" 2>/dev/null || break
        sleep 0.05
    done
    kill "$client_pid" 2>/dev/null || true
    wait "$client_pid" 2>/dev/null || true
    client_pid=""
    bp="$(since_spawn "$trace" first-paint "$t0")"
    [[ -n "$bp" ]] || { echo "run $i: the bare window painted nothing" >&2; cat "$trace" >&2; exit 1; }

    data="$work/data-$i"
    mkdir -p "$data"
    printf '{\n  "first_launch_auth_intro_done": true\n}\n' >"$data/config.json"
    trace="$work/trace-$i.log"
    t0="$(now_us)"
    ZLDK_DATA_DIR="$data" "$client" 2>"$trace" >/dev/null &
    client_pid=$!
    for _ in $(seq 1 300); do
        grep -q '^shell-input ' "$trace" 2>/dev/null && break
        kill -0 "$client_pid" 2>/dev/null || break
        sleep 0.1
    done
    kill "$client_pid" 2>/dev/null || true
    wait "$client_pid" 2>/dev/null || true
    client_pid=""
    ff="$(since_spawn "$trace" splash-first-frame "$t0")"
    ss="$(since_spawn "$trace" shell-shown "$t0")"
    si="$(since_spawn "$trace" shell-input "$t0")"
    if [[ -z "$ff" || -z "$ss" || -z "$si" ]]; then
        echo "run $i: no trace (see below)" >&2
        cat "$trace" >&2
        exit 1
    fi
    ratio="$(awk -v a="$ff" -v b="$bp" 'BEGIN { printf "%.2f", a / b }')"
    echo "run $i: bare window first paint ${bp} ms, splash-first-frame ${ff} ms (${ratio}x), shell-shown ${ss} ms, shell-input ${si} ms"
    bare_paints+=("$bp")
    first_frames+=("$ff")
    shells+=("$ss")
    inputs+=("$si")
    ratios+=("$ratio")
done

median() { printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
mb="$(median "${bare_paints[@]}")"
mf="$(median "${first_frames[@]}")"
echo "median of $runs runs, from spawning the process: bare window first paint $mb ms, splash-first-frame $mf ms," \
    "shell-shown $(median "${shells[@]}") ms, shell-input $(median "${inputs[@]}") ms"
echo "splash first frame over bare first paint: median of the runs' ratios $(median "${ratios[@]}")x," \
    "ratio of the medians $(awk -v a="$mf" -v b="$mb" 'BEGIN { printf "%.2f", a / b }')x (target <= 1.5x)"
echo "(shell-shown and shell-input include the fixed 260 ms pause and 340 ms fade-out after the sequence ends)"
