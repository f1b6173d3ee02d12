#!/usr/bin/env bash
# The update install helper against the real apt-get and dpkg, in a clean
# Debian 12 system made with debootstrap (through the machine's mirror).
# As the administrator there, the helper installs a package signed with
# the system's update key, and installs nothing when the person's file was
# replaced by another package (renamed over or linked) after the check.
# Not part of the default suite: it needs root and a few minutes the first
# time (the system is kept in the folder for the next run).
#
#   packaging/tests/update_in_chroot.sh [BUILD] [CHROOT]
#
# BUILD defaults to build/, CHROOT to BUILD/update-chroot/root.
# Exit status 77: skipped (not root, or no debootstrap).
set -euo pipefail
root_dir="$(cd "$(dirname "$0")/../.." && pwd)"
build="$(cd "${1:-$root_dir/build}" && pwd)"
chroot_dir="${2:-$build/update-chroot/root}"
helper="$build/updater/palvoro-install-update"

if [ "$(id -u)" != 0 ]; then echo "SKIPPED: needs root" >&2; exit 77; fi
for tool in debootstrap dpkg-deb openssl chroot; do
  command -v "$tool" >/dev/null || { echo "SKIPPED: $tool is missing" >&2; exit 77; }
done
[ -x "$helper" ] || { echo "$helper is not built" >&2; exit 1; }

if [ ! -x "$chroot_dir/usr/bin/apt-get" ]; then
  mkdir -p "$chroot_dir"
  debootstrap --variant=minbase bookworm "$chroot_dir" http://deb.debian.org/debian >/dev/null
fi

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
failures=0
check() { if eval "$1"; then echo "ok: $2"; else echo "FAILED: $2" >&2; failures=$((failures + 1)); fi; }

# Two packages named palvoro: the signed one, and another of the same size
# class whose install script would say who ran it.
make_deb() { # name version marker
  local d="$work/$1"
  mkdir -p "$d/DEBIAN" "$d/usr/share/palvoro-test"
  printf 'Package: palvoro\nVersion: %s\nArchitecture: all\nMaintainer: t <t@t>\nDescription: test\n' "$2" >"$d/DEBIAN/control"
  printf '#!/bin/sh\nid -u > /usr/share/palvoro-test/%s-ran-as\n' "$3" >"$d/DEBIAN/postinst"
  chmod 0755 "$d/DEBIAN/postinst"
  echo "$3" >"$d/usr/share/palvoro-test/$3"
  dpkg-deb --root-owner-group -Zgzip --build "$d" "$work/$1.deb" >/dev/null
}
make_deb good 0.4.0+960 signed
make_deb evil 0.4.0+961 unsigned
# The copy installed now, which the update replaces.
make_deb old 0.3.3+950 old

# The system's update key, in the package's own settings file.
openssl genpkey -algorithm ed25519 -out "$work/key.pem"
key="$(openssl pkey -in "$work/key.pem" -pubout -outform DER | tail -c 32 | base64 -w0)"
signature="$(openssl pkeyutl -sign -rawin -inkey "$work/key.pem" -in "$work/good.deb" | base64 -w0)"
size="$(stat -c %s "$work/good.deb")"
install -d -m 0755 "$chroot_dir/usr/share/palvoro" "$chroot_dir/usr/libexec/palvoro"
printf '{"base_url":"https://b.example","update_key":"%s"}' "$key" >"$chroot_dir/usr/share/palvoro/update-settings.json"
chmod 0644 "$chroot_dir/usr/share/palvoro/update-settings.json"
install -m 0755 "$helper" "$chroot_dir/usr/libexec/palvoro/palvoro-install-update"
# The helper's libraries that the minimal system lacks.
ldd "$helper" | awk '/=> \// {print $3}' | while read -r lib; do
  [ -e "$chroot_dir$lib" ] || install -D -m 0644 "$lib" "$chroot_dir$lib"
done

# The person, and the package they downloaded.
chroot "$chroot_dir" sh -c 'id tester >/dev/null 2>&1 || useradd -m -u 4321 tester'
home="$chroot_dir/home/tester"
c="$chroot_dir"
pkg_dir="/home/tester/Updates/960"
pkg="$pkg_dir/palvoro_0.4.0+960_amd64.deb"

run_case() { # what-the-person-did
  chroot "$chroot_dir" sh -c 'dpkg -P palvoro >/dev/null 2>&1; rm -rf /usr/share/palvoro-test; true'
  cp "$work/old.deb" "$chroot_dir/tmp/palvoro-old.deb"
  chroot "$chroot_dir" dpkg -i /tmp/palvoro-old.deb >/dev/null
  rm -rf "$home/Updates"
  install -d -o 4321 -g 4321 "$home/Updates" "$c$pkg_dir"
  install -o 4321 -g 4321 -m 0644 "$work/good.deb" "$c$pkg"
  install -o 4321 -g 4321 -m 0644 "$work/evil.deb" "$home/Updates/other.deb"
  case "$1" in
    rename) mv "$home/Updates/other.deb" "$c$pkg" ;;
    link) rm "$c$pkg" && ln -s /home/tester/Updates/other.deb "$c$pkg" ;;
  esac
  # What pkexec runs once the password is given: the helper as root, told
  # who asked; or, on a system without sudo, the line the person pasted into
  # a terminal: su hands it to root's shell (root's own su asks nothing).
  set +e
  if [ "${2:-}" = su ]; then
    chroot "$chroot_dir" env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin \
      su -c "/usr/libexec/palvoro/palvoro-install-update '$pkg' $size '$signature'" root >"$work/out" 2>&1
  else
    chroot "$chroot_dir" env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin PKEXEC_UID=4321 \
      /usr/libexec/palvoro/palvoro-install-update "$pkg" "$size" "$signature" >"$work/out" 2>&1
  fi
  code=$?
  set -e
}

run_case none
check '[ $code = 0 ]' "the signed package installs (exit $code)"
check 'chroot "$chroot_dir" dpkg-query -W -f="\${Version}" palvoro | grep -qx "0.4.0+960"' "dpkg has palvoro 0.4.0+960"
check '[ "$(cat "$chroot_dir/usr/share/palvoro-test/signed-ran-as" 2>/dev/null)" = 0 ]' "its install script ran as root"
check '[ -z "$(ls -A "$chroot_dir/var/cache/palvoro")" ]' "no copy is left behind"
check '[ "$(stat -c %a "$chroot_dir/var/cache/palvoro")" = 700 ]' "the copies' folder is the administrator's alone"

run_case none su
check '[ $code = 0 ]' "the line pasted into a terminal without sudo installs it through su (exit $code)"
check 'chroot "$chroot_dir" dpkg-query -W -f="\${Version}" palvoro | grep -qx "0.4.0+960"' "dpkg has palvoro 0.4.0+960 (su)"

# The helper's statuses: 5, not the checked package; 4, not a regular file.
for swap in rename:5 link:4; do
  want="${swap#*:}"
  swap="${swap%:*}"
  run_case "$swap"
  check '[ $code = $want ]' "a package $swap-swapped after the check installs nothing (exit $code): $(tail -1 "$work/out")"
  check 'chroot "$chroot_dir" dpkg-query -W -f="\${Version}" palvoro | grep -qx "0.3.3+950"' "dpkg still has the old palvoro after the $swap swap"
  check '[ ! -e "$chroot_dir/usr/share/palvoro-test/unsigned-ran-as" ]' "the other package's script never ran ($swap)"
done

if [ "$failures" != 0 ]; then echo "$failures checks failed" >&2; exit 1; fi
echo "the helper installs through apt-get only the package it checked"
