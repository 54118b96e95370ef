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
# The till's screen: a browser window opens on it where there is a display;
# its address (with this start's token) is kept in the runtime folder.
runtime=${TILL_RUNTIME_DIR:-${XDG_RUNTIME_DIR:+$XDG_RUNTIME_DIR/till}}
runtime=${runtime:-/tmp/till-$(id -u)}
screen=$(ls -t "$runtime"/*.screen 2>/dev/null | head -n 1 || true)
if [ -n "$screen" ]; then
  echo "the till's screen: $(cat "$screen")"
  echo "  (from another machine: ssh -L PORT:127.0.0.1:PORT this-machine, then open that address there)"
fi
cat <<INFO
The till is open on $shop (a second $shop/tillstart says so).
  ring up a sale in it:  $bin/tillscript host/scripts/sale.lua $shop/Dava
  close it:              $bin/tillscript host/scripts/quit.lua $shop/Dava
INFO
