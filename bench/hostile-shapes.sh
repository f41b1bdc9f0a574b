#!/usr/bin/env bash
# bench/hostile-shapes.sh BUILD_DIR [OTHER_BINARY] [SCALE]
# Times brantel-report on the shapes that made time or memory grow where they
# should not (make_hostile_col writes them), beside the report of the same
# file; with OTHER_BINARY (an older brantel-report), in alternating runs of
# the two. SCALE (default 1) multiplies the record counts. Wall time and peak
# resident memory from /usr/bin/time, best of 2 runs; say the load average
# when you quote them.
set -euo pipefail

build=${1:-}
other=${2:-}
scale=${3:-1}
if [ -z "$build" ] || ! [[ $scale =~ ^[0-9]+$ ]] || [ "$scale" -eq 0 ]; then
    echo "usage: bench/hostile-shapes.sh BUILD_DIR [OTHER_BINARY] [SCALE]" >&2
    exit 64
fi
report=$build/cli/brantel-report
make=$build/bench/make_hostile_col
for tool in "$report" "$make" /usr/bin/time ${other:+"$other"}; do
    [ -x "$tool" ] || { echo "hostile-shapes: $tool is missing (build first)" >&2; exit 2; }
done

work=$(mktemp -d "${TMPDIR:-/tmp}/brantel-hostile-XXXXXX")
trap 'rm -rf "$work"' EXIT
"$make" dup-blocks $((40000 * scale)) "$work/dupA.col" "$work/dupB.col"
"$make" reversed $((1000000 * scale)) "$work/revA.col" "$work/revB.col"
"$make" distinct-names $((2000000 * scale)) "$work/names.col"
"$make" distinct-surfaces $((4000000 * scale)) "$work/surfaces.col"
"$make" random-faces $((4000000 * scale)) "$work/faces.col"
cat "$work"/*.col >/dev/null  # into the page cache

# "seconds peak-KB" of the faster of two runs; exit 0 or 1 counts as success.
measure() {
    local best="" line status
    for _ in 1 2; do
        status=0
        /usr/bin/time -o "$work/time" -f '%e %M' "$@" >/dev/null 2>&1 || status=$?
        if [ "$status" -gt 1 ]; then echo "hostile-shapes: '$*' failed with $status" >&2; exit 1; fi
        line=$(tail -n 1 "$work/time")
        if [ -z "$best" ] || awk -v a="${line%% *}" -v b="${best%% *}" 'BEGIN { exit !(a < b) }'; then best=$line; fi
    done
    echo "$best"
}
row() {
    local label=$1; shift
    local mine theirs=""
    mine=$(measure "$report" "$@")
    [ -n "$other" ] && theirs=$(measure "$other" "$@")
    printf '%-44s this %8s s %9s KB' "$label" $mine
    [ -n "$other" ] && printf '   other %8s s %9s KB' $theirs
    printf '\n'
}

echo "load average: $(cut -d' ' -f1-3 /proc/loadavg)"
row "report of OLD (duplicate blocks)" "$work/dupA.col"
row "--diff duplicate names, blocks swapped" --diff "$work/dupA.col" "$work/dupB.col"
row "report of OLD (distinct names)" "$work/revA.col"
row "--diff distinct names, reversed" --diff "$work/revA.col" "$work/revB.col"
row "--check distinct names" --check "$work/names.col"
row "--format obj, distinct surface values" --format obj "$work/surfaces.col"
row "--format obj -o, distinct surface values" --format obj -o "$work/model.obj" "$work/surfaces.col"
row "--surface-summary, distinct values" --surface-summary "$work/surfaces.col"
row "report of one record of random faces" "$work/faces.col"
row "--check one record of random faces" --check "$work/faces.col"
echo "load average: $(cut -d' ' -f1-3 /proc/loadavg)"
