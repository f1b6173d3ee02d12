#!/usr/bin/env bash
# Runs the MCP SDK client test; exit 77 (skipped) when Node.js or the SDK is
# missing here.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
node="${PV_NODE:-}"
if [ -z "$node" ] || [ "$node" = "PV_NODE-NOTFOUND" ]; then node="$(command -v node || true)"; fi
if [ -z "$node" ]; then
  echo "skipped: node is not installed, so the MCP SDK client test cannot run" >&2
  exit 77
fi
if [ ! -d "$here/node_modules/@modelcontextprotocol/sdk" ]; then
  echo "skipped: the MCP SDK is not installed (scripts/deps installs it into agent/tests/mcp-client)" >&2
  exit 77
fi
exec "$node" "$here/client_test.mjs"
