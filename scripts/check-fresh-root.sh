#!/usr/bin/env bash
# Runs the README's test command the way a new user would: in a minimal Debian 12 root (no compiler, no
# cmake, no Node.js), on a fresh clone of this repository's current commit. Needs root and the Debian
# package mirror; leaves nothing behind. Usage: sudo scripts/check-fresh-root.sh [ctest arguments]
# DEBIAN_MIRROR overrides the mirror; KEEP_ROOT=1 keeps the root folder for a look after a failure.
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
mirror=${DEBIAN_MIRROR:-http://deb.debian.org/debian}

if [[ $(id -u) -ne 0 ]]; then
  echo "Run this as root: building a Debian root and entering it with chroot need it." >&2
  exit 1
fi

work=$(mktemp -d /var/tmp/tamlore-fresh-root.XXXXXX)
target="$work/root"
mounted=()

cleanup() {
  local status=$?
  # Unmount in reverse order, whole trees at once, before anything is removed: a bound /dev must never be
  # emptied by the removal of the root folder.
  for ((i = ${#mounted[@]} - 1; i >= 0; i--)); do
    umount -R "${mounted[i]}" 2>/dev/null || umount -R -l "${mounted[i]}" || true
  done
  if [[ ${KEEP_ROOT:-0} == 1 ]]; then
    echo "The root is kept at $target." >&2
  elif ! findmnt -rn -o TARGET | grep -q "^$target"; then
    rm -rf --one-file-system "$work"
  else
    echo "Something is still mounted under $target: it is left in place." >&2
  fi
  exit "$status"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

mount_into() { # mount_into <mount arguments...> <place inside the root>
  local place="${*: -1}"
  mkdir -p "$target$place"
  mount "${@:1:$#-1}" "$target$place"
  mounted+=("$target$place")
}

if ! command -v debootstrap >/dev/null; then
  echo "Installing debootstrap."
  apt-get update -qq
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends debootstrap
fi

echo "Building a minimal Debian 12 root in $target."
root_started=$SECONDS
debootstrap --variant=minbase bookworm "$target" "$mirror"
echo "Building the root took $((SECONDS - root_started)) s."

# Package scripts must not start services inside the root.
printf '#!/bin/sh\nexit 101\n' >"$target/usr/sbin/policy-rc.d"
chmod 755 "$target/usr/sbin/policy-rc.d"
cp -L /etc/resolv.conf "$target/etc/resolv.conf"

echo "Cloning the repository's current commit into the root."
git clone --quiet --no-hardlinks "$repo" "$target/src/tamlore"

mount_into -t proc proc /proc
mount_into -t sysfs sysfs /sys
mount_into --rbind /dev /dev
mount --make-rslave "$target/dev"
# /tmp stays the root's own folder, as on a fresh Debian 12: GIO refuses to trash on a tmpfs mounted at /tmp
# ("system internal mount"), which would fail the trash tests for a reason no fresh machine has.

# Behind a TLS-inspecting proxy the host names the proxy's authority in NODE_EXTRA_CA_CERTS; npm inside the
# root needs the same to reach its registry. Only that file goes in; the root's own trust store is untouched.
extra_env=()
if [[ -n ${NODE_EXTRA_CA_CERTS:-} && -r $NODE_EXTRA_CA_CERTS ]]; then
  cp -L "$NODE_EXTRA_CA_CERTS" "$target/etc/host-extra-ca.crt"
  extra_env+=(NODE_EXTRA_CA_CERTS=/etc/host-extra-ca.crt)
fi

echo "Running ./run-tests.sh inside the root."
tests_started=$SECONDS
chroot "$target" /usr/bin/env -i HOME=/root LANG=C.UTF-8 TERM=dumb CI=true "${extra_env[@]}" \
  PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
  /bin/bash -c 'cd /src/tamlore && ./run-tests.sh "$@"' run-tests "$@"
echo "The fresh root passed ./run-tests.sh in $((SECONDS - tests_started)) s."
