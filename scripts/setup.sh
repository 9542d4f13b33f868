#!/usr/bin/env bash
# Installs every Debian and npm package the project needs. Safe to run again: it installs only what is missing.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

sudo=""
[[ $(id -u) -eq 0 ]] || sudo="sudo"
apt_updated=0
apt_install() {
  echo "Installing Debian packages: $*"
  if ((!apt_updated)); then
    $sudo apt-get update -qq
    apt_updated=1
  fi
  # dpkg's sync after every file it unpacks is most of the installation's time on a new machine. A CI machine
  # is thrown away after its run, so it skips the sync; a developer's machine keeps it, so that a power cut during
  # the installation cannot leave its system files empty.
  local unsafe_io=()
  [[ -n ${CI:-} ]] && unsafe_io=(-o Dpkg::Options::=--force-unsafe-io)
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${unsafe_io[@]}" "$@"
}

# Debian packages: the project-wide list and each library's own list (one name a line, # for comments).
mapfile -t wanted < <(cat packages.txt */packages.txt 2>/dev/null | sed 's/#.*//' | tr -s ' \t' '\n' | sed '/^$/d' | sort -u)
missing=()
for pkg in "${wanted[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null || true)
  [[ "$status" == "install ok installed" ]] || missing+=("$pkg")
done
# Node.js and npm come from Debian unless the machine already has an npm (another Node.js build that bundles its
# own npm conflicts with Debian's npm package); they go in with the rest, in one installation.
if [[ -f package.json ]] && ! command -v npm >/dev/null; then
  for pkg in nodejs npm; do
    status=$(dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null || true)
    [[ "$status" == "install ok installed" ]] || missing+=("$pkg")
  done
fi
if ((${#missing[@]})); then
  apt_install "${missing[@]}"
fi

# The tests start vsftpd themselves, on a loopback socket of their own: the system-wide FTP service its package starts
# on installation is stopped and kept off. A vsftpd the machine had before is left as it was.
if [[ " ${missing[*]-} " == *" vsftpd "* ]]; then
  if command -v systemctl >/dev/null && [[ -d /run/systemd/system ]]; then
    $sudo systemctl disable --now vsftpd >/dev/null 2>&1 || true
  else
    $sudo service vsftpd stop >/dev/null 2>&1 || true
    $sudo update-rc.d vsftpd disable >/dev/null 2>&1 || true
  fi
fi

# npm packages, pinned in package-lock.json.
if [[ -f package.json ]]; then
  if ! command -v npm >/dev/null; then
    echo "npm is missing: install Node.js with npm first." >&2
    exit 1
  fi
  stamp=node_modules/.package-lock.json
  if [[ ! -f $stamp || package-lock.json -nt $stamp ]]; then
    npm ci --no-audit --no-fund --ignore-scripts
  fi
fi
