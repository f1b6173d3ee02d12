# The real GNOME desktop, headless, for the end-to-end tests of a take on it:
# GNOME Shell on one virtual 1920x1080 monitor (with its XWayland), PipeWire
# with WirePlumber and its PulseAudio server, and the desktop portal with
# GNOME's own back end, which asks in a dialog before a screen is shared.
# Unlike scripts/test.d/wayland.sh (bare mutter with the tests' own portal
# back end, for the unit tests), every service here is the one a person's
# GNOME session starts, found by the session bus in /usr/share.
#
# GNOME Shell refuses root and needs a system bus (it asks the login manager
# and the power service). It runs as the system user palvoro-gs (made here
# when missing) in a private mount namespace with a system bus of its own
# and /run/systemd hidden, so that it takes its own stand-in for the login
# manager; so this desktop needs the tests to run as root, and is skipped
# otherwise. A program under test runs inside that namespace, as that user
# (PALVORO_GNOME_NAMESPACE_PID and PALVORO_GNOME_USER); the tests themselves
# reach the session bus, PipeWire and XWayland from outside.
#
# Handed to the tests (not as the environment of every test): PALVORO_GNOME_BUS,
# PALVORO_GNOME_RUNTIME, PALVORO_GNOME_DISPLAY, PALVORO_GNOME_X_DISPLAY,
# PALVORO_GNOME_XAUTHORITY, PALVORO_GNOME_USER, PALVORO_GNOME_NAMESPACE_PID and
# PALVORO_GNOME_DIR (a folder the tests share: the desktop's lock file, its
# logs). The GNOME Shell tests skip with a message without them. Started once
# per scripts/test run.

_gnome_dir=""
_gnome_pid=""

_gnome_skip() {
  echo "gnome_shell: $1; the GNOME Shell tests will be skipped" >&2
  stop_gnome_shell
  return 0
}

start_gnome_shell() {
  local p
  if [ -n "${PALVORO_NO_GNOME_SHELL:-}" ]; then _gnome_skip "PALVORO_NO_GNOME_SHELL is set"; return 0; fi
  if [ "$(id -u)" != 0 ]; then
    _gnome_skip "GNOME Shell needs a system bus of its own, which only a run as root can give it here"
    return 0
  fi
  for p in gnome-shell pipewire wireplumber dbus-daemon dbus-run-session \
    dbus-update-activation-environment Xwayland unshare nsenter setpriv gdbus; do
    if ! command -v "$p" >/dev/null 2>&1; then _gnome_skip "$p is not installed"; return 0; fi
  done
  for p in /usr/libexec/xdg-desktop-portal /usr/libexec/xdg-desktop-portal-gnome; do
    if [ ! -x "$p" ]; then _gnome_skip "$(basename "$p") is not installed"; return 0; fi
  done

  local user=palvoro-gs
  if ! id "$user" >/dev/null 2>&1; then
    useradd --system --no-create-home --home-dir /nonexistent --shell /usr/sbin/nologin "$user" >/dev/null 2>&1 ||
      { _gnome_skip "the user $user could not be made"; return 0; }
  fi
  # XWayland puts its socket here; the folder is everyone's, as X expects.
  if [ -d /tmp/.X11-unix ]; then chmod 1777 /tmp/.X11-unix; else mkdir -m 1777 /tmp/.X11-unix; fi

  _gnome_dir="$(mktemp -d "${TMPDIR:-/tmp}/palvoro-gnome.XXXXXX")"
  chmod 755 "$_gnome_dir"
  local run="$_gnome_dir/runtime" home="$_gnome_dir/home"
  local logs="$_gnome_dir/session"
  mkdir -p "$run" "$logs" "$home/.config/wireplumber/bluetooth.lua.d"
  # WirePlumber's Bluetooth monitor ends it when it finds no login manager.
  echo 'bluez_monitor.enabled = false' >"$home/.config/wireplumber/bluetooth.lua.d/60-off.lua"
  # A shell without its display manager warns once per user, in a banner
  # at the top centre for its first seconds, that it cannot lock the
  # screen; the tests' pictures of the bare desktop would hold it. The mark
  # it leaves once it has warned is there from the start.
  mkdir -p "$home/.local/share/gnome-shell"
  : >"$home/.local/share/gnome-shell/lock-warning-shown"
  chmod 700 "$run"
  chown -R "$user": "$run" "$home" "$logs"

  # The session bus finds every service where a person's session finds
  # them; the tests connect to it as root.
  cat >"$_gnome_dir/bus.conf" <<CONF
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:path=$run/bus</listen>
  <auth>EXTERNAL</auth>
  <standard_session_servicedirs/>
  <policy context="default">
    <allow user="root"/>
    <allow user="$user"/>
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
CONF

  # What runs inside the session, as the user.
  cat >"$_gnome_dir/session.sh" <<'SESSION'
#!/bin/sh
dir="$1"
export XDG_CURRENT_DESKTOP=GNOME XDG_SESSION_TYPE=wayland XDG_SESSION_DESKTOP=gnome
export GSETTINGS_BACKEND=memory NO_AT_BRIDGE=1
pipewire >"$dir/pipewire.log" 2>&1 &
echo "$!" >>"$dir/pids"
i=0
while [ ! -S "$XDG_RUNTIME_DIR/pipewire-0" ] && [ $i -lt 100 ]; do sleep 0.05; i=$((i + 1)); done
wireplumber >"$dir/wireplumber.log" 2>&1 &
echo "$!" >>"$dir/pids"
# The PulseAudio server of a person's session, where it is installed.
if command -v pipewire-pulse >/dev/null 2>&1; then
  pipewire-pulse >"$dir/pipewire-pulse.log" 2>&1 &
  echo "$!" >>"$dir/pids"
fi
gnome-shell --wayland --headless --virtual-monitor 1920x1080 >"$dir/gnome-shell.log" 2>&1 &
shell=$!
echo "$shell" >>"$dir/pids"
i=0
while [ $i -lt 600 ]; do
  x="$(sed -n 's/.*Using public X11 display \(:[0-9]*\).*/\1/p' "$dir/gnome-shell.log" | head -n1)"
  w="$(sed -n "s/.*Using Wayland display name '\([^']*\)'.*/\1/p" "$dir/gnome-shell.log" | head -n1)"
  a="$(ls "$XDG_RUNTIME_DIR"/.mutter-Xwaylandauth.* 2>/dev/null | head -n1)"
  if [ -n "$x" ] && [ -n "$w" ] && [ -n "$a" ] && [ -S "$XDG_RUNTIME_DIR/$w" ]; then break; fi
  kill -0 "$shell" 2>/dev/null || exit 1
  sleep 0.1
  i=$((i + 1))
done
export DISPLAY="$x" WAYLAND_DISPLAY="$w" XAUTHORITY="$a"
dbus-update-activation-environment DISPLAY WAYLAND_DISPLAY XAUTHORITY XDG_CURRENT_DESKTOP XDG_SESSION_TYPE \
  XDG_SESSION_DESKTOP GSETTINGS_BACKEND NO_AT_BRIDGE >>"$dir/session.log" 2>&1
printf 'x=%s\nw=%s\na=%s\nbus=%s\n' "$x" "$w" "$a" "$DBUS_SESSION_BUS_ADDRESS" >"$dir/ready.tmp"
mv "$dir/ready.tmp" "$dir/ready"
wait "$shell"
SESSION
  chmod 755 "$_gnome_dir/session.sh"

  local envs="PATH=/usr/bin:/bin HOME=$home XDG_RUNTIME_DIR=$run XDG_CONFIG_HOME=$home/.config"
  envs="$envs XDG_DATA_HOME=$home/.local/share XDG_CACHE_HOME=$home/.cache LANG=C.UTF-8"
  # The namespace's own system bus, and /run/systemd hidden; its process is
  # the one the tests enter.
  unshare -m --propagation private sh -c "
    mkdir -p /run/dbus /run/systemd &&
    mount -t tmpfs none /run/dbus && mount -t tmpfs none /run/systemd &&
    dbus-daemon --system --fork --nopidfile --print-pid=3 3>>'$logs/pids' &&
    exec setpriv --reuid=$user --regid=$user --clear-groups env -i $envs \
      dbus-run-session --config-file='$_gnome_dir/bus.conf' -- '$_gnome_dir/session.sh' '$logs'" \
    >"$_gnome_dir/namespace.log" 2>&1 &
  _gnome_pid=$!

  local i
  for i in $(seq 1 600); do
    [ -f "$logs/ready" ] && break
    kill -0 "$_gnome_pid" 2>/dev/null || break
    sleep 0.1
  done
  if [ ! -f "$logs/ready" ]; then
    _gnome_skip "GNOME Shell did not start its desktop (see $logs/gnome-shell.log and $_gnome_dir/namespace.log)"
    return 0
  fi
  local xdisplay wdisplay xauth
  xdisplay="$(sed -n 's/^x=//p' "$logs/ready")"
  wdisplay="$(sed -n 's/^w=//p' "$logs/ready")"
  xauth="$(sed -n 's/^a=//p' "$logs/ready")"
  local address="unix:path=$run/bus"

  # The shell shows its overview at start, as after a login: a person
  # leaves it with one Escape, the shell's own property does the same.
  local reply
  for i in $(seq 1 300); do
    reply="$(DBUS_SESSION_BUS_ADDRESS="$address" gdbus call --session --dest org.freedesktop.DBus \
      --object-path /org/freedesktop/DBus --method org.freedesktop.DBus.ListNames 2>/dev/null || true)"
    [[ "$reply" == *"'org.gnome.Mutter.RemoteDesktop'"* ]] && [[ "$reply" == *"'org.gnome.Shell'"* ]] && break
    sleep 0.1
  done
  if [[ "$reply" != *"'org.gnome.Mutter.RemoteDesktop'"* ]]; then
    _gnome_skip "GNOME Shell did not offer its remote desktop service (see $logs/gnome-shell.log)"
    return 0
  fi
  DBUS_SESSION_BUS_ADDRESS="$address" gdbus call --session --dest org.gnome.Shell --object-path /org/gnome/Shell \
    --method org.freedesktop.DBus.Properties.Set org.gnome.Shell OverviewActive '<false>' >/dev/null 2>&1 || true
  # The portal starts on the first call; answered once, it is there for the
  # tests.
  if ! DBUS_SESSION_BUS_ADDRESS="$address" timeout 60 gdbus call --session --dest org.freedesktop.portal.Desktop \
    --object-path /org/freedesktop/portal/desktop --method org.freedesktop.DBus.Properties.Get \
    org.freedesktop.portal.ScreenCast version >/dev/null 2>"$_gnome_dir/portal-check.log"; then
    _gnome_skip "the desktop portal did not answer (see $_gnome_dir/portal-check.log)"
    return 0
  fi
  export PALVORO_GNOME_BUS="$address"
  export PALVORO_GNOME_RUNTIME="$run"
  export PALVORO_GNOME_DISPLAY="$wdisplay"
  export PALVORO_GNOME_X_DISPLAY="$xdisplay"
  export PALVORO_GNOME_XAUTHORITY="$xauth"
  export PALVORO_GNOME_USER="$user"
  export PALVORO_GNOME_NAMESPACE_PID="$_gnome_pid"
  export PALVORO_GNOME_DIR="$_gnome_dir"
}

stop_gnome_shell() {
  local p
  if [ -n "$_gnome_dir" ] && [ -f "$_gnome_dir/session/pids" ]; then
    # The last started goes first; the namespace's system bus last of all.
    for p in $(tac "$_gnome_dir/session/pids"); do kill "$p" >/dev/null 2>&1 || true; done
  fi
  if [ -n "$_gnome_pid" ]; then
    kill "$_gnome_pid" >/dev/null 2>&1 || true
    wait "$_gnome_pid" 2>/dev/null || true
  fi
  _gnome_pid=""
  # What the session bus started on its own (the permission store) and
  # whatever outlived its parent: every process of this session carries its
  # runtime folder.
  if [ -n "$_gnome_dir" ]; then
    local env_file p left=()
    for env_file in /proc/[0-9]*/environ; do
      if tr '\0' '\n' 2>/dev/null <"$env_file" | grep -qxF "XDG_RUNTIME_DIR=$_gnome_dir/runtime"; then
        p="${env_file#/proc/}"
        left+=("${p%/environ}")
      fi
    done
    if [ "${#left[@]}" -gt 0 ]; then
      kill "${left[@]}" >/dev/null 2>&1 || true
      local tries alive q
      for tries in $(seq 1 20); do
        alive=0
        for q in "${left[@]}"; do kill -0 "$q" >/dev/null 2>&1 && alive=1; done
        [ "$alive" = 0 ] && break
        sleep 0.1
      done
      kill -9 "${left[@]}" >/dev/null 2>&1 || true
    fi
  fi
  unset PALVORO_GNOME_BUS PALVORO_GNOME_RUNTIME PALVORO_GNOME_DISPLAY PALVORO_GNOME_X_DISPLAY \
    PALVORO_GNOME_XAUTHORITY PALVORO_GNOME_USER PALVORO_GNOME_NAMESPACE_PID PALVORO_GNOME_DIR
  if [ -n "$_gnome_dir" ] && [ -z "${PALVORO_KEEP_GNOME:-}" ]; then rm -rf "$_gnome_dir"; fi
  _gnome_dir=""
}
