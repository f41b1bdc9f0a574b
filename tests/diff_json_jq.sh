#!/usr/bin/env bash
# diff_json_jq.sh BRANTEL_REPORT EXAMPLES_DIR
# brantel-report --diff --format json of an example against variants of it,
# both ways (cut at many lengths, a byte changed, bytes appended, another file
# before it): jq must read every document, and it must hold as many findings
# and notes as the text form has lines, with "differ" matching the exit status.
set -euo pipefail
report=$1
examples=$2
[ -x "$report" ] || { echo "diff_json_jq: $report is missing" >&2; exit 2; }
command -v jq >/dev/null || { echo "diff_json_jq: jq is not installed" >&2; exit 77; }

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
failures=0
fail() { echo "diff_json_jq: FAIL: $*" >&2; failures=$((failures + 1)); }

base=$examples/harbour.col
size=$(stat -c %s "$base")
variants=("$examples/barrier.col" "$base")
for length in 0 50 100 191 192 300 500 $((size - 1)); do
    head -c "$length" "$base" >"$tmp/cut$length.col"
    variants+=("$tmp/cut$length.col")
done
cp "$base" "$tmp/flip.col"
printf '\x7f' | dd of="$tmp/flip.col" bs=1 seek=$((size - 7)) conv=notrunc status=none
cp "$base" "$tmp/junk.col"
printf 'trailing\x01\x02"' >>"$tmp/junk.col"
cat "$examples/barrier.col" "$base" >"$tmp/both.col"
variants+=("$tmp/flip.col" "$tmp/junk.col" "$tmp/both.col")

pairs=0
for variant in "${variants[@]}"; do
    for pair in "$base $variant" "$variant $base"; do
        read -r old new <<<"$pair"
        status=0
        "$report" --diff --format json "$old" "$new" >"$tmp/out.json" 2>"$tmp/err" || status=$?
        text_status=0
        "$report" --diff "$old" "$new" >"$tmp/out.txt" 2>/dev/null || text_status=$?
        pairs=$((pairs + 1))
        if [ "$status" -gt 1 ] || [ "$status" -ne "$text_status" ] || [ -s "$tmp/err" ]; then
            fail "$old $new: status $status (text $text_status), $(cat "$tmp/err")"
            continue
        fi
        findings=$(grep -vc '^#' "$tmp/out.txt" || true)
        notes=$(grep -c '^#' "$tmp/out.txt" || true)
        differ=$([ "$status" -eq 1 ] && echo true || echo false)
        jq -e --argjson f "$findings" --argjson n "$notes" --argjson d "$differ" \
            '(.findings | length) == $f and (.notes | length) == $n and .differ == $d
             and all(.findings[]; (.name | type) == "string")' "$tmp/out.json" >/dev/null ||
            fail "$old $new: jq rejects the document or the counts differ"
    done
done
echo "diff_json_jq: $pairs pairs, $failures failures"
[ "$failures" -eq 0 ]
