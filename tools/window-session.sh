# Sourced by scripts that drive the real window inside xvfb-run: a private
# home and settings folder, starting the window and waiting for its title,
# and closing it with its own Ctrl+X. Callers set `brantel` and `label`.

tmp=$(mktemp -d)
pid=
window=
cleanup() {
    if [ -n "$pid" ]; then kill "$pid" 2>/dev/null || true; fi
    rm -rf "$tmp"
}
trap cleanup EXIT
export HOME=$tmp/home XDG_CONFIG_HOME=$tmp/config XDG_RUNTIME_DIR=$tmp/runtime
mkdir -p "$HOME" "$XDG_CONFIG_HOME"
mkdir -m 700 "$XDG_RUNTIME_DIR"
unset QT_QPA_PLATFORM  # ctest runs with offscreen; these want the X server

# start_window TITLE ARGUMENT...: starts the window and waits until a window
# titled exactly TITLE shows; sets `window`.
start_window() {
    local title=$1
    shift
    "$brantel" "$@" &
    pid=$!
    # The title as a whole-name pattern (the "^" also keeps "--help" from
    # reading as an option).
    local pattern
    pattern="^$(sed 's/[][\.*^$()+?{}|]/\\&/g' <<<"$title")\$"
    window=$(timeout 20 xdotool search --sync --onlyvisible --name "$pattern" | head -n 1) || true
    if [ -z "$window" ]; then
        local why="still running"
        if ! kill -0 "$pid" 2>/dev/null; then
            local status=0
            wait "$pid" || status=$?
            why="ended with status $status"
            pid=
        fi
        echo "$label: FAIL: no window titled '$title' (the program $why)" >&2
        return 1
    fi
}

# close_window: Ctrl+X in the window; the program must end with status 0
# within 5 seconds.
close_window() {
    xdotool windowfocus --sync "$window"
    xdotool key --clearmodifiers ctrl+x
    local waited=0
    while kill -0 "$pid" 2>/dev/null && [ "$waited" -lt 50 ]; do
        sleep 0.1
        waited=$((waited + 1))
    done
    if kill -0 "$pid" 2>/dev/null; then
        echo "$label: FAIL: still running 5 s after Ctrl+X" >&2
        return 1
    fi
    local status=0
    wait "$pid" || status=$?
    pid=
    if [ "$status" -ne 0 ]; then
        echo "$label: FAIL: the program exited with status $status" >&2
        return 1
    fi
}
