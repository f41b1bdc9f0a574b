#!/usr/bin/env bash
# tools/screenshot.sh BUILD_DIR OUT.png [FILE]
# A picture of the real window on FILE (default: examples/harbour.col), taken
# on a private X server and cropped to the window. The window is then closed
# with its own Ctrl+X and must end with status 0. Settings go to a temporary
# folder, never the user's.
set -euo pipefail

if [ "${1:-}" != --inside ]; then
    if [ $# -lt 2 ]; then
        sed -n '2,6p' "$0" | sed 's/^# \{0,1\}//' >&2
        exit 64
    fi
    missing=()
    for p in xvfb xauth xdotool imagemagick; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
    done
    if [ ${#missing[@]} -gt 0 ]; then
        sudo=()
        [ "$(id -u)" -eq 0 ] || sudo=(sudo)
        "${sudo[@]}" apt-get update -q
        DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
    fi
    root=$(cd "$(dirname "$0")/.." && pwd)
    exec xvfb-run -a -s "-screen 0 1024x768x24" bash "$0" --inside \
        "$(realpath "$1")/shell/brantel" "$(realpath -m "$2")" "$(realpath "${3:-$root/examples/harbour.col}")"
fi
brantel=$2
out=$3
file=$4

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
unset QT_QPA_PLATFORM

title="$(basename "$file") - Brantel 1.0"
# From the file's own folder, so the report names it without a local path.
cd "$(dirname "$file")"
"$brantel" "$(basename "$file")" &
pid=$!
pattern="^$(sed 's/[][\.*^$()+?{}|]/\\&/g' <<<"$title")\$"
window=$(timeout 20 xdotool search --sync --onlyvisible --name "$pattern" | head -n 1) || true
if [ -z "$window" ]; then
    echo "screenshot: no window titled '$title'" >&2
    exit 1
fi
sleep 1  # let the load finish painting
eval "$(xdotool getwindowgeometry --shell "$window")"
import -window root -crop "${WIDTH}x${HEIGHT}+${X}+${Y}" +repage -strip "$out"

xdotool windowfocus --sync "$window"
xdotool key --clearmodifiers ctrl+x
waited=0
while kill -0 "$pid" 2>/dev/null && [ "$waited" -lt 50 ]; do
    sleep 0.1
    waited=$((waited + 1))
done
if kill -0 "$pid" 2>/dev/null; then
    echo "screenshot: the window was still open 5 s after Ctrl+X" >&2
    exit 1
fi
status=0
wait "$pid" || status=$?
pid=
if [ "$status" -ne 0 ]; then
    echo "screenshot: the program ended with status $status" >&2
    exit 1
fi
echo "screenshot: $out ($(stat -c %s "$out") bytes, ${WIDTH}x${HEIGHT})"
