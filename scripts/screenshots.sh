#!/usr/bin/env bash
# Takes the README's pictures (docs/*.png, the English ones docs/*-en.png) on a virtual screen;
# needs the test build.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh test
cmake -S . -B build-test -G Ninja -DBUILD_TESTING=ON
cmake --build build-test --target quilmip-screenshots
xvfb-run -a -s "-screen 0 1280x800x24" build-test/tests/quilmip-screenshots docs
xvfb-run -a -s "-screen 0 1280x800x24" build-test/tests/quilmip-screenshots docs en
