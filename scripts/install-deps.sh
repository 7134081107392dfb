#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing Tessaline need.
# Does nothing when every package is already installed. Works as root or through sudo.
set -euo pipefail

PACKAGES=(build-essential cmake ninja-build pkg-config qt6-base-dev libsqlcipher-dev sqlcipher zlib1g-dev
          uuid-dev qtkeychain-qt6-dev xvfb xauth openssl squid dbus dbus-x11 gnome-keyring libsecret-tools
          fonts-dejavu-core libxml2-utils sqlite3 shared-mime-info desktop-file-utils)

missing=()
for p in "${PACKAGES[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
        missing+=("$p")
    fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "install-deps: installing ${missing[*]}"
SUDO=""
if [ "$(id -u)" -ne 0 ]; then
    command -v sudo >/dev/null 2>&1 || { echo "install-deps: need root or sudo to install ${missing[*]}" >&2; exit 1; }
    SUDO="sudo"
fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
