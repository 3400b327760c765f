# Sourced by the bench scripts: starts the stand-in platform in "$work" (a
# scratch folder the caller made) and points the client at it through the
# environment. The caller kills "$server_pid" when it is done.
#
#   start_stand_in "$root" "$work"
start_stand_in() {
    local root="$1" work="$2"
    python=/usr/bin/python3
    "$python" "$root/tools/fake_platform/make_certs.py" "$work/certs" >/dev/null
    "$python" "$root/tools/fake_platform/server.py" --cert-dir "$work/certs" --port-file "$work/ports.json" \
        >"$work/server.log" 2>&1 &
    server_pid=$!
    for _ in $(seq 1 100); do
        [[ -s "$work/ports.json" ]] && break
        sleep 0.1
    done
    [[ -s "$work/ports.json" ]] || { echo "stand-in platform did not start" >&2; cat "$work/server.log" >&2; return 1; }
    local ports="$work/ports.json"
    port() { "$python" -c "import json,sys; print(json.load(open(sys.argv[1]))[sys.argv[2]])" "$ports" "$1"; }
    export ZLDK_API_HOST="127.0.0.1:$(port api)"
    export ZLDK_SECOND_API_HOST="127.0.0.1:$(port second)"
    export ZLDK_WEB_HOST="127.0.0.1:$(port web)"
    export ZLDK_EXTRA_CA_FILE="$work/certs/ca.pem"
    export ZLDK_KEY_DIR="$work/keys"
    export QTWEBENGINE_DISABLE_SANDBOX=1
    export QTWEBENGINE_CHROMIUM_FLAGS=--disable-gpu
    [[ -n "${DISPLAY:-}" ]] || export QT_QPA_PLATFORM=offscreen
}
