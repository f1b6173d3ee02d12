# A session bus of the tests' own: a private D-Bus daemon with no services
# (test_bus_config), handed to every test as DBUS_SESSION_BUS_ADDRESS. Sourced
# by scripts/test, which calls start_session_bus before the tests and
# stop_session_bus after them.
#
# Without it the tests would take whatever bus the machine offers: a person's
# session bus, the one in $XDG_RUNTIME_DIR/bus, or one that GLib and libdbus
# start on the test display by themselves when dbus-x11 is installed, which
# goes away while tests still use it. Tests that need a service of their own
# (a portal, a keyring, the accessibility bus) still start it on a bus of
# their own.
#
# When no bus can be started the tests get an address that answers nothing,
# so that nothing is started or reached instead.

# shellcheck source=scripts/test_bus_config
. "$(dirname "${BASH_SOURCE[0]}")/../test_bus_config"

_session_bus_dir=""
_session_bus_pid=""
_session_bus_old_address=""
_session_bus_old_address_set=""
_session_bus_exported=""

start_session_bus() {
  _session_bus_dir="$(mktemp -d "${TMPDIR:-/tmp}/palvoro-session-bus-XXXXXX")"
  chmod 700 "$_session_bus_dir"
  _session_bus_old_address_set="${DBUS_SESSION_BUS_ADDRESS+set}"
  _session_bus_old_address="${DBUS_SESSION_BUS_ADDRESS-}"
  _session_bus_exported=1
  local info=""
  if command -v dbus-daemon >/dev/null 2>&1; then
    info="$(dbus-daemon --config-file="$(test_bus_config "$_session_bus_dir/bus")" --fork --nopidfile \
      --print-address=1 --print-pid=1 2>"$_session_bus_dir/log" || true)"
  fi
  local address pid
  address="$(printf '%s\n' "$info" | sed -n 1p)"
  pid="$(printf '%s\n' "$info" | sed -n 2p)"
  if [ -z "$address" ] || [ -z "$pid" ]; then
    echo "session_bus: no private session bus could be started; the tests get none" >&2
    export DBUS_SESSION_BUS_ADDRESS="unix:path=$_session_bus_dir/no-bus"
    return 0
  fi
  _session_bus_pid="$pid"
  export DBUS_SESSION_BUS_ADDRESS="$address"
}

stop_session_bus() {
  if [ -n "$_session_bus_pid" ]; then kill "$_session_bus_pid" >/dev/null 2>&1 || true; fi
  if [ -n "$_session_bus_exported" ]; then
    if [ -n "$_session_bus_old_address_set" ]; then
      export DBUS_SESSION_BUS_ADDRESS="$_session_bus_old_address"
    else
      unset DBUS_SESSION_BUS_ADDRESS
    fi
  fi
  if [ -n "$_session_bus_dir" ]; then rm -rf "$_session_bus_dir"; fi
  _session_bus_dir=""
  _session_bus_pid=""
  _session_bus_old_address=""
  _session_bus_old_address_set=""
  _session_bus_exported=""
}
