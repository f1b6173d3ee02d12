#!/usr/bin/env bash
# Times `status` through palvoro-mcp, the socket and a running Palvoro
# (BM_StatusThroughTheProgram) against the stub program's round trip
# (BM_ToolCallRoundTrip) in the same run. Palvoro runs under a private X
# server with a private home whose settings allow the benchmark's agent;
# `--guide` leaves the welcome guide on screen (it animates, so calls wait
# for its frames). Run from the top of the tree after building.
set -u
guide=False
[ "${1:-}" = "--guide" ] && guide=True
for f in scripts/test.d/*.sh; do . "$f"; done
start_xvfb >/dev/null 2>&1
home=$(mktemp -d "${TMPDIR:-/tmp}/palvoro-bench-XXXXXX")
trap 'stop_xvfb >/dev/null 2>&1; rm -rf "$home"' EXIT
export HOME=$home XDG_CONFIG_HOME=$home/config XDG_DATA_HOME=$home/data XDG_CACHE_HOME=$home/cache
export XDG_RUNTIME_DIR=$home/run
mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
socket=$home/agent.sock
token=$(printf 'a%.0s' $(seq 64))
export PALVORO_AGENT_TOKEN=$token
fingerprint=$(printf '%s' "$token" | sha256sum | cut -d' ' -f1)
# A first start writes the settings; they are then edited while it is off.
PALVORO_AGENT_SOCKET=$socket build/app/Palvoro --background >/dev/null 2>&1 &
pid=$!
for _ in $(seq 100); do
  settings=$(find "$home" -name settings.json | head -1)
  [ -n "$settings" ] && break
  sleep 0.1
done
kill "$pid"; wait "$pid" 2>/dev/null
python3 - "$settings" "$fingerprint" "$guide" <<'PY'
import json, sys
path, fingerprint, guide = sys.argv[1], sys.argv[2], sys.argv[3] == "True"
d = json.load(open(path))
d["agentsEnabled"] = True
d["onboarded"] = not guide
d["allowedAgents"] = ["bench [installation:%s]" % fingerprint]
json.dump(d, open(path, "w"))
PY
PALVORO_AGENT_SOCKET=$socket build/app/Palvoro --background >/dev/null 2>&1 &
pid=$!
for _ in $(seq 100); do [ -S "$socket" ] && break; sleep 0.1; done
sleep 2
uptime
PALVORO_BENCH_APP_SOCKET=$socket build/agent/agent_bench \
  --benchmark_filter='BM_ToolCallRoundTrip|BM_StatusThroughTheProgram' 2>&1 | grep -E 'median|ERROR'
kill "$pid"; wait "$pid" 2>/dev/null
