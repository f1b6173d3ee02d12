# A headless GNOME Wayland desktop for the screen tests of the Wayland road:
# mutter with one virtual 1920x1080 monitor (and its XWayland), PipeWire with
# WirePlumber, the desktop portal front end and the tests' own portal back
# end (platform/testing/programs/test_portal.cpp), all on a private session
# bus whose only service folder is the test's own, so that a portal back end
# installed on this machine cannot answer instead. Sourced by scripts/test,
# which calls start_wayland before the tests and stop_wayland after.
#
# The compositor refuses to run as root: when the tests run as root, the
# desktop runs as the system user palvoro-wl (made here when missing) and the
# tests reach it as root. What the tests need is handed over as
# PALVORO_WAYLAND_BUS, PALVORO_WAYLAND_RUNTIME, PALVORO_WAYLAND_DISPLAY,
# PALVORO_WAYLAND_X_DISPLAY, PALVORO_WAYLAND_XAUTHORITY and
# PALVORO_WAYLAND_PORTAL_LOG (not as the environment of every test, so that
# the X11 tests keep their own desktop); the Wayland tests skip with a
# message without them.

_wayland_dir=""
_wayland_pids=()

_wayland_skip() {
  echo "wayland: $1; the Wayland screen tests will be skipped" >&2
  stop_wayland
  return 0
}

start_wayland() {
  local backend="${build:-${root:-.}/build}/platform/palvoro_test_portal"
  local portal=/usr/libexec/xdg-desktop-portal
  local p
  for p in mutter pipewire wireplumber dbus-daemon Xwayland setpriv; do
    if ! command -v "$p" >/dev/null 2>&1; then _wayland_skip "$p is not installed"; return 0; fi
  done
  if [ ! -x "$portal" ]; then _wayland_skip "xdg-desktop-portal is not installed"; return 0; fi
  if [ ! -x "$backend" ]; then _wayland_skip "the test portal back end is not built ($backend)"; return 0; fi

  # Who runs the desktop, and how a command is started as them.
  local user run_as=()
  if [ "$(id -u)" = 0 ]; then
    user=palvoro-wl
    if ! id "$user" >/dev/null 2>&1; then
      useradd --system --no-create-home --home-dir /nonexistent --shell /usr/sbin/nologin "$user" >/dev/null 2>&1 ||
        { _wayland_skip "the user $user could not be made"; return 0; }
    fi
    run_as=(setpriv "--reuid=$user" "--regid=$user" --clear-groups)
    # XWayland puts its socket here; the folder is everyone's, as X expects.
    if [ -d /tmp/.X11-unix ]; then chmod 1777 /tmp/.X11-unix; else mkdir -m 1777 /tmp/.X11-unix; fi
  else
    user="$(id -un)"
  fi
  if [ ! -w /tmp/.X11-unix ] && [ "$(id -u)" != 0 ]; then
    _wayland_skip "/tmp/.X11-unix is not writable for XWayland"
    return 0
  fi

  _wayland_dir="$(mktemp -d "${TMPDIR:-/tmp}/palvoro-wayland.XXXXXX")"
  chmod 755 "$_wayland_dir"
  local run="$_wayland_dir/runtime" home="$_wayland_dir/home"
  mkdir -p "$run" "$home" "$_wayland_dir/services" "$_wayland_dir/portals"
  chmod 700 "$run"
  if [ "$(id -u)" = 0 ]; then chown "$user": "$run" "$home"; fi
  : >"$_wayland_dir/portal.log"
  chmod 666 "$_wayland_dir/portal.log"

  cat >"$_wayland_dir/bus.conf" <<CONF
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:path=$run/bus</listen>
  <auth>EXTERNAL</auth>
  <servicedir>$_wayland_dir/services</servicedir>
  <policy context="default">
    <!-- The tests connect as root to a desktop that runs as its own user. -->
    <allow user="root"/>
    <allow user="$user"/>
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
CONF
  cat >"$_wayland_dir/portals/palvorotest.portal" <<CONF
[portal]
DBusName=org.freedesktop.impl.portal.desktop.palvorotest
Interfaces=org.freedesktop.impl.portal.ScreenCast;org.freedesktop.impl.portal.RemoteDesktop;
UseIn=palvoro-test
CONF

  local envs=(env -i "PATH=/usr/bin:/bin" "HOME=$home" "XDG_RUNTIME_DIR=$run" "XDG_CONFIG_HOME=$home/.config"
    "XDG_DATA_HOME=$home/.local/share" "XDG_CURRENT_DESKTOP=palvoro-test" "XDG_SESSION_TYPE=wayland")
  "${run_as[@]}" "${envs[@]}" dbus-daemon --config-file="$_wayland_dir/bus.conf" --nofork --nopidfile \
    >"$_wayland_dir/bus.log" 2>&1 &
  _wayland_pids+=("$!")
  local i
  for i in $(seq 1 100); do [ -S "$run/bus" ] && break; sleep 0.05; done
  if [ ! -S "$run/bus" ]; then _wayland_skip "the session bus did not start (see $_wayland_dir/bus.log)"; return 0; fi
  local address="unix:path=$run/bus"
  envs+=("DBUS_SESSION_BUS_ADDRESS=$address")

  "${run_as[@]}" "${envs[@]}" pipewire >"$_wayland_dir/pipewire.log" 2>&1 &
  _wayland_pids+=("$!")
  for i in $(seq 1 100); do [ -S "$run/pipewire-0" ] && break; sleep 0.05; done
  "${run_as[@]}" "${envs[@]}" wireplumber >"$_wayland_dir/wireplumber.log" 2>&1 &
  _wayland_pids+=("$!")
  "${run_as[@]}" "${envs[@]}" mutter --wayland --headless --virtual-monitor 1920x1080 \
    >"$_wayland_dir/mutter.log" 2>&1 &
  _wayland_pids+=("$!")
  local xdisplay="" wdisplay="" xauth=""
  for i in $(seq 1 300); do
    xdisplay="$(sed -n 's/.*Using public X11 display \(:[0-9]*\).*/\1/p' "$_wayland_dir/mutter.log" | head -n1)"
    wdisplay="$(sed -n "s/.*Using Wayland display name '\([^']*\)'.*/\1/p" "$_wayland_dir/mutter.log" | head -n1)"
    xauth="$(ls "$run"/.mutter-Xwaylandauth.* 2>/dev/null | head -n1 || true)"
    [ -n "$xdisplay" ] && [ -n "$wdisplay" ] && [ -n "$xauth" ] && [ -S "$run/$wdisplay" ] && break
    kill -0 "${_wayland_pids[-1]}" 2>/dev/null || break
    sleep 0.1
  done
  if [ -z "$xdisplay" ] || [ -z "$wdisplay" ] || [ -z "$xauth" ]; then
    _wayland_skip "mutter did not start its desktop (see $_wayland_dir/mutter.log)"
    return 0
  fi

  # The portal keeps granted answers (restore tokens) in its permission
  # store; started here rather than by the bus, so that it is stopped with
  # the rest.
  "${run_as[@]}" "${envs[@]}" /usr/libexec/xdg-permission-store >"$_wayland_dir/permission-store.log" 2>&1 &
  _wayland_pids+=("$!")
  "${run_as[@]}" "${envs[@]}" "PALVORO_TEST_PORTAL_LOG=$_wayland_dir/portal.log" "$backend" \
    >"$_wayland_dir/backend.log" 2>&1 &
  _wayland_pids+=("$!")
  # The front end reads what the back end offers (its source types and
  # pointer modes) once, as it starts: a back end not yet on the bus then
  # offers nothing for the whole run. It starts once the back end is there.
  local names
  for i in $(seq 1 200); do
    names="$(DBUS_SESSION_BUS_ADDRESS="$address" dbus-send --session --dest=org.freedesktop.DBus --type=method_call \
      --print-reply /org/freedesktop/DBus org.freedesktop.DBus.ListNames 2>/dev/null || true)"
    [[ "$names" == *'"org.freedesktop.impl.portal.desktop.palvorotest"'* ]] && break
    sleep 0.05
  done
  # The portal front end runs as the tests do: it reads what its callers run
  # in (/proc/PID/root), which another user may not. It reads what the back
  # end offers (the pointer modes of screen casts) only as it starts, so a
  # test that makes the back end offer other modes restarts it with
  # $PALVORO_WAYLAND_RESTART_PORTAL, which waits until it answers again.
  local frontend=("${envs[@]}" "WAYLAND_DISPLAY=$wdisplay" "XDG_DESKTOP_PORTAL_DIR=$_wayland_dir/portals" "$portal")
  "${frontend[@]}" >"$_wayland_dir/portal-frontend.log" 2>&1 &
  echo "$!" >"$_wayland_dir/portal.pid"
  {
    echo '#!/usr/bin/env bash'
    echo 'set -u'
    printf 'pid_file=%q\n' "$_wayland_dir/portal.pid"
    echo 'old="$(cat "$pid_file")"'
    echo 'kill "$old" 2>/dev/null'
    echo 'for i in $(seq 1 100); do kill -0 "$old" 2>/dev/null || break; sleep 0.05; done'
    printf '%q ' "${frontend[@]}"
    printf '>>%q 2>&1 &\n' "$_wayland_dir/portal-frontend.log"
    echo 'echo "$!" >"$pid_file"'
    printf 'export DBUS_SESSION_BUS_ADDRESS=%q\n' "$address"
    echo 'for i in $(seq 1 200); do'
    echo '  dbus-send --session --dest=org.freedesktop.portal.Desktop --type=method_call --print-reply \'
    echo '    /org/freedesktop/portal/desktop org.freedesktop.DBus.Peer.Ping >/dev/null 2>&1 && exit 0'
    echo '  sleep 0.05'
    echo 'done'
    echo 'exit 1'
  } >"$_wayland_dir/restart-portal"
  chmod 755 "$_wayland_dir/restart-portal"
  local reply
  for i in $(seq 1 200); do
    reply="$(DBUS_SESSION_BUS_ADDRESS="$address" dbus-send --session --dest=org.freedesktop.DBus --type=method_call \
      --print-reply /org/freedesktop/DBus org.freedesktop.DBus.ListNames 2>/dev/null || true)"
    if [[ "$reply" == *'"org.freedesktop.portal.Desktop"'* ]] &&
      [[ "$reply" == *'"org.freedesktop.impl.portal.desktop.palvorotest"'* ]] &&
      [[ "$reply" == *'"org.gnome.Mutter.ScreenCast"'* ]]; then
      export PALVORO_WAYLAND_BUS="$address"
      export PALVORO_WAYLAND_RUNTIME="$run"
      export PALVORO_WAYLAND_DISPLAY="$wdisplay"
      export PALVORO_WAYLAND_X_DISPLAY="$xdisplay"
      export PALVORO_WAYLAND_XAUTHORITY="$xauth"
      export PALVORO_WAYLAND_PORTAL_LOG="$_wayland_dir/portal.log"
      export PALVORO_WAYLAND_RESTART_PORTAL="$_wayland_dir/restart-portal"
      return 0
    fi
    sleep 0.1
  done
  _wayland_skip "the desktop portal did not come up (see $_wayland_dir/portal-frontend.log)"
}

stop_wayland() {
  local i
  # The portal front end, perhaps restarted by a test since.
  if [ -n "$_wayland_dir" ] && [ -f "$_wayland_dir/portal.pid" ]; then
    kill "$(cat "$_wayland_dir/portal.pid")" >/dev/null 2>&1 || true
  fi
  # The last started goes first; the bus last of all.
  for ((i = ${#_wayland_pids[@]} - 1; i >= 0; i--)); do
    kill "${_wayland_pids[$i]}" >/dev/null 2>&1 || true
    wait "${_wayland_pids[$i]}" 2>/dev/null || true
  done
  _wayland_pids=()
  unset PALVORO_WAYLAND_BUS PALVORO_WAYLAND_RUNTIME PALVORO_WAYLAND_DISPLAY PALVORO_WAYLAND_X_DISPLAY \
    PALVORO_WAYLAND_XAUTHORITY PALVORO_WAYLAND_PORTAL_LOG PALVORO_WAYLAND_RESTART_PORTAL
  if [ -n "$_wayland_dir" ] && [ -z "${PALVORO_KEEP_WAYLAND:-}" ]; then rm -rf "$_wayland_dir"; fi
  _wayland_dir=""
}
