#!/usr/bin/env bash
# Builds the till, makes a fresh demo shop folder and runs the till on it: a
# scripted sale from code entry to the stored receipt.
#   scripts/demo.sh [FOLDER]      (default: ./demo-shop)
# The administrator's code and password are asked for on the terminal; with
# no terminal a random password is made for this demo shop and shown once.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
shop=${1:-$root/demo-shop}
bash scripts/deps.sh
cmake --preset default >/dev/null
cmake --build --preset default -j "$(nproc)"
bin=$root/build/default/bin

rm -rf "$shop"
if [ -t 0 ]; then
  "$bin/tillshop" new "$shop" --demo
else
  password=$(head -c 12 /dev/urandom | base64 | tr -d '/+=' | head -c 12)
  "$bin/tillshop" new "$shop" --demo --admin-code admin --admin-password "$password"
  echo "demo shop administrator: code admin, password $password"
  export TILL_LOGIN_CODE=admin TILL_LOGIN_PASSWORD="$password"  # the scripted sale logs in with it
fi
"$bin/tillscript" "$root/workbook/demo.lua" "$shop/Dava"
