#!/usr/bin/env bash
# bench/run-benchmarks.sh BUILD_DIR [MB]
# Writes a synthetic collision file of MB megabytes (default 100; 1 MB = 10^6
# bytes) to a temporary folder, times brantel-report on it against xxd and od,
# then runs the Google benchmarks that were built. Targets: brantel-report at
# least 4 times as fast as xxd, peak memory at most 1.5 times the report size.
set -euo pipefail

build=${1:-}
mb=${2:-100}
if [ -z "$build" ] || ! [[ $mb =~ ^[0-9]+$ ]] || [ "$mb" -eq 0 ]; then
    echo "usage: bench/run-benchmarks.sh BUILD_DIR [MB]" >&2
    exit 64
fi
report=$build/cli/brantel-report
for tool in "$report" "$build/bench/make_large_col" /usr/bin/time; do
    [ -x "$tool" ] || { echo "run-benchmarks: $tool is missing (build first; /usr/bin/time is Debian's 'time')" >&2; exit 2; }
done

work=$(mktemp -d "${TMPDIR:-/tmp}/brantel-bench-XXXXXX")
trap 'rm -rf "$work"' EXIT
file=$work/large.col

echo "== synthetic file"
"$build/bench/make_large_col" "$mb" "$file"
bytes=$(stat -c %s "$file")

# Prints "seconds peak-KB" of the fastest of N runs of the command.
measure() {
    local runs=$1; shift
    local best="" line
    for ((i = 0; i < runs; i++)); do
        /usr/bin/time -o "$work/time" -f '%e %M' "$@" >/dev/null
        line=$(tail -n 1 "$work/time")
        if [ -z "$best" ] || awk -v a="${line% *}" -v b="${best% *}" 'BEGIN { exit !(a < b) }'; then
            best=$line
        fi
    done
    echo "$best"
}

echo "== wall time (best of 3; od once) and peak RSS"
read -r t_report rss_report < <(measure 3 "$report" "$file")
printf '%-28s %8.2f s  %10d KB\n' "brantel-report FILE" "$t_report" "$rss_report"
t_xxd=""
if command -v xxd >/dev/null; then
    read -r t_xxd rss_xxd < <(measure 3 xxd "$file")
    printf '%-28s %8.2f s  %10d KB\n' "xxd FILE" "$t_xxd" "$rss_xxd"
else
    echo "xxd not installed (Debian package xxd): no comparison"
fi
read -r t_od rss_od < <(measure 1 od -An -v -tf4 "$file")
printf '%-28s %8.2f s  %10d KB\n' "od -An -v -tf4 FILE" "$t_od" "$rss_od"

report_bytes=$("$report" "$file" | wc -c)

echo "== figures"
awk -v bytes="$bytes" -v t="$t_report" -v txxd="$t_xxd" -v tod="$t_od" -v rss="$rss_report" \
    -v out="$report_bytes" '
    function ratio(a, b) { return b > 0 ? a / b : 0 }
    BEGIN {
        # /usr/bin/time gives hundredths; a run faster than that counts as 0.01 s.
        if (t < 0.01) t = 0.01
        printf "input                        %.1f MB\n", bytes / 1e6
        printf "brantel-report throughput    %.1f MB/s of input\n", bytes / 1e6 / t
        printf "report size                  %.1f MB (%.2f x input)\n", out / 1e6, ratio(out, bytes)
        memory = ratio(rss * 1024, out)
        printf "peak RSS / report size       %.2f  (target <= 1.5: %s)\n", memory, (memory <= 1.5 ? "met" : "MISSED")
        if (txxd != "") {
            speed = txxd / t
            printf "xxd / brantel-report         %.2f  (target >= 4: %s)\n", speed, (speed >= 4 ? "met" : "MISSED")
        }
        printf "od / brantel-report          %.2f\n", tod / t
    }'

for name in bench_loader bench_report_view bench_number_text; do
    binary=$(find "$build" -type f -name "$name" -perm -u+x 2>/dev/null | head -n 1)
    if [ -n "$binary" ]; then
        echo "== $name"
        "$binary"
    fi
done
