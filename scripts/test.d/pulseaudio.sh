# Sound for the tests: a PulseAudio daemon of this run's own with null sinks,
# so that capture and playback run through the real sound server on machines
# without sound hardware. Sourced by scripts/test, which calls
# start_pulseaudio before the tests and stop_pulseaudio after them.
#
# Devices the tests rely on:
#   palvoro_speakers      a null sink, made the default output
#   palvoro_mic_feed      a null sink; whatever is played into it is heard by
#   palvoro_mic           a source made from that sink's monitor, made the
#                         default microphone
#
# Every run starts its own daemon in a fresh runtime folder, as it starts its
# own X server: two runs on one machine (several worktrees, a benchmark beside
# a test run) never share devices, and the first to stop cannot take the
# other's away. A person's desktop daemon is never touched. The tests find the
# daemon through PULSE_SERVER, which is replaced while it runs and given back
# afterwards.
#
# PALVORO_PULSE_RUNTIME names the runtime folder to use instead of a fresh one
# (kept afterwards, its log with it). When another run's daemon already
# answers there, this run takes a fresh folder and says so.

_pulseaudio_runtime=""
_pulseaudio_fresh=""
_pulseaudio_pid=""
_pulseaudio_saved=()

_pulseaudio_load() {
  local id
  if ! id="$(pactl load-module "$@" 2>&1)"; then
    echo "pulseaudio: could not load $* ($id)" >&2
  fi
}

# Saves or gives back the client variables this script replaces.
_pulseaudio_save_env() {
  local v
  _pulseaudio_saved=()
  for v in PULSE_SERVER PULSE_CLIENTCONFIG PULSE_RUNTIME_PATH PULSE_STATE_PATH; do
    if [ -n "${!v+set}" ]; then _pulseaudio_saved+=("$v=${!v}"); else _pulseaudio_saved+=("$v"); fi
  done
}
_pulseaudio_restore_env() {
  local entry
  for entry in "${_pulseaudio_saved[@]}"; do
    if [[ "$entry" == *=* ]]; then export "${entry%%=*}=${entry#*=}"; else unset "$entry"; fi
  done
  _pulseaudio_saved=()
}

start_pulseaudio() {
  if ! command -v pulseaudio >/dev/null 2>&1 || ! command -v pactl >/dev/null 2>&1; then
    echo "pulseaudio: not installed; sound tests will be skipped" >&2
    return 0
  fi
  local runtime="${PALVORO_PULSE_RUNTIME:-}"
  if [ -n "$runtime" ]; then
    mkdir -p "$runtime"
    if PULSE_SERVER="unix:$runtime/native" PULSE_CLIENTCONFIG=/dev/null pactl info >/dev/null 2>&1; then
      echo "pulseaudio: another run's daemon answers in $runtime; this run takes a fresh folder" >&2
      runtime=""
    fi
  fi
  if [ -z "$runtime" ]; then
    runtime="$(mktemp -d "${TMPDIR:-/tmp}/palvoro-pulse.XXXXXX")"
    _pulseaudio_fresh=1
  fi
  # A private runtime folder also lets the daemon run as root, where the
  # per-user folders may not exist. Clients never start a daemon on their
  # own here: only this script does.
  chmod 700 "$runtime"
  mkdir -p "$runtime/state"
  printf 'autospawn = no\n' >"$runtime/client.conf"
  rm -f "$runtime/pid"
  _pulseaudio_runtime="$runtime"
  _pulseaudio_save_env
  export PULSE_CLIENTCONFIG="$runtime/client.conf"
  export PULSE_RUNTIME_PATH="$runtime"
  export PULSE_STATE_PATH="$runtime/state"
  export PULSE_SERVER="unix:$runtime/native"
  # -D returns once the daemon has started (or failed to). The daemon gets
  # no session bus: on one it takes names (org.PulseAudio1) that a second
  # run's daemon on the same bus is then refused, and fails to start. The
  # address answers nothing, so no bus is looked for or started either (by
  # dbus-launch on the display, or the one in $XDG_RUNTIME_DIR).
  DBUS_SESSION_BUS_ADDRESS="unix:path=$runtime/no-bus" pulseaudio -D --system=false --exit-idle-time=-1 --disallow-exit \
    --disallow-module-loading=false --use-pid-file=true \
    -n --load="module-native-protocol-unix auth-anonymous=1 socket=$runtime/native" \
    --load="module-always-sink" \
    --log-target=file:"$runtime/pulse.log" 2>/dev/null || true
  local i
  for i in $(seq 1 50); do
    pactl info >/dev/null 2>&1 && break
    sleep 0.1
  done
  if ! pactl info >/dev/null 2>&1; then
    # PULSE_SERVER stays on this run's socket, so the sound tests find no
    # server and skip rather than reach a person's desktop daemon; the folder
    # is kept for its log.
    echo "pulseaudio: the daemon did not start (see $runtime/pulse.log); sound tests will be skipped" >&2
    _pulseaudio_fresh=""
    return 0
  fi
  _pulseaudio_pid="$(cat "$runtime/pid" 2>/dev/null || true)"
  _pulseaudio_load module-null-sink sink_name=palvoro_speakers \
    sink_properties=device.description=Palvoro-speakers
  _pulseaudio_load module-null-sink sink_name=palvoro_mic_feed \
    sink_properties=device.description=Palvoro-mic-feed
  _pulseaudio_load module-remap-source source_name=palvoro_mic master=palvoro_mic_feed.monitor \
    source_properties=device.description=Palvoro-microphone
  pactl set-default-sink palvoro_speakers >/dev/null 2>&1 || true
  pactl set-default-source palvoro_mic >/dev/null 2>&1 || true
}

stop_pulseaudio() {
  if [ -z "$_pulseaudio_runtime" ]; then return 0; fi
  # Only this run's daemon, by its own id: never one found by name.
  if [ -n "$_pulseaudio_pid" ] && kill "$_pulseaudio_pid" >/dev/null 2>&1; then
    local i
    for i in $(seq 1 100); do
      kill -0 "$_pulseaudio_pid" 2>/dev/null || break
      sleep 0.05
    done
  fi
  _pulseaudio_pid=""
  if [ "${#_pulseaudio_saved[@]}" -gt 0 ]; then _pulseaudio_restore_env; fi
  if [ -n "$_pulseaudio_fresh" ]; then
    rm -rf "$_pulseaudio_runtime"
  fi
  _pulseaudio_runtime=""
  _pulseaudio_fresh=""
}
