#!/usr/bin/env bash
# Installs what is missing, builds, starts the local stand-in platform and runs
# the client against it. The platform stops when the client closes.
#   --join  starts one more client on the stand-in already running (from an
#           earlier run-client.sh), with a data folder of its own, so a second
#           user can sign in beside the first.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
cd "$here"
join=0
if [[ "${1:-}" == "--join" ]]; then
    join=1
    shift
fi
./scripts/install-deps.sh
build=${ZLDK_BUILD_DIR:-build}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$build" --parallel --target zeltolabdesk

state="$here/$build/demo"
mkdir -p "$state"
if (( join )); then
    [[ -s "$state/ports.json" ]] || { echo "no stand-in running: start ./scripts/run-client.sh first" >&2; exit 1; }
    data_default="$state/data-join"
else
    /usr/bin/python3 tools/fake_platform/make_certs.py "$state/certs" >/dev/null
    rm -f "$state/ports.json"
    ZLDK_FAKE_HOME_DEMO=1 /usr/bin/python3 tools/fake_platform/server.py --cert-dir "$state/certs" --port-file "$state/ports.json" &
    platform_pid=$!
    trap 'kill $platform_pid 2>/dev/null || true; rm -f "$state/ports.json"' EXIT
    for _ in $(seq 100); do [[ -s "$state/ports.json" ]] && break; sleep 0.1; done
    [[ -s "$state/ports.json" ]] || { echo "stand-in platform did not start" >&2; exit 1; }
    data_default="$state/data"
fi

port() { /usr/bin/python3 -c "import json,sys;print(json.load(open('$state/ports.json'))['$1'])"; }
export ZLDK_API_HOST="127.0.0.1:$(port api)"
export ZLDK_SECOND_API_HOST="127.0.0.1:$(port second)"
export ZLDK_WEB_HOST="127.0.0.1:$(port web)"
export ZLDK_EXTRA_CA_FILE="$state/certs/ca.pem"
export ZLDK_DATA_DIR="${ZLDK_DATA_DIR:-$data_default}"
# The browser view shows targets built to be attacked, so the web engine's
# sandbox stays on. As root the engine cannot sandbox at all (it refuses to
# start), and only then is it turned off.
web_flags="--disable-gpu"
if [[ $(id -u) -eq 0 ]]; then
    export QTWEBENGINE_DISABLE_SANDBOX=1
    web_flags="--no-sandbox --disable-gpu"
fi
export QTWEBENGINE_CHROMIUM_FLAGS="${QTWEBENGINE_CHROMIUM_FLAGS:-$web_flags}"
"$build/src/zeltolabdesk" "$@"
