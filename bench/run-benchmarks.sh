#!/usr/bin/env bash
# bench/run-benchmarks.sh BUILD_DIR [MB...]
# Generates synthetic collision files of MB megabytes each (default 100 and
# 400; 1 MB = 10^6 bytes) and one of 1,000,000 tiny records with distinct
# names, then on each: brantel-report against xxd as paired, alternating runs
# to /dev/null and to a pipe (median of each, median of the pair ratios), the
# time the finished report alone takes through the pipe (the report's time to
# /dev/null plus this, over the cores, is about as fast as a report to a pipe
# can be), the peak memory of brantel-report, and, when the window was built, its load
# against brantel-report to /dev/null as paired runs too (bench_window_load).
# Then the Google benchmarks that were built. Targets: xxd / brantel-report at
# least 8 in both, peak memory at most 32 MB; the window's load at most 1.5
# times brantel-report's time, its peak memory at most 1.15 times the report
# (1.3 for the tiny records), no stretch of more than 50 ms without events.
# The window's second load in the same process, into memory the first just
# gave back, is shown beside: on a virtual machine whose host takes back free
# memory, it separates what fresh pages cost from what the load does.
# The machine's load average is printed first: on a busy machine the ratios
# say little. BRANTEL_BENCH_PAIRS sets the number of paired runs (default 5).
set -euo pipefail

build=${1:-}
shift || true
sizes=("$@")
[ ${#sizes[@]} -eq 0 ] && sizes=(100 400)
if [ -z "$build" ]; then
    echo "usage: bench/run-benchmarks.sh BUILD_DIR [MB...]" >&2
    exit 64
fi
for mb in "${sizes[@]}"; do
    [[ $mb =~ ^[1-9][0-9]*$ ]] || { echo "run-benchmarks: not a size in MB: $mb" >&2; exit 64; }
done
report=$build/cli/brantel-report
for tool in "$report" "$build/bench/make_large_col" /usr/bin/time xxd; do
    command -v "$tool" >/dev/null || {
        echo "run-benchmarks: $tool is missing (build first; Debian packages time and xxd)" >&2
        exit 2
    }
done
pairs=${BRANTEL_BENCH_PAIRS:-5}

work=$(mktemp -d "${TMPDIR:-/tmp}/brantel-bench-XXXXXX")
trap 'rm -rf "$work"' EXIT

# Seconds of one run of "$@" (a shell command line), output as the command says.
seconds() {
    local start=$EPOCHREALTIME
    eval "$1"
    awk -v a="$start" -v b="$EPOCHREALTIME" 'BEGIN { printf "%.4f\n", b - a }'
}

median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# Paired, alternating runs of brantel-report and xxd, to the given redirection.
compare() {
    local file=$1 label=$2 tail=$3
    : >"$work/ours"; : >"$work/theirs"; : >"$work/ratios"
    for ((i = 0; i < pairs; i++)); do
        local a b
        a=$(seconds "\"$report\" \"$file\" $tail")
        b=$(seconds "xxd \"$file\" $tail")
        echo "$a" >>"$work/ours"; echo "$b" >>"$work/theirs"
        awk -v a="$a" -v b="$b" 'BEGIN { print b / a }' >>"$work/ratios"
    done
    printf '  %-13s brantel-report %7.3f s   xxd %7.3f s   xxd/brantel-report %5.2f (target >= 8)\n' \
        "$label" "$(median <"$work/ours")" "$(median <"$work/theirs")" "$(median <"$work/ratios")"
}

# The finished report moved through the same pipe: with the report's own
# time to /dev/null, what the cores must spend at least on a report to a pipe.
pipe_floor() {
    : >"$work/floor"
    for ((i = 0; i < pairs; i++)); do
        seconds "cat \"$work/report.txt\" | cat >/dev/null" >>"$work/floor"
    done
    printf '  %-13s the finished report through cat | cat %7.3f s (the pipe alone)\n' "" "$(median <"$work/floor")"
}

measure_file() {
    local file=$1
    local bytes report_bytes rss
    bytes=$(stat -c %s "$file")
    "$report" "$file" >"$work/report.txt"
    report_bytes=$(stat -c %s "$work/report.txt")
    echo "== $(basename "$file"): $((bytes / 1000000)) MB input, $((report_bytes / 1000000)) MB report"
    compare "$file" "to /dev/null" ">/dev/null"
    compare "$file" "to a pipe" "| cat >/dev/null"
    pipe_floor
    rm -f "$work/report.txt"
    /usr/bin/time -v -o "$work/time" "$report" "$file" >/dev/null
    rss=$(awk -F': ' '/Maximum resident set size/ { print $2 }' "$work/time")
    printf '  peak memory   brantel-report %d KB (%.1f MB; target <= 32 MB)\n' "$rss" "$(awk -v k="$rss" 'BEGIN { print k / 1024 }')"
    local window
    window=$(find "$build" -type f -name bench_window_load -perm -u+x 2>/dev/null | head -n 1)
    # Not built without Qt: the other files are still measured.
    if [ -n "$window" ]; then window_against_report "$window" "$file"; fi
}

# Paired, alternating runs of the window's load and brantel-report to
# /dev/null: the medians, the median of the pair ratios, and the window's
# worst memory ratio and event gap over the runs.
window_against_report() {
    local window=$1 file=$2 memory_target=1.15
    [[ $(basename "$file") == tiny-* ]] && memory_target=1.3
    : >"$work/ours"; : >"$work/window"; : >"$work/ratios"; : >"$work/memory"; : >"$work/gaps"; : >"$work/again"
    for ((i = 0; i < pairs; i++)); do
        local a ms
        a=$(seconds "\"$report\" \"$file\" >/dev/null")
        QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen} "$window" "$file" >"$work/window-out" 2>/dev/null
        ms=$(awk '/^window load:/ { print $3 }' "$work/window-out")
        echo "$a" >>"$work/ours"; echo "$ms" >>"$work/window"
        awk -v a="$a" -v ms="$ms" 'BEGIN { print ms / 1000 / a }' >>"$work/ratios"
        sed -n 's/.*(\([0-9.]*\) x report).*/\1/p' "$work/window-out" >>"$work/memory"
        awk '/^longest time between two event pumps:/ { print $7 }' "$work/window-out" >>"$work/gaps"
        awk -v a="$a" '/^second load/ { print $NF == "ms" ? $(NF - 1) / 1000 / a : "" }' "$work/window-out" >>"$work/again"
    done
    sed 's/^/  window: /' "$work/window-out"
    printf '  window load   %7.0f ms   brantel-report %7.3f s   window/brantel-report %5.2f (target <= 1.5)\n' \
        "$(median <"$work/window")" "$(median <"$work/ours")" "$(median <"$work/ratios")"
    printf '  window peak memory at most %s x report (target <= %s), longest gap %s ms (target <= 50)\n' \
        "$(sort -g "$work/memory" | tail -n 1)" "$memory_target" "$(sort -g "$work/gaps" | tail -n 1)"
    # The same load again in the same process, into memory just given back:
    # apart from the first, it shows what fresh memory cost the first load.
    [ -s "$work/again" ] && printf '  window second load / brantel-report %5.2f (memory just given back)\n' \
        "$(median <"$work/again")"
    return 0
}

echo "== load average: $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) cores"
echo "== synthetic files"
files=()
for mb in "${sizes[@]}"; do
    "$build/bench/make_large_col" "$mb" "$work/synthetic-$mb.col"
    files+=("$work/synthetic-$mb.col")
done
"$build/bench/make_large_col" --tiny 1000000 "$work/tiny-records.col"
files+=("$work/tiny-records.col")

for file in "${files[@]}"; do
    measure_file "$file"
done

for name in bench_loader bench_report_view bench_number_text; do
    binary=$(find "$build" -type f -name "$name" -perm -u+x 2>/dev/null | head -n 1)
    if [ -n "$binary" ]; then
        echo "== $name"
        "$binary"
    fi
done
