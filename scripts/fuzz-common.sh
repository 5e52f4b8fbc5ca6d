# shellcheck shell=bash disable=SC2154
# The fuzz targets, and how they are built, seeded and run: sourced by check-robustness.sh (a
# minute shared among them) and fuzz-long.sh (a given time each), with $top and $jobs set.

# Each target's share of the CI minute (in 24ths), the decoder's the largest (a whole file, and
# a bare code stream next), and the longest input it is given: short inputs keep the decoder at
# thousands of runs a second; a catalogue is 12240 bytes.
fuzz_targets=(load_picture:8:4096 lzw_stream:6:4096 display:3:4096 viewer:2:4096
    paintjet:2:4096 catalogue:2:16384 script:1:4096)

# build-fuzz/: clang and libFuzzer, with AddressSanitizer and UndefinedBehaviorSanitizer.
# Light optimisation and line tables only: the build takes half the time, and the sanitizers'
# reports still name files and lines.
build_fuzzers() {
    CC=clang CXX=clang++ cmake -S "$top" -B "$top/build-fuzz" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g1" -DKAVELO_FUZZ=ON -DKAVELO_WINDOW=OFF \
        -DKAVELO_TESTS=OFF -DKAVELO_BENCH=OFF > /dev/null
    local names=() entry
    for entry in "${fuzz_targets[@]}"; do names+=("${entry%%:*}_fuzzer"); done
    cmake --build "$top/build-fuzz" -j"$jobs" --target "${names[@]}"
}

# Puts each target's seeds into DIR/TARGET, beside what is there already. The targets that load
# a picture get the sample pictures (of whichever build has written them), the corpus, the
# hand-made pictures of fuzz/seeds/ (minimum code sizes 0 and 1) and every picture that once
# crashed a fuzzer (fuzz/crashes/); lzw_stream gets the bare code streams of both folders.
seed_fuzzers() {
    local dir="$1" entry target
    local samples=("$top"/build-asan/samples/*.GIF)
    [[ -e "${samples[0]}" ]] || samples=("$top"/build/samples/*.GIF)
    [[ -e "${samples[0]}" ]] || samples=()
    for entry in "${fuzz_targets[@]}"; do mkdir -p "$dir/${entry%%:*}"; done
    for target in load_picture display viewer paintjet; do
        cp "${samples[@]}" "$top"/tests/corpus/*.gif "$top"/fuzz/seeds/*.gif \
            "$top"/fuzz/crashes/*.gif "$dir/$target/"
    done
    cp "$top"/fuzz/seeds/*.lzw "$top"/fuzz/crashes/*.lzw "$dir/lzw_stream/"
}

# Runs TARGET for SECONDS with inputs of at most MAX_LEN bytes on the corpus folders that
# follow; a crash is left in build-fuzz/ as TARGET-crash-* (or leak-*, timeout-*).
run_fuzzer() {
    local target="$1" seconds="$2" max_len="$3"
    shift 3
    echo "-- ${target}_fuzzer for $seconds seconds"
    "$top/build-fuzz/${target}_fuzzer" -max_total_time="$seconds" -max_len="$max_len" -timeout=10 \
        -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix="$top/build-fuzz/${target}-" "$@"
}
