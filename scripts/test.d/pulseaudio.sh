# Sound for the tests: a user PulseAudio daemon with null sinks, so that
# capture and playback run through the real sound server on machines without
# sound hardware. Sourced by scripts/test, which calls start_pulseaudio before
# the tests and stop_pulseaudio after them.
#
# Devices the tests rely on:
#   palvoro_speakers      a null sink, made the default output
#   palvoro_mic_feed      a null sink; whatever is played into it is heard by
#   palvoro_mic           a source made from that sink's monitor, made the
#                         default microphone
#
# When a daemon already answers (a desktop session), it is used as it is and
# the devices are added to it; stop_pulseaudio then removes only those and
# gives back the defaults it had.

_pulseaudio_started=""
_pulseaudio_modules=()
_pulseaudio_old_sink=""
_pulseaudio_old_source=""

_pulseaudio_load() {
  local id
  if id="$(pactl load-module "$@" 2>/dev/null)"; then
    _pulseaudio_modules+=("$id")
  else
    echo "pulseaudio: could not load $*" >&2
  fi
}

start_pulseaudio() {
  if ! command -v pulseaudio >/dev/null 2>&1 || ! command -v pactl >/dev/null 2>&1; then
    echo "pulseaudio: not installed; sound tests will be skipped" >&2
    return 0
  fi
  # A private runtime folder keeps a daemon of ours apart from any other and
  # lets it run as root, where the per-user folders may not exist. Clients
  # never start a daemon on their own here: only this script does.
  local runtime="${PALVORO_PULSE_RUNTIME:-${TMPDIR:-/tmp}/palvoro-pulse-$(id -u)}"
  mkdir -p "$runtime"
  chmod 700 "$runtime"
  printf 'autospawn = no\n' >"$runtime/client.conf"
  export PULSE_CLIENTCONFIG="$runtime/client.conf"
  if ! pactl info >/dev/null 2>&1; then
    export PULSE_RUNTIME_PATH="$runtime"
    export PULSE_STATE_PATH="$runtime/state"
    export PULSE_SERVER="unix:$runtime/native"
    mkdir -p "$PULSE_STATE_PATH"
    pulseaudio -D --system=false --exit-idle-time=-1 --disallow-exit \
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
      echo "pulseaudio: the daemon did not start (see $runtime/pulse.log); sound tests will be skipped" >&2
      unset PULSE_SERVER
      return 0
    fi
    _pulseaudio_started="$runtime"
  else
    _pulseaudio_old_sink="$(pactl get-default-sink 2>/dev/null || true)"
    _pulseaudio_old_source="$(pactl get-default-source 2>/dev/null || true)"
  fi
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
  local id
  for id in "${_pulseaudio_modules[@]}"; do
    pactl unload-module "$id" >/dev/null 2>&1 || true
  done
  _pulseaudio_modules=()
  if [ -n "$_pulseaudio_old_sink" ]; then
    pactl set-default-sink "$_pulseaudio_old_sink" >/dev/null 2>&1 || true
  fi
  if [ -n "$_pulseaudio_old_source" ]; then
    pactl set-default-source "$_pulseaudio_old_source" >/dev/null 2>&1 || true
  fi
  _pulseaudio_old_sink=""
  _pulseaudio_old_source=""
  if [ -n "$_pulseaudio_started" ]; then
    pulseaudio --kill >/dev/null 2>&1 || true
    local pidfile="$_pulseaudio_started/pid" pid
    if [ -f "$pidfile" ]; then
      pid="$(cat "$pidfile" 2>/dev/null || true)"
      [ -n "$pid" ] && kill "$pid" >/dev/null 2>&1 || true
    fi
    _pulseaudio_started=""
  fi
}
