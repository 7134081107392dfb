#!/usr/bin/env bash
# Installs what is missing, configures, builds and runs every test.
# Tests run headless (QT_QPA_PLATFORM=offscreen) inside a private D-Bus session with an unlocked keyring.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${BUILD_DIR:-$here/build}"

bash "$here/scripts/install-deps.sh"

cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo ${CMAKE_ARGS:-}
cmake --build "$build" --parallel "$(nproc)"

# A private HOME and runtime folder: the keyring, the user preferences and the trace logs of the tests
# never touch the real user's.
scratch="$(mktemp -d /tmp/tessaline-test.XXXXXX)"
trap 'rm -rf "$scratch"' EXIT
mkdir -p "$scratch/home" "$scratch/runtime" "$scratch/config"
chmod 700 "$scratch/runtime"

export HOME="$scratch/home"
export XDG_RUNTIME_DIR="$scratch/runtime"
export XDG_CONFIG_HOME="$scratch/config"
export QT_QPA_PLATFORM=offscreen

cd "$build"
dbus-run-session -- sh -c '
    printf %s tessaline-test | gnome-keyring-daemon --unlock --components=secrets >/dev/null 2>&1 || true
    exec ctest --output-on-failure --timeout 600 -j "$(nproc)" "$@"
' sh "$@"
