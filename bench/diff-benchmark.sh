#!/usr/bin/env bash
# bench/diff-benchmark.sh BUILD_DIR [MB]
# Times brantel-report --diff on two synthetic collision files of MB megabytes
# (default 100; 1 MB = 10^6 bytes) beside cmp (which stops at the first
# differing byte) and beside reading both files,
# with the peak memory of each, for four pairs: identical; one float changed;
# the first record moved to the end; two unrelated files (every record differs).
# Then the hard case for memory: MB megabytes of 92-byte records (a million
# for 92 MB), against itself and with its first record moved to the end.
set -euo pipefail

build=${1:-}
mb=${2:-100}
if [ -z "$build" ] || ! [[ $mb =~ ^[0-9]+$ ]] || [ "$mb" -eq 0 ]; then
    echo "usage: bench/diff-benchmark.sh BUILD_DIR [MB]" >&2
    exit 64
fi
report=$build/cli/brantel-report
make_col=$build/bench/make_large_col
for tool in "$report" "$make_col" /usr/bin/time python3; do
    command -v "$tool" >/dev/null || { echo "diff-benchmark: $tool is missing (build first)" >&2; exit 2; }
done

work=$(mktemp -d "${TMPDIR:-/tmp}/brantel-diff-bench-XXXXXX")
trap 'rm -rf "$work"' EXIT
"$make_col" "$mb" "$work/a.col" 1 >/dev/null
"$make_col" "$mb" "$work/other.col" 2 >/dev/null
cp "$work/a.col" "$work/same.col"
cp "$work/a.col" "$work/float.col"
# The first record's radius: one finding.
printf '\x41' | dd of="$work/float.col" bs=1 seek=35 conv=notrunc status=none
python3 - "$work/a.col" "$work/rotated.col" <<'PY'
import struct, sys
data = open(sys.argv[1], 'rb').read()
at = 72
count = struct.unpack_from('<I', data, at)[0]; at += 4 + 20 * count + 4
count = struct.unpack_from('<I', data, at)[0]; at += 4 + 28 * count
count = struct.unpack_from('<I', data, at)[0]; at += 4 + 12 * count
count = struct.unpack_from('<I', data, at)[0]; at += 4 + 16 * count
open(sys.argv[2], 'wb').write(data[at:] + data[:at])
PY

# Prints "seconds peak-KB status output-bytes" of the fastest of three runs.
measure() {
    local best="" line status
    for _ in 1 2 3; do
        status=0
        /usr/bin/time -o "$work/time" -f '%e %M' "$@" >"$work/out" 2>/dev/null || status=$?
        line="$(tail -n 1 "$work/time") $status $(stat -c %s "$work/out")"
        if [ -z "$best" ] || awk -v a="${line%% *}" -v b="${best%% *}" 'BEGIN { exit !(a < b) }'; then best=$line; fi
    done
    echo "$best"
}
row() { printf '%-48s %7s s %9s KB  exit %s  %10s bytes out\n' "$1" $2; }

cat "$work"/*.col >/dev/null  # into the page cache
echo "files of $(stat -c %s "$work/a.col") bytes; best of 3 runs; peak RSS"
row "cat OLD NEW > /dev/null" "$(measure sh -c 'cat "$0" "$1" >/dev/null' "$work/a.col" "$work/same.col")"
for pair in same float rotated other; do
    row "cmp OLD $pair" "$(measure cmp "$work/a.col" "$work/$pair.col")"
    row "brantel-report --diff OLD $pair" "$(measure "$report" --diff "$work/a.col" "$work/$pair.col")"
    row "brantel-report --diff --format json OLD $pair" \
        "$(measure "$report" --diff --format json "$work/a.col" "$work/$pair.col")"
done

python3 - "$mb" "$work/small.col" "$work/small-rotated.col" <<'PY'
import struct, sys
count = int(sys.argv[1]) * 1000000 // 92
empty = struct.pack('<5I', 0, 0, 0, 0, 0)  # the four counts and unknownValue
with open(sys.argv[2], 'wb') as f:
    for i in range(count):
        f.write(b'COLL' + struct.pack('<I', 84) + b'obj_%d' % i + bytes(20 - len(b'obj_%d' % i))
                + bytes(44) + empty)
data = open(sys.argv[2], 'rb').read()
open(sys.argv[3], 'wb').write(data[92:] + data[:92])
PY
echo "$(($(stat -c %s "$work/small.col") / 92)) records of 92 bytes"
row "brantel-report --diff SMALL SMALL" "$(measure "$report" --diff "$work/small.col" "$work/small.col")"
row "brantel-report --diff SMALL rotated" "$(measure "$report" --diff "$work/small.col" "$work/small-rotated.col")"
