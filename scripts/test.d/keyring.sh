# A Secret Service for the tests: a private D-Bus session bus with a headless
# gnome-keyring-daemon on it, its keyrings in a private folder. Sourced by
# scripts/test, which calls start_keyring before the tests and stop_keyring
# after them. The bus's address is handed to the tests as
# PALVORO_KEYRING_BUS (not as the session bus of every test, so no other
# program under test starts talking to it); the key store tests use it as
# their session bus and are skipped with a message without it.

# shellcheck source=scripts/test_bus_config
. "$(dirname "${BASH_SOURCE[0]}")/../test_bus_config"

_keyring_dir=""
_keyring_bus_pid=""
_keyring_daemon_pid=""

start_keyring() {
  if ! command -v dbus-daemon >/dev/null 2>&1 || ! command -v gnome-keyring-daemon >/dev/null 2>&1; then
    echo "keyring: dbus-daemon or gnome-keyring-daemon missing; key store tests will be skipped" >&2
    return 0
  fi
  _keyring_dir="$(mktemp -d "${TMPDIR:-/tmp}/palvoro-keyring-XXXXXX")"
  chmod 700 "$_keyring_dir"
  mkdir -p "$_keyring_dir/data" "$_keyring_dir/runtime"
  chmod 700 "$_keyring_dir/runtime"
  local info
  if ! info="$(dbus-daemon --config-file="$(test_bus_config "$_keyring_dir/bus")" --fork --nopidfile --print-address=1 --print-pid=1 2>/dev/null)"; then
    echo "keyring: the session bus did not start; key store tests will be skipped" >&2
    return 0
  fi
  local address pid
  address="$(printf '%s\n' "$info" | sed -n 1p)"
  pid="$(printf '%s\n' "$info" | sed -n 2p)"
  _keyring_bus_pid="$pid"
  # A throw-away password creates and unlocks the test's own login keyring
  # without a prompt.
  # It stays in the foreground of a background job, so its own id is known.
  printf 'palvoro-test' | DBUS_SESSION_BUS_ADDRESS="$address" XDG_DATA_HOME="$_keyring_dir/data" \
    XDG_RUNTIME_DIR="$_keyring_dir/runtime" \
    gnome-keyring-daemon --foreground --unlock --components=secrets >"$_keyring_dir/env" 2>"$_keyring_dir/log" &
  _keyring_daemon_pid="$!"
  local i
  local reply
  for i in $(seq 1 50); do
    reply="$(DBUS_SESSION_BUS_ADDRESS="$address" dbus-send --session --dest=org.freedesktop.DBus \
      --type=method_call --print-reply /org/freedesktop/DBus org.freedesktop.DBus.NameHasOwner \
      string:org.freedesktop.secrets 2>/dev/null || true)"
    if [[ "$reply" == *"boolean true"* ]]; then
      export PALVORO_KEYRING_BUS="$address"
      return 0
    fi
    sleep 0.1
  done
  echo "keyring: no Secret Service on the private bus (see $_keyring_dir/log); key store tests will be skipped" >&2
}

stop_keyring() {
  if [ -n "$_keyring_daemon_pid" ]; then kill "$_keyring_daemon_pid" >/dev/null 2>&1 || true; fi
  if [ -n "$_keyring_bus_pid" ]; then kill "$_keyring_bus_pid" >/dev/null 2>&1 || true; fi
  unset PALVORO_KEYRING_BUS
  if [ -n "$_keyring_dir" ]; then rm -rf "$_keyring_dir"; fi
  _keyring_dir=""
  _keyring_bus_pid=""
  _keyring_daemon_pid=""
}
