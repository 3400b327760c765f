#!/usr/bin/env bash
# Start-up time of the client against the stand-in platform: from process
# start to the launch splash's first frame and to the shell being shown (the
# splash removed), median of RUNS runs. The client reports both moments on
# stderr when ZLDK_STARTUP_TRACE=1.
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
python=/usr/bin/python3

[[ -x "$client" ]] || { echo "no client at $client (build it first)" >&2; exit 1; }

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

"$python" "$root/tools/fake_platform/make_certs.py" "$work/certs" >/dev/null
"$python" "$root/tools/fake_platform/server.py" --cert-dir "$work/certs" --port-file "$work/ports.json" \
    >"$work/server.log" 2>&1 &
server_pid=$!
for _ in $(seq 1 100); do
    [[ -s "$work/ports.json" ]] && break
    sleep 0.1
done
[[ -s "$work/ports.json" ]] || { echo "stand-in platform did not start" >&2; cat "$work/server.log" >&2; exit 1; }
port() { "$python" -c "import json,sys; print(json.load(open(sys.argv[1]))[sys.argv[2]])" "$work/ports.json" "$1"; }

export ZLDK_API_HOST="127.0.0.1:$(port api)"
export ZLDK_SECOND_API_HOST="127.0.0.1:$(port second)"
export ZLDK_WEB_HOST="127.0.0.1:$(port web)"
export ZLDK_EXTRA_CA_FILE="$work/certs/ca.pem"
export ZLDK_KEY_DIR="$work/keys"
export ZLDK_STARTUP_TRACE=1
export QTWEBENGINE_DISABLE_SANDBOX=1
export QTWEBENGINE_CHROMIUM_FLAGS=--disable-gpu
[[ -n "${DISPLAY:-}" ]] || export QT_QPA_PLATFORM=offscreen

first_frames=()
shells=()
for i in $(seq 1 "$runs"); do
    data="$work/data-$i"
    mkdir -p "$data"
    printf '{\n  "first_launch_auth_intro_done": true\n}\n' >"$data/config.json"
    trace="$work/trace-$i.log"
    ZLDK_DATA_DIR="$data" "$client" 2>"$trace" >/dev/null &
    client_pid=$!
    for _ in $(seq 1 300); do
        grep -q '^shell-shown ' "$trace" 2>/dev/null && break
        kill -0 "$client_pid" 2>/dev/null || break
        sleep 0.1
    done
    kill "$client_pid" 2>/dev/null || true
    wait "$client_pid" 2>/dev/null || true
    client_pid=""
    ff="$(awk '$1 == "splash-first-frame" { print $2; exit }' "$trace")"
    ss="$(awk '$1 == "shell-shown" { print $2; exit }' "$trace")"
    if [[ -z "$ff" || -z "$ss" ]]; then
        echo "run $i: no trace (see below)" >&2
        cat "$trace" >&2
        exit 1
    fi
    echo "run $i: splash-first-frame ${ff} ms, shell-shown ${ss} ms"
    first_frames+=("$ff")
    shells+=("$ss")
done

median() { printf '%s\n' "$@" | sort -n | awk '{ v[NR] = $1 } END { if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
echo "median of $runs runs: splash-first-frame $(median "${first_frames[@]}") ms, shell-shown $(median "${shells[@]}") ms"
echo "(shell-shown includes the fixed 260 ms pause and 340 ms fade-out after the sequence ends)"
