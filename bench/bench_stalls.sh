#!/usr/bin/env bash
# Stalls of the drawing thread in the client's own window, signed in against
# the stand-in platform, scenario by scenario (bench_ui_stalls drives the
# window; see its head for the scenarios). Prints one line per scenario
# (longest gap, p99, gaps over 16 and 50 ms, the scenario's whole time) and
# a summary table. Target: longest <= 50 ms, p99 < 16 ms (start-up: longest only).
#
#   bench/bench_stalls.sh [build-dir]
#   ZLDK_STALL_SCENARIOS=forum,blog bench/bench_stalls.sh      # a subset
#   ZLDK_STALL_SCENARIOS=tabspaced bench/bench_stalls.sh      # the tabs at a user's pace (only when named)
#   ZLDK_STALL_PERF="perf record -g -o perf.data" bench/bench_stalls.sh   # under a profiler
#   ZLDK_STALL_HARD_LIMIT_S=900 ...   # every scenario's watchdog limit, in seconds
#   ZLDK_STALL_TRACE=1 ...            # also when each gap over 16 ms began
#   ZLDK_DRIVER_LOG=/tmp/driver.log ... # keep the driver's standard error there
#
# Uses $DISPLAY when set, else the offscreen platform; a fresh data folder.
# A scenario that hangs the drawing thread ends its run (the driver's
# watchdog names it); the scenarios after it then run in a new process.
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
root="$(dirname "$here")"
build="${1:-$root/build}"
driver="$build/bench/bench_ui_stalls"
[[ -x "$driver" ]] || { echo "no driver at $driver (build bench_ui_stalls first)" >&2; exit 1; }

work="$(mktemp -d)"
server_pid=""
cleanup() {
    [[ -n "$server_pid" ]] && kill "$server_pid" 2>/dev/null || true
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

# shellcheck source=stand_in.sh
source "$here/stand_in.sh"
start_stand_in "$root" "$work"
ZLDK_STAND_IN_CONTROL="$(/usr/bin/python3 -c "import json,sys; print(json.load(open(sys.argv[1]))['control'])" "$work/ports.json")"
export ZLDK_STAND_IN_CONTROL

all="startup chat forum blog shapes reveal toollog picture search terminal tabs"
left="${ZLDK_STALL_SCENARIOS:-$all}"
left="${left//,/ }"
echo "load before: $(cat /proc/loadavg)"
while [[ -n "${left// /}" ]]; do
    rm -rf "$work/data" "$work/keys"
    mkdir -p "$work/data"
    status=0
    # shellcheck disable=SC2086
    ZLDK_DATA_DIR="$work/data" ZLDK_STALL_SCENARIOS="${left// /,}" ${ZLDK_STALL_PERF:-} "$driver" \
        2>"${ZLDK_DRIVER_LOG:-$work/driver.log}" | tee "$work/out.txt" || status=$?
    hung="$(sed -n 's/^HUNG \([a-z]*\):.*/\1/p' "$work/out.txt")"
    if [[ -z "$hung" ]]; then
        [[ $status -eq 0 ]] || { tail -20 "$work/driver.log" >&2; exit "$status"; }
        break
    fi
    # Go on with the scenarios after the one that hung.
    next=""
    seen=0
    for s in $left; do
        [[ $seen -eq 1 ]] && next="$next $s"
        [[ "$s" == "$hung" ]] && seen=1
    done
    left="$next"
done
echo "load after: $(cat /proc/loadavg)"
