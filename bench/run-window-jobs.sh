#!/usr/bin/env bash
# bench/run-window-jobs.sh BUILD_DIR [MB]
# Makes two synthetic files of MB megabytes (default 100) with different
# values, loads the first into the real window and runs View > Check file and
# View > Compare with... the second: the longest gap between event-loop turns
# while each runs (target 50 ms; offscreen), and, under a virtual X display,
# how long another program waits for the window's clipboard meanwhile
# (target 300 ms). Prints the machine's load average first.
set -euo pipefail

build=${1:-}
mb=${2:-100}
if [ -z "$build" ]; then
    echo "usage: bench/run-window-jobs.sh BUILD_DIR [MB]" >&2
    exit 64
fi
[[ $mb =~ ^[1-9][0-9]*$ ]] || { echo "run-window-jobs: not a size in MB: $mb" >&2; exit 64; }
for tool in "$build/bench/make_large_col" "$build/bench/bench_window_jobs" "$build/bench/bench_window_clipboard" xvfb-run; do
    command -v "$tool" >/dev/null || { echo "run-window-jobs: $tool is missing (build first; Debian package xvfb)" >&2; exit 2; }
done

work=$(mktemp -d "${TMPDIR:-/tmp}/brantel-bench-XXXXXX")
trap 'rm -rf "$work"' EXIT
"$build/bench/make_large_col" "$mb" "$work/first.col" >/dev/null
"$build/bench/make_large_col" "$mb" "$work/second.col" 2 >/dev/null

echo "load average: $(cut -d' ' -f1-3 /proc/loadavg)"
echo "event-loop gaps (offscreen):"
QT_QPA_PLATFORM=offscreen "$build/bench/bench_window_jobs" "$work/first.col" "$work/second.col"
echo "clipboard answers (virtual X display):"
export XDG_RUNTIME_DIR=${XDG_RUNTIME_DIR:-$work}
xvfb-run -a -s "-screen 0 1280x1024x24" "$build/bench/bench_window_clipboard" "$work/first.col" "$work/second.col" \
    2> >(grep -v XDG_RUNTIME_DIR >&2)
