#!/usr/bin/env bash
# Runs a test program on a virtual screen (Xvfb), where the test starts the tray it needs itself
# and at the moment it chooses: trayer (an XEmbed tray) or a StatusNotifierItem host. With
# --session-bus on a private session bus of its own; without, on none, so that Qt uses the XEmbed
# tray and draws its notices itself.
# Usage: with-desktop.sh [--session-bus] PROGRAM [ARGUMENTS]
set -euo pipefail
tools=(xvfb-run trayer)
bus=()
if [ "${1:-}" = --session-bus ]; then
  shift
  tools+=(dbus-run-session gdbus)
  bus=(dbus-run-session --)
fi
for tool in "${tools[@]}"; do
  if ! command -v "$tool" >/dev/null; then
    echo "$tool is missing (bash scripts/install-deps.sh test)"
    [ "${CI:-}" = true ] && exit 1
    exit 77 # skipped
  fi
done
unset DBUS_SESSION_BUS_ADDRESS
export QT_QPA_PLATFORM=xcb
exec "${bus[@]}" xvfb-run -a -s "-screen 0 1280x800x24" "$@"
