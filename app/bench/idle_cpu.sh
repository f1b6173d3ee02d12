#!/usr/bin/env bash
# The processor time Palvoro spends while a person only looks at it: the
# first-run guide's animated welcome page, the projects screen and an idle
# editor, each for 10 s, read from /proc/PID/stat (user + system time of
# every thread). Runs under a private X server with a window manager and a
# private home, as a new user would meet the program. The goals: the welcome
# page at most 1.5 s in 10 s, the projects screen and the idle editor at most
# 50 ms. Run from the top of the tree after building:
#   app/bench/idle_cpu.sh [seconds]
set -u
seconds=${1:-10}
program=${PALVORO_PROGRAM:-build/app/Palvoro}
[ -x "$program" ] || { echo "no $program: build first" >&2; exit 1; }
for f in scripts/test.d/xvfb.sh; do . "$f"; done
start_xvfb >/dev/null 2>&1
[ -n "${DISPLAY:-}" ] || { echo "no X server" >&2; exit 1; }
wm=""
if command -v openbox >/dev/null 2>&1; then openbox >/dev/null 2>&1 & wm=$!; fi
home=$(mktemp -d "${TMPDIR:-/tmp}/palvoro-idle-XXXXXX")
pid=""
cleanup() {
  [ -n "$pid" ] && kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null
  [ -n "$wm" ] && kill "$wm" 2>/dev/null
  stop_xvfb >/dev/null 2>&1
  rm -rf "$home"
}
trap cleanup EXIT
export HOME=$home XDG_CONFIG_HOME=$home/config XDG_DATA_HOME=$home/data XDG_CACHE_HOME=$home/cache
export XDG_RUNTIME_DIR=$home/run DBUS_SESSION_BUS_ADDRESS=unix:path=$home/no-bus
mkdir -p "$XDG_RUNTIME_DIR" "$home/Videos" && chmod 700 "$XDG_RUNTIME_DIR"
hz=$(getconf CLK_TCK)

# Processor ticks of the whole process (user + system, fields 14 and 15).
ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }

wait_window() {
  for _ in $(seq 300); do
    xdotool search --onlyvisible --name "$1" >/dev/null 2>&1 && return 0
    sleep 0.1
  done
  echo "no window named $1" >&2
  return 1
}

# Starts Palvoro with the given arguments, waits for the window, lets it
# settle, and prints the processor time of the next `seconds`.
measure() {
  local label=$1 window=$2
  shift 2
  "$program" "$@" >/dev/null 2>>"$home/stderr.txt" &
  pid=$!
  wait_window "$window" || return 1
  sleep 3
  local a b
  a=$(ticks "$pid")
  sleep "$seconds"
  b=$(ticks "$pid")
  awk -v l="$label" -v t=$((b - a)) -v hz="$hz" -v s="$seconds" \
    'BEGIN { printf "%-22s %7.0f ms of processor time in %d s\n", l, t * 1000 / hz, s }'
  kill "$pid"; wait "$pid" 2>/dev/null
  pid=""
}

uptime
measure "first-run welcome" "^Welcome to Palvoro$"
settings=$(find "$home" -name settings.json | head -1)
python3 - "$settings" "$home/Videos" <<'PY'
import json, sys
d = json.load(open(sys.argv[1]))
d["onboarded"] = True
d["outputDir"] = sys.argv[2]
json.dump(d, open(sys.argv[1], "w"))
PY
measure "projects screen" "^Projects$"
ffmpeg -v error -y -f lavfi -i testsrc=size=1280x720:rate=30 -t 4 -pix_fmt yuv420p "$home/Videos/Clip.mp4" || exit 1
# An imported video opens in the editor; the import's own work is over
# before the wait for the title ends.
measure "idle editor" " — Palvoro$" "$home/Videos/Clip.mp4"
