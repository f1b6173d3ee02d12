# The accessibility bus for the tests: a private D-Bus session bus with the
# accessibility bus launcher on it, which starts the accessibility bus
# (whose registry the bus starts on demand). Sourced by scripts/test, which
# calls start_atspi before the tests and stop_atspi after them.
#
# The session bus is always a private one, so the tests never read the
# applications of a person's desktop; only the accessibility bus's address
# is handed to the tests, as AT_SPI_BUS_ADDRESS, which the accessibility
# library and every toolkit's bridge read first. The launcher runs without
# a display, so nothing is written on any X server. Tests that need the bus
# are skipped with a message without it.

# shellcheck source=scripts/test_bus_config
. "$(dirname "${BASH_SOURCE[0]}")/../test_bus_config"

_atspi_dir=""
_atspi_bus_pid=""
_atspi_launcher_pid=""
_atspi_old_address=""
_atspi_old_address_set=""
_atspi_exported=""

start_atspi() {
  local launcher=""
  local candidate
  for candidate in /usr/libexec/at-spi-bus-launcher /usr/lib/at-spi2-core/at-spi-bus-launcher; do
    if [ -x "$candidate" ]; then launcher="$candidate"; break; fi
  done
  if [ -z "$launcher" ] || ! command -v dbus-daemon >/dev/null 2>&1 || ! command -v dbus-send >/dev/null 2>&1; then
    echo "atspi: the accessibility bus launcher or dbus-daemon is missing; accessibility tests will be skipped" >&2
    return 0
  fi
  _atspi_dir="$(mktemp -d "${TMPDIR:-/tmp}/palvoro-atspi-XXXXXX")"
  chmod 700 "$_atspi_dir"
  mkdir -p "$_atspi_dir/runtime"
  chmod 700 "$_atspi_dir/runtime"
  local info
  if ! info="$(dbus-daemon --config-file="$(test_bus_config "$_atspi_dir/bus")" --fork --nopidfile --print-address=1 --print-pid=1 2>/dev/null)"; then
    echo "atspi: the session bus did not start; accessibility tests will be skipped" >&2
    return 0
  fi
  local session_address
  session_address="$(printf '%s\n' "$info" | sed -n 1p)"
  _atspi_bus_pid="$(printf '%s\n' "$info" | sed -n 2p)"
  # In the foreground of a background job, so its own id is known.
  env -u DISPLAY -u WAYLAND_DISPLAY -u AT_SPI_BUS_ADDRESS DBUS_SESSION_BUS_ADDRESS="$session_address" \
    XDG_RUNTIME_DIR="$_atspi_dir/runtime" GSETTINGS_BACKEND=memory \
    "$launcher" --launch-immediately >"$_atspi_dir/log" 2>&1 &
  _atspi_launcher_pid="$!"
  local i reply address
  for i in $(seq 1 100); do
    reply="$(DBUS_SESSION_BUS_ADDRESS="$session_address" dbus-send --session --dest=org.a11y.Bus \
      --type=method_call --print-reply /org/a11y/bus org.a11y.Bus.GetAddress 2>/dev/null || true)"
    address="$(printf '%s\n' "$reply" | sed -n 's/^ *string "\(.*\)"$/\1/p')"
    if [ -n "$address" ]; then
      # The registry is started now rather than by the first test that
      # reads the bus, so that no test waits for it.
      dbus-send --bus="$address" --dest=org.freedesktop.DBus --type=method_call --print-reply \
        /org/freedesktop/DBus org.freedesktop.DBus.StartServiceByName \
        string:org.a11y.atspi.Registry uint32:0 >/dev/null 2>&1 ||
        echo "atspi: the accessibility registry did not start; accessibility tests may fail" >&2
      _atspi_old_address_set="${AT_SPI_BUS_ADDRESS+set}"
      _atspi_old_address="${AT_SPI_BUS_ADDRESS-}"
      export AT_SPI_BUS_ADDRESS="$address"
      _atspi_exported=1
      return 0
    fi
    kill -0 "$_atspi_launcher_pid" 2>/dev/null || break
    sleep 0.1
  done
  echo "atspi: no accessibility bus came up (see $_atspi_dir/log); accessibility tests will be skipped" >&2
  # Nor do the tests fall back on a bus of a person's desktop.
  _atspi_old_address_set="${AT_SPI_BUS_ADDRESS+set}"
  _atspi_old_address="${AT_SPI_BUS_ADDRESS-}"
  unset AT_SPI_BUS_ADDRESS
  _atspi_exported=1
}

stop_atspi() {
  # The launcher stops the accessibility bus it started, and the registry
  # ends with its bus.
  if [ -n "$_atspi_launcher_pid" ]; then
    kill "$_atspi_launcher_pid" >/dev/null 2>&1 || true
    wait "$_atspi_launcher_pid" 2>/dev/null || true
  fi
  if [ -n "$_atspi_bus_pid" ]; then kill "$_atspi_bus_pid" >/dev/null 2>&1 || true; fi
  if [ -n "$_atspi_exported" ]; then
    if [ -n "$_atspi_old_address_set" ]; then export AT_SPI_BUS_ADDRESS="$_atspi_old_address"; else unset AT_SPI_BUS_ADDRESS; fi
  fi
  if [ -n "$_atspi_dir" ]; then rm -rf "$_atspi_dir"; fi
  _atspi_dir=""
  _atspi_bus_pid=""
  _atspi_launcher_pid=""
  _atspi_old_address=""
  _atspi_old_address_set=""
  _atspi_exported=""
}
