#!/usr/bin/env bash
# Time from exec to the mapped main window, and the program's memory after start, under Xvfb.
# Usage: xvfb-run -s "-screen 0 1280x800x24" bench/window-startup.sh BUILD_DIR
# (needs x11-utils for xwininfo)
set -euo pipefail
binary=$(realpath "$1")/src/quilmip
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$binary" "$work/"
now_ms() { date +%s%3N; }
for run in 1 2 3 4 5; do
  rm -rf "$work/home" "$work/QuilmIP.txt"
  mkdir -m 700 -p "$work/home"
  start=$(now_ms)
  HOME="$work/home" XDG_RUNTIME_DIR="$work/home" "$work/quilmip" 2>/dev/null &
  pid=$!
  until xwininfo -root -tree 2>/dev/null | grep -q '"QuilmIP'; do sleep 0.002; done
  shown=$(now_ms)
  sleep 3
  rss=$(awk '/VmRSS/ {print $2}' /proc/$pid/status)
  kill -TERM $pid
  wait $pid
  echo "run $run: window shown after $((shown - start)) ms, RSS 3 s after start $((rss / 1024)) MiB"
done
