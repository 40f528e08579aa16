#!/usr/bin/env bash
# The main job: builds everything (installing what is missing), starts the reference
# server on 127.0.0.1:18080 and boots the client against it on its built-in defaults.
# A second run reuses the packages cached in the data folder and says so.
#   ./run.sh [client options...]                e.g. ./run.sh --fps 0
#   ./run.sh --script DIR [client options...]   your own game script instead of the demo's:
#       the C# sources of DIR are compiled, packed and scrambled into init.res
#       (demo/respack pack), served beside the demo's ui_init.res, and booted
#   ./run.sh --script DIR --local [options...]  the same script in local development mode:
#       compiled into DIR/bin/netstandard2.0/ (demo/respack build) and read from there,
#       the client running in DIR (its assets under DIR/Assets/Data)
# VANTOR_PORT chooses another port. For tests on a finished build: VANTOR_BUILD names the
# build folder, VANTOR_SKIP_SETUP=1 skips installing and building, VANTOR_RUN_DIR names the
# folder for the data folder, the served packages and the server's log (by default
# <build>/demo, and <build>/demo/script with --script).
set -euo pipefail

script=""
local_mode=0
args=()
while [ $# -gt 0 ]; do
  case "$1" in
    --script)
      [ $# -ge 2 ] || { echo "run: --script needs a folder"; exit 2; }
      script="$2"; shift 2 ;;
    --script=*) script="${1#--script=}"; shift ;;
    --local) local_mode=1; args+=("$1"); shift ;;
    *) args+=("$1"); shift ;;
  esac
done
if [ -n "$script" ]; then
  [ -d "$script" ] || { echo "run: $script is not a folder"; exit 2; }
  script="$(cd "$script" && pwd)"
fi

cd "$(dirname "$0")"
[ "${VANTOR_SKIP_SETUP:-0}" = 1 ] || ./setup.sh release
build="$(cd "${VANTOR_BUILD:-build/release}" && pwd)"
port="${VANTOR_PORT:-18080}"
res="$build/demo/server/res"
work="$build/demo"
[ -z "$script" ] || work="$build/demo/script"
if [ -n "${VANTOR_RUN_DIR:-}" ]; then
  mkdir -p "$VANTOR_RUN_DIR"
  work="$(cd "$VANTOR_RUN_DIR" && pwd)"
fi
if [ -n "$script" ]; then
  if [ "$local_mode" = 1 ]; then
    "$build/demo/respack" build "$script"
  else
    res="$work/server/res"
    mkdir -p "$res"
    "$build/demo/respack" pack "$script" "$res/init.res"
    cp "$build/demo/server/res/ui_init.res" "$res/ui_init.res"
  fi
fi
data="$work/data"
mkdir -p "$data" "$work/server"
log="$work/server.log"
resources=()
if [ "$port" != 18080 ]; then
  # The built-in version record names the init address: a copy names this port.
  rm -rf "$work/resources"
  cp -r demo/Resources "$work/resources"
  sed -i "s#127\.0\.0\.1:18080#127.0.0.1:$port#" "$work/resources/ver.json"
  resources=(--resources "$work/resources")
fi

"$build/server/vantor_server" --port "$port" --res-dir "$res" \
  --report-file "$work/server/reports.log" > "$log" 2>&1 &
server=$!
trap 'kill "$server" 2>/dev/null; wait "$server" 2>/dev/null || true' EXIT
trap 'exit 130' INT TERM
for _ in $(seq 1 100); do
  grep -q "listening" "$log" 2>/dev/null && break
  sleep 0.05
done
if ! grep -q "listening" "$log"; then
  echo "run: the reference server did not start:"; cat "$log"; exit 1
fi
echo "run: $(head -n1 "$log")"
client=("$build/game/vantor_client" --data "$data" "${resources[@]}")
if [ -n "$script" ] && [ "$local_mode" = 1 ]; then
  cd "$script"
  client+=(--script-folder "$(basename "$script")")
fi
"${client[@]}" "${args[@]}"
