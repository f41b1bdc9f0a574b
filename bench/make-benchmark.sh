#!/usr/bin/env bash
# bench/make-benchmark.sh BUILD_DIR [MB] [GRID]
# brantel-make's two heavy paths beside brantel-report --format json on the
# same data: a synthetic collision file of MB megabytes (default 100) turned
# into JSON and back (checked byte for byte), and an OBJ terrain of GRID x GRID
# corners (default 708: about a million triangles) imported. Wall and user
# seconds and peak resident memory from /usr/bin/time, best of 3 by wall time.
set -euo pipefail

build=${1:-}
mb=${2:-100}
grid=${3:-708}
if [ -z "$build" ] || ! [[ $mb =~ ^[0-9]+$ && $grid =~ ^[0-9]+$ ]] || [ "$mb" -eq 0 ] || [ "$grid" -lt 2 ]; then
    echo "usage: bench/make-benchmark.sh BUILD_DIR [MB] [GRID]" >&2
    exit 64
fi
report=$build/cli/brantel-report
make=$build/cli/brantel-make
for tool in "$report" "$make" "$build/bench/make_large_col" /usr/bin/time; do
    [ -x "$tool" ] || { echo "make-benchmark: $tool is missing (build first)" >&2; exit 2; }
done

work=$(mktemp -d "${TMPDIR:-/tmp}/brantel-make-bench-XXXXXX")
trap 'rm -rf "$work"' EXIT
"$build/bench/make_large_col" "$mb" "$work/large.col" >/dev/null
"$report" --format json -o "$work/large.json" "$work/large.col"
# The terrain: z a smooth wave, two triangles per grid square, one material.
awk -v n="$grid" 'BEGIN {
    print "o terrain"
    for (j = 0; j < n; j++) for (i = 0; i < n; i++) printf "v %g %g %.4f\n", i * 0.5, j * 0.5, sin(i * 0.1) * cos(j * 0.07) * 3
    print "usemtl surface_2"
    for (j = 0; j < n - 1; j++) for (i = 0; i < n - 1; i++) {
        a = j * n + i + 1; b = a + 1; c = a + n; d = c + 1
        printf "f %d %d %d\nf %d %d %d\n", a, b, d, a, d, c
    }
}' >"$work/terrain.obj"

best() {
    local best="" line
    for ((i = 0; i < 3; i++)); do
        /usr/bin/time -o "$work/time" -f '%e %U %M' "$@" >/dev/null
        line=$(tail -n 1 "$work/time")
        if [ -z "$best" ] || awk -v a="${line%% *}" -v b="${best%% *}" 'BEGIN { exit !(a < b) }'; then best=$line; fi
    done
    echo "$best"
}
row() {
    local name=$1; shift
    read -r wall user rss < <(best "$@")
    printf '%-44s %8.2f %8.2f %12d\n' "$name" "$wall" "$user" "$rss"
}

echo "load average: $(cut -d' ' -f1-3 /proc/loadavg)"
printf '%-44s %8s %8s %12s\n' "command" "wall s" "user s" "peak RSS KB"
row "brantel-report --format json ($mb MB)" "$report" --format json -o "$work/again.json" "$work/large.col"
row "brantel-make JSON -> collision file" "$make" -o "$work/back.col" "$work/large.json"
cmp "$work/large.col" "$work/back.col" && echo "  (the collision file came back byte for byte)"
row "brantel-make OBJ ($(grep -c '^f' "$work/terrain.obj") triangles)" "$make" -o "$work/terrain.col" "$work/terrain.obj"
row "brantel-report --format json (that record)" "$report" --format json -o "$work/terrain.json" "$work/terrain.col"
