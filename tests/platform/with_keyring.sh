#!/bin/sh
# Runs a command on a session bus of its own, with a secret service (an
# unlocked keyring in a throwaway folder) on it:  with_keyring.sh COMMAND...
set -eu
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT INT TERM
rc=0
dbus-run-session -- sh -c '
  printf "throwaway" | HOME="$1" XDG_DATA_HOME="$1/share" XDG_RUNTIME_DIR="$1" \
    gnome-keyring-daemon --unlock --components=secrets >/dev/null
  shift
  exec "$@"' sh "$home" "$@" || rc=$?
exit "$rc"
