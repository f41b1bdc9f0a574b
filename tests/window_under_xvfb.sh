#!/usr/bin/env bash
# window_under_xvfb.sh BRANTEL FILE
# The real window on a private X server: it opens FILE (its title says so) and
# ends with status 0 when closed with its own Ctrl+X. Then once more with FILE
# copied to a file named "--help", which is to be opened, not answered, and to
# files named like Qt's own options, which are files to open as well.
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

label=window_under_xvfb
source "$(dirname "$0")/../tools/window-session.sh"

# open_and_close TITLE ARGUMENT...: starts the window, waits for TITLE, closes it.
open_and_close() {
    local title=$1
    shift
    rm -f "$XDG_CONFIG_HOME/Mirelok.ini"
    start_window "$title" "$@"
    close_window
    # Closing stores the settings: proof that it went through the window's own close.
    if [ ! -f "$XDG_CONFIG_HOME/Mirelok.ini" ]; then
        echo "$label: FAIL: '$title' closed without writing its settings" >&2
        return 1
    fi
    echo "$label: '$title' opened and closed with status 0"
}

open_and_close "$(basename "$file") - Brantel 1.0" "$file"

mkdir "$tmp/work"
cp "$file" "$tmp/work/--help"
cd "$tmp/work"
open_and_close "--help - Brantel 1.0" --help

# Qt must not take these for its options ("-reverse", "-style NAME").
cp "$file" "$tmp/work/-reverse"
cp "$file" "$tmp/work/-x.col"
open_and_close "-reverse - Brantel 1.0" -reverse
open_and_close "-x.col - Brantel 1.0" -style -x.col
