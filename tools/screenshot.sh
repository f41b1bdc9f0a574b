#!/usr/bin/env bash
# tools/screenshot.sh BUILD_DIR OUT.png [FILE]
# A picture of the real window on FILE (default: examples/harbour.col) with the
# geometry window beside it, taken on a private X server and cropped to both. The window is then closed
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
    export LIBGL_ALWAYS_SOFTWARE=1
    exec xvfb-run -a -s "-screen 0 1920x1080x24" bash "$0" --inside \
        "$(realpath "$1")/ui/main/brantel" "$(realpath -m "$2")" "$(realpath "${3:-$root/examples/harbour.col}")"
fi
brantel=$2
out=$3
file=$4

label=screenshot
source "$(dirname "$0")/window-session.sh"

title="$(basename "$file") - Brantel 1.0"
# From the file's own folder, so the report names it without a local path.
cd "$(dirname "$file")"
start_window "$title" "$(basename "$file")"
sleep 1  # let the load finish painting

# The geometry window beside the report (F4), on the fifth object (Page Down five times).
geometry=
for attempt in 1 2 3; do
    xdotool windowfocus --sync "$window" key F4 || true
    geometry=$(timeout 10 xdotool search --sync --onlyvisible --name '^Geometrie$' | head -n 1) || true
    [ -n "$geometry" ] && break
done
if [ -z "$geometry" ]; then
    echo "screenshot: FAIL: F4 opened no geometry window" >&2
    exit 1
fi
xdotool windowfocus --sync "$geometry" key --delay 300 Next Next Next Next Next
sleep 2  # Mesa draws in software

# Crop to both windows.
eval "$(xdotool getwindowgeometry --shell "$window")"
left=$X top=$Y right=$((X + WIDTH)) bottom=$((Y + HEIGHT))
eval "$(xdotool getwindowgeometry --shell "$geometry")"
left=$((X < left ? X : left)) top=$((Y < top ? Y : top))
right=$((X + WIDTH > right ? X + WIDTH : right)) bottom=$((Y + HEIGHT > bottom ? Y + HEIGHT : bottom))
WIDTH=$((right - left)) HEIGHT=$((bottom - top))
import -window root -crop "${WIDTH}x${HEIGHT}+${left}+${top}" +repage -strip "$out"

close_window
echo "screenshot: $out ($(stat -c %s "$out") bytes, ${WIDTH}x${HEIGHT})"
