#!/usr/bin/env bash
# fuzz/run-fuzz.sh SECONDS [TARGET...]
# Builds the libFuzzer targets with clang into build-fuzz (or $BRANTEL_FUZZ_BUILD_DIR),
# seeds the corpora and runs each TARGET (default: every fuzz target built) for
# SECONDS. Corpora stay in build-fuzz/corpus/ between runs; crashes go to
# build-fuzz/artifacts/.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-}
if ! [[ $seconds =~ ^[0-9]+$ ]]; then
    echo "usage: fuzz/run-fuzz.sh SECONDS [TARGET...]" >&2
    exit 64
fi
shift
build=${BRANTEL_FUZZ_BUILD_DIR:-build-fuzz}

available=(fuzz_loader fuzz_decoder)
[ -f fuzz/fuzz_float_text.cpp ] && available+=(fuzz_float_text)
targets=("$@")
[ ${#targets[@]} -eq 0 ] && targets=("${available[@]}")

cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
    -DBRANTEL_BUILD_FUZZ=ON -DBRANTEL_BUILD_GUI=OFF -DBRANTEL_BUILD_BENCH=OFF >/dev/null
cmake --build "$build" -j2 --target "${targets[@]}" make_fuzz_seeds

mkdir -p "$build/artifacts"
status=0
for target in "${targets[@]}"; do
    corpus=$build/corpus/$target
    mkdir -p "$corpus"
    options=(-max_total_time="$seconds" -print_final_stats=1 -artifact_prefix="$build/artifacts/$target-")
    case $target in
        fuzz_loader|fuzz_decoder)
            # A control byte (options, language, what happens during the load), then the file.
            for file in examples/*.col; do
                for control in 00 08 30 c0; do
                    { printf "\\x$control"; cat "$file"; } >"$corpus/example-$(basename "$file" .col)-$control"
                done
            done
            "$build/fuzz/make_fuzz_seeds" "$corpus"
            options+=(-max_len=8192 -dict=fuzz/loader.dict)
            ;;
        fuzz_float_text)
            # Four bytes: one float's bit pattern. Longer inputs go to the integer writers.
            for bits in 00000000 0000803f 0000c07f 0100807f ffff7f7f 01000000 cdcccc3d 00000080; do
                printf "$(echo "$bits" | sed 's/../\\x&/g')" >"$corpus/float-$bits"
            done
            ;;
    esac
    echo "== $target for ${seconds}s" >&2
    "$build/fuzz/$target" "${options[@]}" "$corpus" || status=$?
done
exit $status
