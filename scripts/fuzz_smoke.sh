#!/usr/bin/env bash
# CI: builds the fuzz targets (clang, AddressSanitizer + UndefinedBehaviorSanitizer)
# and gives each a short run: every input of fuzz/regressions/<target> once
# (inputs that failed before must pass now), then SECONDS of fuzzing from its
# seeds. New findings are kept in build/fuzz/findings/.
#   scripts/fuzz_smoke.sh [SECONDS]      (default 30 per target)
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-30}
bash scripts/deps.sh
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j "$(nproc)"

bin=build/fuzz/bin
findings=build/fuzz/findings
mkdir -p "$findings"
work=$(mktemp -d "${TMPDIR:-/tmp}/till-fuzz-smoke.XXXXXX")
trap 'rm -rf "$work"' EXIT

failed=()
for target in jet_dialect formula address variant workbook_file; do
  fuzzer=$bin/${target}_fuzz
  for input in $(find "fuzz/regressions/$target" -type f 2>/dev/null | sort); do
    if ! "$fuzzer" "$input" >"$work/$target.replay" 2>&1; then
      echo "== $target: $input fails:"
      grep -E "property broken|runtime error|ERROR:" -A1 "$work/$target.replay" | head -4 || true
      failed+=("$input")
    fi
  done
  echo "== $target: fuzzing ${seconds} s"
  mkdir -p "$work/$target"
  cp fuzz/corpus/"$target"/* "$work/$target/"
  dict=()
  [ -f "fuzz/$target.dict" ] && dict=(-dict="fuzz/$target.dict")
  if ! nice "$fuzzer" "${dict[@]}" -max_total_time="$seconds" -timeout=25 -max_len=4096 \
       -artifact_prefix="$findings/$target-" -print_final_stats=1 "$work/$target" >"$work/$target.log" 2>&1; then
    grep -E "property broken|runtime error|ERROR:|Test unit written" "$work/$target.log" | head -5 || true
    failed+=("$target")
  fi
  grep -E "stat::number_of_executed_units|DONE" "$work/$target.log" | tr '\n' ' ' || true
  echo
done

if [ ${#failed[@]} -gt 0 ]; then
  echo "fuzz smoke failed: ${failed[*]} (inputs in $findings)" >&2
  exit 1
fi
echo "fuzz smoke passed"
