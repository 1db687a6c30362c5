#!/usr/bin/env bash
# Installs what is missing, builds QuilmIP and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh build
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF
cmake --build build

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  echo "No display found: QuilmIP runs on Qt's offscreen platform. It still checks the address"
  echo "and keeps its log book (build/src/QuilmIP.txt). Stop it with Ctrl+C; it saves on exit."
  export QT_QPA_PLATFORM=offscreen
fi
exec build/src/quilmip
