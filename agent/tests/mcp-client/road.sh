#!/usr/bin/env bash
# The agent road end to end under the test services: a window manager of its
# own on the test display, then the MCP SDK client test. Exit 77 (skipped)
# when Node.js, the SDK, a display or a tool the road uses is missing here.
set -uo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
node="${PV_NODE:-}"
if [ -z "$node" ] || [ "$node" = "PV_NODE-NOTFOUND" ]; then node="$(command -v node || true)"; fi
if [ -z "$node" ]; then
  echo "skipped: node is not installed, so the agent road cannot run" >&2
  exit 77
fi
if [ ! -d "$here/node_modules/@modelcontextprotocol/sdk" ]; then
  echo "skipped: the MCP SDK is not installed (scripts/deps installs it into agent/tests/mcp-client)" >&2
  exit 77
fi
if [ -z "${DISPLAY:-}" ]; then
  echo "skipped: no X display (scripts/test starts one)" >&2
  exit 77
fi
for tool in xdotool xprop ffmpeg ffprobe espeak-ng paplay; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "skipped: $tool is not installed, so the agent road cannot run" >&2
    exit 77
  fi
done
wm=""
if command -v openbox >/dev/null 2>&1; then
  openbox >/dev/null 2>&1 &
  wm=$!
fi
"$node" "$here/road_test.mjs"
rc=$?
if [ -n "$wm" ]; then kill "$wm" 2>/dev/null; wait "$wm" 2>/dev/null; fi
exit $rc
