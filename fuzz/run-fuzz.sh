#!/usr/bin/env bash
# fuzz/run-fuzz.sh SECONDS [TARGET...]
# Builds the libFuzzer targets with clang into build-fuzz (or $BRANTEL_FUZZ_BUILD_DIR),
# seeds the corpora and runs each TARGET (default: every fuzz target the build
# defines) for SECONDS, as many at once as there are processors. Corpora stay
# in build-fuzz/corpus/ between runs; crashes go to build-fuzz/artifacts/.
# Exits non-zero when a target does not build, crashes, hangs or leaks.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-}
if ! [[ $seconds =~ ^[0-9]+$ ]]; then
    echo "usage: fuzz/run-fuzz.sh SECONDS [TARGET...]" >&2
    exit 64
fi
shift
build=${BRANTEL_FUZZ_BUILD_DIR:-build-fuzz}
jobs=$(nproc 2>/dev/null || echo 2)

cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
    -DBRANTEL_BUILD_FUZZ=ON -DBRANTEL_BUILD_GUI=OFF -DBRANTEL_BUILD_BENCH=OFF >/dev/null
targets=("$@")
[ ${#targets[@]} -eq 0 ] && mapfile -t targets < "$build/fuzz/fuzzers.txt"
cmake --build "$build" -j"$jobs" --target "${targets[@]}" make_fuzz_seeds

# Seeds: floats for the float text, collision files (a control byte, then the
# file) for every other target.
seed() {
    local target=$1 corpus=$2
    case $target in
        fuzz_float_text)
            # Four bytes: one float's bit pattern. Longer inputs go to the integer writers.
            for bits in 00000000 0000803f 0000c07f 0100807f ffff7f7f 01000000 cdcccc3d 00000080; do
                printf "$(echo "$bits" | sed 's/../\\x&/g')" >"$corpus/float-$bits"
            done
            ;;
        *)
            for file in examples/*.col; do
                for control in 00 08 30 c0; do
                    { printf "\\x$control"; cat "$file"; } >"$corpus/example-$(basename "$file" .col)-$control"
                done
            done
            "$build/fuzz/make_fuzz_seeds" "$corpus"
            if [ "$target" = fuzz_make ]; then
                # JSON documents (control byte 01, or 03 to mend), small ones written here.
                printf '\x01{"objects": [{"name": "a", "vertices": [[0, 0, 0], [1, 0, 0], [0, 1, 0]], "faces": [{"vertices": [0, 1, 2], "surface": 3}]}]}' >"$corpus/json-hand"
                printf '\x03{"file": "x", "objects": [{"index": 1, "size": 5, "name": "b\\u00e9", "nameField": "6200630000000000000000000000000000000000", "radius": "NaN(0x7fa00001)", "center": [1e-45, -0, 3.4028235e+38], "counts": [2147483648, null, 0, 0], "truncated": true}], "outcome": "stopped"}' >"$corpus/json-odd"
            fi
            ;;
    esac
}

run() {
    local target=$1 corpus=$build/corpus/$1
    local options=(-max_total_time="$seconds" -timeout=10 -print_final_stats=1
                   -artifact_prefix="$build/artifacts/$target-")
    [ "$target" = fuzz_float_text ] || options+=(-max_len=8192 -dict=fuzz/loader.dict)
    "$build/fuzz/$target" "${options[@]}" "$corpus" >"$build/logs/$target.log" 2>&1
}

mkdir -p "$build/artifacts" "$build/logs"
for target in "${targets[@]}"; do
    mkdir -p "$build/corpus/$target"
    seed "$target" "$build/corpus/$target"
done

status=0
pids=()
for target in "${targets[@]}"; do
    while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do sleep 1; done
    echo "== $target for ${seconds}s" >&2
    run "$target" &
    pids+=("$!")
done
for i in "${!targets[@]}"; do
    target=${targets[$i]}
    if wait "${pids[$i]}"; then
        grep -E '^(stat::number_of_executed_units|stat::average_exec_per_sec)' "$build/logs/$target.log" |
            sed "s/^/$target: /" >&2
    else
        status=1
        echo "== $target FAILED; the end of its log:" >&2
        tail -n 60 "$build/logs/$target.log" >&2
    fi
done
exit $status
