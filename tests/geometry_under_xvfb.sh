#!/usr/bin/env bash
# geometry_under_xvfb.sh TEST_PROGRAM
# Runs the geometry window's drawing test on a private X server with Mesa's
# software renderer, so that pixels come out the same on every machine.
set -euo pipefail

for tool in xvfb-run xauth; do
    if ! command -v "$tool" >/dev/null; then
        echo "geometry_under_xvfb: SKIP: $tool missing (Debian: xvfb, xauth)" >&2
        exit 77
    fi
done
if ! compgen -G "/usr/lib/*/dri/swrast_dri.so" >/dev/null; then
    echo "geometry_under_xvfb: SKIP: Mesa's software renderer missing (Debian: libgl1-mesa-dri)" >&2
    exit 77
fi

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
export HOME=$tmp XDG_CONFIG_HOME=$tmp/config XDG_RUNTIME_DIR=$tmp/runtime
mkdir -m 700 "$XDG_RUNTIME_DIR"
unset QT_QPA_PLATFORM  # ctest runs with offscreen; this wants the X server
export LIBGL_ALWAYS_SOFTWARE=1
exec xvfb-run -a -s "-screen 0 1024x768x24" "$1" -platform xcb
