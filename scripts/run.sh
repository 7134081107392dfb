#!/usr/bin/env bash
# Installs what is missing, builds, and starts Tessaline. Arguments are passed to the program (set files to open).
# Without a display (no DISPLAY, no WAYLAND_DISPLAY) the program runs under xvfb-run, on a virtual screen.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${BUILD_DIR:-$here/build}"

bash "$here/scripts/install-deps.sh"

cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo ${CMAKE_ARGS:-} >/dev/null
cmake --build "$build" --parallel "$(nproc)" --target tessaline Ventrel tessaline_resources

# The machine's shared documents folder, where the standards database and the machine key live. Every user of
# the machine writes there, hence 1777 (like /tmp). Made only when this user may make it.
shared=/srv/Shared
if [ ! -d "$shared" ]; then
    if mkdir -p "$shared" 2>/dev/null && chmod 1777 "$shared"; then
        echo "run: created the shared folder $shared"
    elif command -v sudo >/dev/null 2>&1 && sudo -n true 2>/dev/null \
            && sudo mkdir -p "$shared" && sudo chmod 1777 "$shared"; then
        echo "run: created the shared folder $shared"
    else
        echo "run: cannot create the shared folder $shared; Tessaline will start without its standards database" >&2
    fi
fi

program="$build/bin/tessaline"
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    echo "run: no display (DISPLAY and WAYLAND_DISPLAY are unset); running Tessaline under xvfb-run on a virtual screen"
    exec xvfb-run -a -s "-screen 0 1280x800x24" "$program" "$@"
fi
exec "$program" "$@"
