#!/usr/bin/env bash
# bench/run-data-modes.sh BUILD_DIR [MB]
# Writes a synthetic collision file of MB megabytes (default 100; 1 MB = 10^6
# bytes) and times, in the same run, brantel-report's report, --format json,
# --format obj and --check on it beside xxd: wall time (best of 5, to the
# millisecond, where /usr/bin/time rounds to ten), peak resident memory from
# /usr/bin/time, output size, and each time against the report's (target: at
# most 2 for the data modes); then the CPU seconds (user and system) of that
# run, which a busy machine disturbs less than the wall time. The data modes
# stream: their peak memory must not grow with the file.
set -euo pipefail

build=${1:-}
mb=${2:-100}
if [ -z "$build" ] || ! [[ $mb =~ ^[0-9]+$ ]] || [ "$mb" -eq 0 ]; then
    echo "usage: bench/run-data-modes.sh BUILD_DIR [MB]" >&2
    exit 64
fi
report=$build/cli/brantel-report
for tool in "$report" "$build/bench/make_large_col" /usr/bin/time; do
    [ -x "$tool" ] || { echo "run-data-modes: $tool is missing (build first; /usr/bin/time is Debian's 'time')" >&2; exit 2; }
done

work=$(mktemp -d "${TMPDIR:-/tmp}/brantel-data-modes-XXXXXX")
trap 'rm -rf "$work"' EXIT
file=$work/large.col
"$build/bench/make_large_col" "$mb" "$file"

# Prints "seconds peak-KB output-bytes cpu-seconds" of the fastest of N runs; a status of
# 0 or 1 counts as success (1: problems found, or a stopped walk).
measure() {
    local runs=$1; shift
    local best="" line status
    local start end
    for ((i = 0; i < runs; i++)); do
        : >"$work/out"  # the last run's pages freed before the clock starts
        set +e
        start=$EPOCHREALTIME
        /usr/bin/time -o "$work/time" -f '%M %U %S' "$@" >"$work/out"
        status=$?
        end=$EPOCHREALTIME
        set -e
        if [ "$status" -gt 1 ]; then echo "run-data-modes: '$*' failed with $status" >&2; exit 1; fi
        line=$(tail -n 1 "$work/time" | awk -v size="$(stat -c %s "$work/out")" -v start="$start" -v end="$end" \
            '{ printf "%.4f %s %s %s\n", end - start, $1, size, $2 + $3 }')
        if [ -z "$best" ] || awk -v a="${line%% *}" -v b="${best%% *}" 'BEGIN { exit !(a < b) }'; then
            best=$line
        fi
    done
    echo "$best"
}

echo "load average: $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) cores"
printf '%-34s %9s %12s %14s %10s %9s\n' "command (input $(stat -c %s "$file") bytes)" "seconds" "peak RSS KB" "output bytes" "x report" "CPU s"
report_seconds=""
row() {
    local name=$1; shift
    read -r seconds rss out cpu < <(measure 5 "$@")
    [ -z "$report_seconds" ] && report_seconds=$seconds
    printf '%-34s %9.3f %12d %14d %10.2f %9.2f\n' "$name" "$seconds" "$rss" "$out" \
        "$(awk -v a="$seconds" -v b="$report_seconds" 'BEGIN { print (b > 0) ? a / b : 0 }')" "$cpu"
}
row "brantel-report FILE" "$report" "$file"
row "brantel-report --format json FILE" "$report" --format json "$file"
row "brantel-report --format obj FILE" "$report" --format obj "$file"
row "brantel-report --check FILE" "$report" --check "$file"
if command -v xxd >/dev/null; then
    row "xxd FILE" xxd "$file"
else
    echo "xxd not installed (Debian package xxd): no comparison"
fi
