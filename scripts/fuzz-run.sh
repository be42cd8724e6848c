#!/bin/bash
# Runs the fuzz targets (tests/fuzz) with libFuzzer for a given time each:
#   scripts/fuzz-run.sh SECONDS [TARGET...]     (all targets when none given)
# Builds the readers and targets with clang, coverage and AddressSanitizer in
# build-fuzz (ZELVO_FUZZ_BUILD names another folder), seeds each target's
# corpus from scripts/fuzz-seeds.sh, runs the targets side by side and prints
# for each the inputs run and the result. A finding is kept in
# <build>/artifacts/<target>/ and makes the script exit with 1.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
seconds="${1:?usage: fuzz-run.sh SECONDS [TARGET...]}"
shift
build="${ZELVO_FUZZ_BUILD:-$root/build-fuzz}"
all=(fuzz_srtfile fuzz_transcript fuzz_projectfile fuzz_projectlist fuzz_wavfile fuzz_servicewav)
targets=("$@")
[ ${#targets[@]} -eq 0 ] && targets=("${all[@]}")

mkdir -p "$build"
cmake -S "$root" -B "$build" -DZELVO_FUZZ=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ > "$build/cmake.log" 2>&1 \
  || { cat "$build/cmake.log"; exit 2; }
cmake --build "$build" -j "$(nproc)" > "$build/build.log" 2>&1 || { tail -40 "$build/build.log"; exit 2; }
"$root/scripts/fuzz-seeds.sh" "$build/seeds" > /dev/null

# Qt keeps its codec tables until exit: only leaks made by one input count.
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:allocator_may_return_null=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-halt_on_error=1:print_stacktrace=1}"
pids=()
for t in "${targets[@]}"; do
  mkdir -p "$build/corpus/$t" "$build/artifacts/$t"
  cp -n "$build/seeds/$t"/* "$build/corpus/$t/" 2>/dev/null || true
  "$build/fuzz/$t" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=65536 \
    -print_final_stats=1 -artifact_prefix="$build/artifacts/$t/" "$build/corpus/$t" \
    > "$build/$t.log" 2>&1 &
  pids+=($!)
done
status=0
for i in "${!targets[@]}"; do
  t="${targets[$i]}"
  if wait "${pids[$i]}"; then result="no finding"; else result="FINDING (see $build/$t.log)"; status=1; fi
  runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$build/$t.log" | grep -o '[0-9]*$' || echo "?")
  corpus=$(ls "$build/corpus/$t" | wc -l)
  printf '%-18s %12s inputs in %ss, corpus %5s files: %s\n' "$t" "$runs" "$seconds" "$corpus" "$result"
done
exit $status
