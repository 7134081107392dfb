#!/usr/bin/env bash
# Installs what is missing, configures, builds and runs every test.
# Tests run headless (QT_QPA_PLATFORM=offscreen) inside a private D-Bus session with an unlocked keyring.
#
#   scripts/test.sh [--asan] [ctest arguments...]
#
# --asan builds in build-asan with AddressSanitizer and UBSan (leak detection on) and runs every test there; a
# sanitizer report fails the test that caused it. The benchmarks are not built there.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
asan=0
if [ "${1:-}" = "--asan" ]; then
    asan=1
    shift
fi
if [ "$asan" = 1 ]; then
    build="${BUILD_DIR:-$here/build-asan}"
    cmake_args=(-DASAN=ON -DTESSALINE_BUILD_BENCH=OFF)
    export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:strict_string_checks=1:detect_stack_use_after_return=1:check_initialization_order=1"
    export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
else
    build="${BUILD_DIR:-$here/build}"
    cmake_args=()
fi

bash "$here/scripts/install-deps.sh"

cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "${cmake_args[@]}" ${CMAKE_ARGS:-}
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
