# A private X server for the tests: Xvfb with RandR and MIT-SHM on a display
# number nobody uses, so that screen capture, display lists and input run
# against a real X server on machines without a desktop. Sourced by
# scripts/test, which calls start_xvfb before the tests and stop_xvfb after.
#
# The server gets a fresh authority file of its own and the tests see only it:
# DISPLAY and XAUTHORITY are replaced while it runs and given back afterwards,
# so nothing of a person's desktop is captured, driven or changed.
#
# PALVORO_XVFB_SIZE sets the screen (default 1920x1080x24).

_xvfb_pid=""
_xvfb_dir=""
_xvfb_old_display=""
_xvfb_old_display_set=""
_xvfb_old_xauthority=""
_xvfb_old_xauthority_set=""

# Whether display n is served by the Xvfb started here: its socket is up and
# its lock file holds our server's process id. Another server that took the
# number a moment earlier (a test's own, picked by the server itself) has the
# socket too, while ours is still on its way out.
_xvfb_owns() {
  [ -e "/tmp/.X11-unix/X$1" ] || return 1
  local owner
  owner="$(tr -d ' \n' <"/tmp/.X$1-lock" 2>/dev/null)" || return 1
  [ "$owner" = "$_xvfb_pid" ]
}

start_xvfb() {
  if ! command -v Xvfb >/dev/null 2>&1; then
    echo "xvfb: not installed; screen tests will be skipped" >&2
    return 0
  fi
  _xvfb_dir="$(mktemp -d "${TMPDIR:-/tmp}/palvoro-xvfb.XXXXXX")"
  local size="${PALVORO_XVFB_SIZE:-1920x1080x24}"
  local n
  # A display number is free when neither its lock file nor its socket
  # exists; Xvfb itself refuses a taken one, so a race only costs a retry.
  for n in $(seq 90 189); do
    [ -e "/tmp/.X$n-lock" ] && continue
    [ -e "/tmp/.X11-unix/X$n" ] && continue
    : >"$_xvfb_dir/auth"
    Xvfb ":$n" -screen 0 "$size" +extension RANDR +extension MIT-SHM \
      -nolisten tcp -auth "$_xvfb_dir/auth" -noreset \
      >"$_xvfb_dir/xvfb.log" 2>&1 &
    _xvfb_pid=$!
    local i
    for i in $(seq 1 400); do
      _xvfb_owns "$n" && break
      kill -0 "$_xvfb_pid" 2>/dev/null || break
      sleep 0.05
    done
    if kill -0 "$_xvfb_pid" 2>/dev/null && _xvfb_owns "$n"; then
      _xvfb_old_display_set="${DISPLAY+set}"
      _xvfb_old_display="${DISPLAY-}"
      _xvfb_old_xauthority_set="${XAUTHORITY+set}"
      _xvfb_old_xauthority="${XAUTHORITY-}"
      export DISPLAY=":$n"
      # An empty authority file of its own: no cookie of a person's desktop
      # is offered to it, and the server lets local clients in.
      export XAUTHORITY="$_xvfb_dir/auth"
      return 0
    fi
    # Not up within 20 s, or it refused the number: stop it and go on.
    kill "$_xvfb_pid" >/dev/null 2>&1 || true
    wait "$_xvfb_pid" 2>/dev/null || true
    _xvfb_pid=""
  done
  echo "xvfb: no X server could be started (see $_xvfb_dir/xvfb.log); screen tests will be skipped" >&2
  return 0
}

stop_xvfb() {
  if [ -n "$_xvfb_pid" ]; then
    kill "$_xvfb_pid" >/dev/null 2>&1 || true
    wait "$_xvfb_pid" 2>/dev/null || true
    _xvfb_pid=""
    if [ -n "$_xvfb_old_display_set" ]; then export DISPLAY="$_xvfb_old_display"; else unset DISPLAY; fi
    if [ -n "$_xvfb_old_xauthority_set" ]; then export XAUTHORITY="$_xvfb_old_xauthority"; else unset XAUTHORITY; fi
  fi
  if [ -n "$_xvfb_dir" ]; then
    rm -rf "$_xvfb_dir"
    _xvfb_dir=""
  fi
}
