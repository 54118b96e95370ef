#!/usr/bin/env bash
# Builds the till, makes a fresh demo shop folder and runs the till on it: a
# scripted sale from code entry to the stored receipt.
#   scripts/demo.sh [FOLDER]      (default: demo-shop at the top of the repository)
# A relative FOLDER is taken from the folder the script is run in. FOLDER is
# made anew only when it is missing, empty, or a demo shop this script made
# (it holds the marker file .till-demo-shop); any other folder is refused and
# left as it is.
# The administrator's code and password are asked for on the terminal; with
# no terminal a random password is made for this demo shop and shown once.
set -euo pipefail
marker=.till-demo-shop
root=$(cd "$(dirname "$0")/.." && pwd)
shop=$(realpath -m -- "${1:-$root/demo-shop}")

if [ -e "$shop" ]; then
  if [ ! -d "$shop" ]; then
    echo "demo.sh: $shop exists and is not a folder; give another FOLDER" >&2
    exit 2
  fi
  if [ -n "$(ls -A -- "$shop")" ] && [ ! -f "$shop/$marker" ]; then
    echo "demo.sh: $shop is not empty and is not a demo shop made by this script (it has no $marker);" \
      "it is left as it is: give another FOLDER" >&2
    exit 2
  fi
fi

cd "$root"
bash scripts/deps.sh
cmake --preset default >/dev/null
cmake --build --preset default -j "$(nproc)"
bin=$root/build/default/bin

# Only a demo shop this script made is removed; the marker goes in first, so
# that a demo shop whose making failed half-way can be made again.
if [ -f "$shop/$marker" ]; then
  rm -rf -- "$shop"
fi
mkdir -p -- "$shop"
echo "A demo shop made by scripts/demo.sh, which may remove this folder to make it anew." >"$shop/$marker"

if [ -t 0 ]; then
  "$bin/tillshop" new --demo -- "$shop"
else
  password=$(head -c 12 /dev/urandom | base64 | tr -d '/+=' | head -c 12)
  "$bin/tillshop" new --demo --admin-code admin --admin-password "$password" -- "$shop"
  echo "demo shop administrator: code admin, password $password"
  export TILL_LOGIN_CODE=admin TILL_LOGIN_PASSWORD="$password"  # the scripted sale logs in with it
fi
"$bin/tillscript" "$root/workbook/demo.lua" "$shop/Dava"
