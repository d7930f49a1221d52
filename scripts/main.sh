#!/usr/bin/env bash
# The main job: sets up the machine, builds the programs, then runs the scan server
# with both stand-in engines under a temporary installation root, scans a sample
# folder (clean files and the EICAR test file, written at run time) with the
# command-line client, prints the results and the summary, and stops the server.
set -euo pipefail
source "$(dirname "$0")/env.sh"
cd "$VELTRA_SRC"
bash scripts/setup.sh
bash scripts/build.sh default

bin="$VELTRA_SRC/build/default/src"
root="$(mktemp -d -t veltra-demo-XXXXXX)"
server_pid=""
cleanup() {
  if [ -n "$server_pid" ] && kill -0 "$server_pid" 2>/dev/null; then
    kill -TERM "$server_pid" 2>/dev/null || true
    wait "$server_pid" 2>/dev/null || true
  fi
  rm -rf "$root"
}
trap cleanup EXIT

echo "== installation root: $root"
"$bin/vlavserver/vlavserver-demo-root" "$root" --sample "$root/sample" "logging.loggers.root.level = warning"
export VELTRA_ROOT="$root"

echo "== starting vlavserver"
"$bin/vlavserver/vlavserver" &
server_pid=$!
for _ in $(seq 1 300); do
  if "$bin/vlavclientc/vlavclientc" pid >/dev/null 2>&1; then
    break
  fi
  kill -0 "$server_pid" 2>/dev/null || { echo "vlavserver ended early" >&2; exit 1; }
  sleep 0.1
done
echo "vlavserver runs as process $("$bin/vlavclientc/vlavclientc" pid), engines: $("$bin/vlavclientc/vlavclientc" engines | tr '\n' ' ')"

echo "== scanning $root/sample"
status=0
"$bin/vlavclientc/vlavclientc" -s "$root/sample" || status=$?

echo "== stopping vlavserver"
kill -TERM "$server_pid"
server_status=0
wait "$server_pid" || server_status=$?
server_pid=""
echo "vlavserver exit status: $server_status"
[ "$status" -eq 0 ] && [ "$server_status" -eq 0 ]
