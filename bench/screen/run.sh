#!/usr/bin/env bash
# Benchmark of the till's screen on a large store (600,000 products,
# 1,000,000 sale lines) in headless Chromium; prints its figures. Takes a
# few minutes, so it is not part of the test runs.
#   bench/screen/run.sh [PRESET]     (default: default; needs that build)
set -euo pipefail
cd "$(dirname "$0")/../.."
preset=${1:-default}
export TILL_BUILD_DIR="$PWD/build/$preset"
cmake --build --preset "$preset" --target tillhost tillstart tillshop tillkit -j "$(nproc)"
(cd tests/browser && npm ci --no-audit --no-fund)
node bench/screen/screen_bench.mjs
