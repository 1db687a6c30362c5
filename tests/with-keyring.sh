#!/bin/sh
# Runs a test in a D-Bus session of its own with a real gnome-keyring-daemon, unlocked with a
# throw-away password; its keyrings live in a temporary folder. What is missing for that is handed
# to the test, which skips on a developer's machine and fails in CI.
set -u
for tool in dbus-run-session gnome-keyring-daemon secret-tool gdbus; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    QUILMIP_KEYRING_MISSING="$tool not installed (scripts/install-deps.sh test)" exec "$@"
  fi
done
home=$(mktemp -d) || exit 1
trap 'rm -rf "$home"' EXIT
# No display: a prompt to unlock fails at once instead of waiting for a person.
env -u DISPLAY -u WAYLAND_DISPLAY HOME="$home" XDG_DATA_HOME="$home/data" \
  XDG_RUNTIME_DIR="$home" dbus-run-session -- sh -c '
  printf %s wegwerf | gnome-keyring-daemon --unlock --components=secrets >/dev/null || exit 1
  # The daemon takes its name on the bus a moment after it returns; asked before, the bus would
  # start a second, locked one.
  tries=0
  until gdbus call --session --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus \
      --method org.freedesktop.DBus.NameHasOwner org.freedesktop.secrets | grep -q true; do
    tries=$((tries + 1))
    [ "$tries" -lt 300 ] || { echo "gnome-keyring-daemon never took its name" >&2; exit 1; }
    sleep 0.1
  done
  "$@"' sh "$@"
