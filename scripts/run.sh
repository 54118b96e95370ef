#!/usr/bin/env bash
# Builds the till, makes a fresh demo shop folder and starts the till on it
# with its launcher; the till keeps running after this script ends.
#   scripts/run.sh [FOLDER]      (default: ./demo-till)
# A till still running on FOLDER is closed first. The administrator's code
# and password are asked for on the terminal; with no terminal a random
# password is made for this demo shop and shown once.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
shop=${1:-$root/demo-till}
bash scripts/deps.sh
cmake --preset default >/dev/null
cmake --build --preset default -j "$(nproc)"
bin=$root/build/default/bin

if [ -d "$shop/Dava" ]; then "$bin/tillscript" "$root/host/scripts/quit.lua" "$shop/Dava"; fi
rm -rf "$shop"
if [ -t 0 ]; then
  "$bin/tillshop" new "$shop" --demo
else
  password=$(head -c 12 /dev/urandom | base64 | tr -d '/+=' | head -c 12)
  "$bin/tillshop" new "$shop" --demo --admin-code admin --admin-password "$password"
  echo "demo shop administrator: code admin, password $password"
fi
"$shop/tillstart"
cat <<INFO
The till is open on $shop (a second $shop/tillstart says so).
  ring up a sale in it:  $bin/tillscript host/scripts/sale.lua $shop/Dava
  close it:              $bin/tillscript host/scripts/quit.lua $shop/Dava
INFO
