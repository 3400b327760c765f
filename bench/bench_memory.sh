#!/usr/bin/env bash
# Resident memory of the client in use against the stand-in platform: signed
# in, a chat cache of 200 sessions x 200 messages, every tab visited, a
# workspace with 5000 lines of terminal scrollback and its browser mode on
# (bench_ui_memory drives the client's own window). Prints the client
# process's resident memory after each step and the web engine's helper
# processes apart. Target: 150 MB resident for the client process.
#
#   bench/bench_memory.sh [build-dir]
#
# Uses $DISPLAY when set, else the offscreen platform; a fresh data folder.
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
root="$(dirname "$here")"
build="${1:-$root/build}"
driver="$build/bench/bench_ui_memory"
[[ -x "$driver" ]] || { echo "no driver at $driver (build bench_ui_memory first)" >&2; exit 1; }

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
mkdir -p "$work/data"
ZLDK_DATA_DIR="$work/data" "$driver" 2>"$work/driver.log" || { tail -20 "$work/driver.log" >&2; exit 1; }
