#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing Tessaline need.
#   scripts/install-deps.sh [--fuzz]
# Does nothing when every package is already installed. Works as root or through sudo.
#
# SQLCipher must be version 4 (SQLite 3.46): the release's own SQLCipher 3 carries an SQLite of 2016 that crashes on
# crafted database files. When the release has no SQLCipher 4, its backports suite is enabled, with the archive
# address this machine already uses for the release and the suite named after /etc/os-release.
set -euo pipefail

PACKAGES=(build-essential cmake ninja-build pkg-config qt6-base-dev qt6-l10n-tools zlib1g-dev
          uuid-dev qtkeychain-qt6-dev xvfb xauth openssl squid dbus dbus-x11 gnome-keyring libsecret-tools
          fonts-dejavu-core libxml2-utils sqlite3 shared-mime-info desktop-file-utils)
SQLCIPHER_PACKAGES=(libsqlcipher-dev sqlcipher)
# --fuzz: also the compiler and runtime the libFuzzer targets need (cmake -DFUZZ=ON with CC=clang CXX=clang++).
if [ "${1:-}" = "--fuzz" ]; then
    PACKAGES+=(clang libclang-rt-dev)
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then
    SUDO="sudo"
fi
need_root() {
    if [ -n "$SUDO" ] && ! command -v sudo >/dev/null 2>&1; then
        echo "install-deps: need root or sudo to install $*" >&2
        exit 1
    fi
}
export DEBIAN_FRONTEND=noninteractive

installed_version() { dpkg-query -W -f='${Status} ${Version}' "$1" 2>/dev/null | sed -n 's/^install ok installed //p'; }
is_v4() { [ -n "$1" ] && dpkg --compare-versions "$1" ge 4; }

missing=()
for p in "${PACKAGES[@]}"; do
    [ -n "$(installed_version "$p")" ] || missing+=("$p")
done
sqlcipher_missing=()
for p in "${SQLCIPHER_PACKAGES[@]}"; do
    is_v4 "$(installed_version "$p")" || sqlcipher_missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && [ ${#sqlcipher_missing[@]} -eq 0 ] && exit 0

need_root "${missing[*]} ${sqlcipher_missing[*]}"
echo "install-deps: installing ${missing[*]} ${sqlcipher_missing[*]}"
$SUDO apt-get update -qq

sqlcipher_suite=()
if [ ${#sqlcipher_missing[@]} -gt 0 ]; then
    candidate="$(apt-cache policy libsqlcipher-dev | sed -n 's/^ *Candidate: //p')"
    if ! is_v4 "$candidate" || [ "$candidate" = "(none)" ]; then
        . /etc/os-release
        suite="${VERSION_CODENAME:?no VERSION_CODENAME in /etc/os-release}-backports"
        # The archive that already serves the release's main suite.
        archive="$(apt-get indextargets --format '$(REPO_URI) $(RELEASE)' 'Identifier: Packages' 2>/dev/null \
                   | awk -v rel="$VERSION_CODENAME" '$2 == rel { print $1; exit }')"
        [ -n "$archive" ] || { echo "install-deps: no apt source serves $VERSION_CODENAME" >&2; exit 1; }
        keyring=/usr/share/keyrings/debian-archive-keyring.gpg
        {
            echo "Types: deb"
            echo "URIs: ${archive%/}"
            echo "Suites: $suite"
            echo "Components: main"
            [ -r "$keyring" ] && echo "Signed-By: $keyring"
        } | $SUDO tee /etc/apt/sources.list.d/tessaline-backports.sources >/dev/null
        echo "install-deps: enabled $suite for SQLCipher 4"
        $SUDO apt-get update -qq
        sqlcipher_suite=(-t "$suite")
    fi
fi

if [ ${#missing[@]} -gt 0 ]; then
    $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
if [ ${#sqlcipher_missing[@]} -gt 0 ]; then
    $SUDO apt-get install -y -qq --no-install-recommends "${sqlcipher_suite[@]}" "${SQLCIPHER_PACKAGES[@]}"
    version="$(installed_version libsqlcipher-dev)"
    is_v4 "$version" || { echo "install-deps: SQLCipher 4 is not available (have $version)" >&2; exit 1; }
fi
