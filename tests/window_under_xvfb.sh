#!/usr/bin/env bash
# window_under_xvfb.sh BRANTEL FILE
# The real window on a private X server: it opens FILE (its title says so) and
# ends with status 0 when closed with its own Ctrl+X. Then once more with FILE
# copied to a file named "--help", which is to be opened, not answered.
# Settings go to a temporary folder, never the user's.
set -euo pipefail

if [ "${1:-}" != --inside ]; then
    for tool in xvfb-run xauth xdotool; do
        if ! command -v "$tool" >/dev/null; then
            echo "window_under_xvfb: SKIP: $tool missing (Debian: xvfb, xauth, xdotool)" >&2
            exit 77
        fi
    done
    exec xvfb-run -a -s "-screen 0 1024x768x24" bash "$0" --inside "$@"
fi
shift
brantel=$(realpath "$1")
file=$(realpath "$2")

tmp=$(mktemp -d)
pid=
cleanup() {
    if [ -n "$pid" ]; then kill "$pid" 2>/dev/null || true; fi
    rm -rf "$tmp"
}
trap cleanup EXIT
export HOME=$tmp/home XDG_CONFIG_HOME=$tmp/config XDG_RUNTIME_DIR=$tmp/runtime
mkdir -p "$HOME" "$XDG_CONFIG_HOME"
mkdir -m 700 "$XDG_RUNTIME_DIR"
unset QT_QPA_PLATFORM  # ctest runs with offscreen; this test wants the X server

# open_and_close TITLE ARGUMENT...: starts the window, waits for TITLE, closes it.
open_and_close() {
    local title=$1
    shift
    rm -f "$XDG_CONFIG_HOME/Mirelok.ini"
    "$brantel" "$@" &
    pid=$!
    local window pattern
    # The title as a whole-name pattern (the "^" also keeps "--help" from
    # reading as an option).
    pattern="^$(sed 's/[][\.*^$()+?{}|]/\\&/g' <<<"$title")\$"
    if ! window=$(timeout 20 xdotool search --sync --onlyvisible --name "$pattern" | head -n 1) ||
        [ -z "$window" ]; then
        local why="still running"
        if ! kill -0 "$pid" 2>/dev/null; then
            local status=0
            wait "$pid" || status=$?
            why="ended with status $status"
            pid=
        fi
        echo "window_under_xvfb: FAIL: no window titled '$title' (the program $why)" >&2
        return 1
    fi
    xdotool windowfocus --sync "$window"
    xdotool key --clearmodifiers ctrl+x
    local waited=0
    while kill -0 "$pid" 2>/dev/null && [ "$waited" -lt 50 ]; do
        sleep 0.1
        waited=$((waited + 1))
    done
    if kill -0 "$pid" 2>/dev/null; then
        echo "window_under_xvfb: FAIL: '$title' still running 5 s after Ctrl+X" >&2
        return 1
    fi
    local status=0
    wait "$pid" || status=$?
    pid=
    if [ "$status" -ne 0 ]; then
        echo "window_under_xvfb: FAIL: '$title' exited with status $status" >&2
        return 1
    fi
    # Closing stores the settings: proof that it went through the window's own close.
    if [ ! -f "$XDG_CONFIG_HOME/Mirelok.ini" ]; then
        echo "window_under_xvfb: FAIL: '$title' closed without writing its settings" >&2
        return 1
    fi
    echo "window_under_xvfb: '$title' opened and closed with status 0"
}

open_and_close "$(basename "$file") - Brantel 1.0" "$file"

mkdir "$tmp/work"
cp "$file" "$tmp/work/--help"
cd "$tmp/work"
open_and_close "--help - Brantel 1.0" --help
