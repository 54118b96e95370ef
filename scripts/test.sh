#!/usr/bin/env bash
# Installs what the build needs, builds, and runs every test.
#   scripts/test.sh            the optimised build (with the benchmark programs)
#   scripts/test.sh asan       the AddressSanitizer + UndefinedBehaviorSanitizer build
set -euo pipefail
cd "$(dirname "$0")/.."
preset=${1:-default}
bash scripts/deps.sh
cmake --preset "$preset" >/dev/null
cmake --build --preset "$preset" -j "$(nproc)"
# Tests that start their own helper processes find them here.
export TILL_BUILD_DIR="$PWD/build/$preset"
ctest --preset "$preset" -j "$(nproc)" --timeout 600
