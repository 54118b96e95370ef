#!/usr/bin/env bash
# Builds the till, makes a fresh demo shop folder and starts the till on it
# with its launcher; the till keeps running after this script ends.
#   scripts/run.sh [FOLDER]      (default: demo-till at the top of the repository)
# A relative FOLDER is taken from the folder the script is run in. FOLDER is
# made anew only when it is missing, empty, or a demo till this script made
# (it holds the marker file .till-demo-till); any other folder is refused and
# left as it is. A till still running on it is closed first.
# The administrator's code and password are asked for on the terminal; with
# no terminal a random password is made for this demo shop and shown once.
set -euo pipefail
marker=.till-demo-till
root=$(cd "$(dirname "$0")/.." && pwd)
shop=$(realpath -m -- "${1:-$root/demo-till}")

if [ -e "$shop" ]; then
  if [ ! -d "$shop" ] || { [ -n "$(ls -A -- "$shop")" ] && [ ! -f "$shop/$marker" ]; }; then
    echo "run.sh: $shop is not empty and is not a demo till made by this script (it has no $marker);" \
      "it is left as it is: give another FOLDER" >&2
    exit 2
  fi
fi

cd "$root"
bash scripts/deps.sh
cmake --preset default >/dev/null
cmake --build --preset default -j "$(nproc)"
bin=$root/build/default/bin

if [ -f "$shop/$marker" ]; then
  if [ -d "$shop/Dava" ]; then "$bin/tillscript" "$root/host/scripts/quit.lua" "$shop/Dava"; fi
  rm -rf -- "$shop"
fi
mkdir -p -- "$shop"
echo "A demo till made by scripts/run.sh, which may remove this folder to make it anew." >"$shop/$marker"

if [ -t 0 ]; then
  "$bin/tillshop" new --demo -- "$shop"
else
  password=$(head -c 12 /dev/urandom | base64 | tr -d '/+=' | head -c 12)
  "$bin/tillshop" new --demo --admin-code admin --admin-password "$password" -- "$shop"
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
  ring up a sale in it:  $bin/tillscript $root/host/scripts/sale.lua $shop/Dava
  close it:              $bin/tillscript $root/host/scripts/quit.lua $shop/Dava
INFO
