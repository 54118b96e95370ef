#!/usr/bin/env bash
# Builds the till, makes a fresh demo shop folder and runs the till on it.
#   scripts/demo.sh [FOLDER]      (default: ./demo-shop)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
shop=${1:-$root/demo-shop}
bash scripts/deps.sh
cmake --preset default >/dev/null
cmake --build --preset default -j "$(nproc)"
bin=$root/build/default/bin
lib=$root/build/default/lib

# A fresh shop folder: Dava/ holds the library (and, as they come, the
# workbook and the store).
rm -rf "$shop"
mkdir -p "$shop/Dava"
cp "$lib/tillkit.so" "$shop/Dava/tillkit.so"
"$bin/tillregister" "$shop/Dava/tillkit.so"

if [ -x "$bin/tillscript" ]; then
  "$bin/tillscript" "$root/workbook/demo.lua" "$shop/Dava"
else
  echo "tillscript is not built; the shop folder is ready in $shop"
fi
