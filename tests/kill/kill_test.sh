#!/usr/bin/env bash
# The kill test: a till checks out receipts in a loop (checkout_loop.lua)
# while this script kills it with kill -9 at a random moment; after each kill
# the store must open, every receipt the till reported stored must be there
# with all its lines, and no receipt may be partial (check_store.lua).
#   tests/kill/kill_test.sh [KILLS]      (default 20; the build in $TILL_BUILD_DIR or build/default)
# Prints one line per kill and then the totals: kills, receipts, lost, half.
# Exits non-zero when a receipt was lost or half stored, or the loop died by itself.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
kills=${1:-20}
bin=${TILL_BUILD_DIR:-$root/build/default}/bin
# A kill lands at a random moment up to this long after the till's first
# checkout of the run: a checkout takes some milliseconds, so kills fall at
# every point of one (and a few during start-up, when a run checks nothing out).
max_delay_ms=400
startup_polls=400   # at 0.05 s: how long a till may take to check out its first receipt

work=$(mktemp -d "${TMPDIR:-/tmp}/till-kill.XXXXXX")
loop_pid=
cleanup() {
  [ -n "$loop_pid" ] && kill -9 "$loop_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
# A registry and settings of the test's own, so the user's are left alone.
export TILL_REGISTRY="$work/registry" TILL_SETTINGS="$work/settings"
: >"$TILL_SETTINGS"
"$bin/tillshop" new "$work/shop" --demo --admin-code admin --admin-password "kill-test-$$" >/dev/null
shop="$work/shop/Dava"
log="$work/checkouts.log"
: >"$log"

receipts=0 lost=0 half=0
for ((k = 1; k <= kills; k++)); do
  "$bin/tillscript" "$here/checkout_loop.lua" "$shop" "$log" >"$work/loop.out" 2>&1 &
  loop_pid=$!
  before=$(wc -l <"$log")
  for ((poll = 0; poll < startup_polls && $(wc -l <"$log") == before; poll++)); do sleep 0.05; done
  delay_ms=$((RANDOM % max_delay_ms))
  sleep "$(printf '%d.%03d' $((delay_ms / 1000)) $((delay_ms % 1000)))"
  if ! kill -9 "$loop_pid" 2>/dev/null; then
    echo "kill $k: the checkout loop had ended by itself:" >&2
    cat "$work/loop.out" >&2
    exit 1
  fi
  wait "$loop_pid" 2>/dev/null || true
  loop_pid=
  if ! figures=$("$bin/tillscript" "$here/check_store.lua" "$shop" "$log" 2>&1); then
    echo "kill $k ${delay_ms} ms after the first checkout: the store could not be checked:" >&2
    echo "$figures" >&2
    exit 1
  fi
  echo "kill $k ${delay_ms} ms after the first checkout: ${figures//$'\n'/; }"
  last=$(tail -n 1 <<<"$figures")
  read -r _ receipts _ _ _ kill_lost _ kill_half <<<"$last"
  lost=$((lost > kill_lost ? lost : kill_lost))
  half=$((half > kill_half ? half : kill_half))
done
echo "kills $kills receipts $receipts lost $lost half $half"
[ "$lost" -eq 0 ] && [ "$half" -eq 0 ]
