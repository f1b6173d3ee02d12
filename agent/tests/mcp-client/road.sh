#!/usr/bin/env bash
# The agent road end to end under the test services: an X server and a
# window manager of its own, then the MCP SDK client test. Exit 77 (skipped)
# when Node.js, the SDK, an X server or a tool the road uses is missing here.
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
for tool in Xvfb xdotool xprop ffmpeg ffprobe espeak-ng paplay; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "skipped: $tool is not installed, so the agent road cannot run" >&2
    exit 77
  fi
done
# A 1280x720 X server of the road's own: its window manager, clicks and
# windows stay apart from the other tests that share the suite's display.
. "$here/../../../scripts/test.d/xvfb.sh"
PALVORO_XVFB_SIZE=1280x720x24 start_xvfb
wm=""
cleanup() {
  if [ -n "$wm" ]; then kill "$wm" 2>/dev/null; wait "$wm" 2>/dev/null; fi
  stop_xvfb
}
trap cleanup EXIT
if [ -z "$_xvfb_pid" ]; then
  echo "skipped: no X server could be started for the road" >&2
  exit 77
fi
if command -v openbox >/dev/null 2>&1; then
  openbox >/dev/null 2>&1 &
  wm=$!
fi
"$node" "$here/road_test.mjs"
rc=$?
exit $rc
