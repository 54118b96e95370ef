#!/usr/bin/env bash
# Runs the browser tests of the till's screen in headless Chromium against an
# existing build (scripts/test.sh makes it).
#   scripts/browser-test.sh [PRESET]     (default: default)
# Screenshots are kept in build/PRESET/browser-artifacts.
set -euo pipefail
cd "$(dirname "$0")/.."
preset=${1:-default}
bash scripts/deps.sh
if ! command -v npm >/dev/null; then
  export DEBIAN_FRONTEND=noninteractive
  apt-get install -y -qq --no-install-recommends nodejs npm
fi
export TILL_BUILD_DIR="$PWD/build/$preset"
cmake --build --preset "$preset" --target tillhost tillstart tillshop tillscript tillkit -j "$(nproc)"
cd tests/browser
npm ci --no-audit --no-fund
node --test --test-timeout=180000
