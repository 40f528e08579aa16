#!/usr/bin/env bash
# The main job: builds everything (installing what is missing), starts the reference
# server on 127.0.0.1:18080 and boots the client against it on its built-in defaults.
# A second run reuses the packages cached in the data folder and says so.
#   ./run.sh [client options...]     e.g. ./run.sh --fps 0
set -euo pipefail
cd "$(dirname "$0")"
./setup.sh release
build=build/release
port="${VANTOR_PORT:-18080}"
data="$build/demo/data"
mkdir -p "$data"
"$build/server/vantor_server" --port "$port" --res-dir "$build/demo/server/res" \
  --report-file "$build/demo/server/reports.log" > "$build/demo/server.log" 2>&1 &
server=$!
trap 'kill "$server" 2>/dev/null; wait "$server" 2>/dev/null || true' EXIT
for _ in $(seq 1 100); do
  grep -q "listening" "$build/demo/server.log" 2>/dev/null && break
  sleep 0.05
done
if ! grep -q "listening" "$build/demo/server.log"; then
  echo "run: the reference server did not start:"; cat "$build/demo/server.log"; exit 1
fi
echo "run: $(head -n1 "$build/demo/server.log")"
"$build/game/vantor_client" --data "$data" "$@"
